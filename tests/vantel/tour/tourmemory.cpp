#include "tourmemory.h"

#include "tourdata.h"

#include "fakewlandaemon.h"
#include "page-widgets/memorylicensespage.h"
#include "page-widgets/memorymainpage.h"
#include "shared/syspath.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/memoryscreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>

#include <functional>

namespace nivra_tour {

namespace {

using nivra_ui::FrontPanelManager;
using nivra_ui::MemoryScreen;

// The screen as the memory key opens it, then on `page` after `prepare`,
// composed as a screenshot shows it.
QWidget* memoryScreen(int page, const std::function<void(MemoryScreen*)>& prepare = {})
{
    FrontPanelManager* window = FrontPanelManager::createInstance();
    window->show();
    window->updateStatusBar();
    window->doInstrumentModeChange(FrontPanelManager::MODE_MEMORY);
    MemoryScreen* screen = MemoryScreen::getInstance();
    screen->showPage(page);
    // The overview's figures, without waiting for its first showing.
    screen->mainPage()->updateAllStatistics();
    if (prepare)
        prepare(screen);
    TourData::settle();
    return TourData::takePicture(window);
}

// The system image brings the licence file; the rig's root has none.
void writeSampleLicenses()
{
    const QString path = nivra::sysPath(nivra_ui::MemoryLicensesPage::LICENSES_FILE);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (int part = 1; part <= 12; ++part)
        file.write(QByteArray("Component ") + QByteArray::number(part) +
                   "\n  Copyright (c) its authors.\n  Licensed under the terms of its licence.\n\n");
}

// The WLAN page on the stand-in daemon, shot once the page has its answer.
QWidget* wlanConfiguration()
{
    const QString config = nivra::sysPath(QStringLiteral("/var/lib/nivra/config.d/rtl_hostapd_2G_nivra.conf"));
    QDir().mkpath(QFileInfo(config).absolutePath());
    QFile file(config);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write("ctrl_interface=/var/run/hostapd\n");
    file.close();
    nivra_test::FakeWlanDaemon daemon;
    daemon.start({QStringLiteral("--ssid"), QStringLiteral("TARVO4719<047190001>"), QStringLiteral("--passphrase"),
                  QStringLiteral("4a7c19e2")});
    return memoryScreen(MemoryScreen::PAGE_WLAN, [](MemoryScreen* screen) {
        QElapsedTimer timer;
        timer.start();
        auto* name = screen->findChild<QPushButton*>(QStringLiteral("valueButtonName"));
        while (name && name->text() == QLatin1String("Tarvo4719") && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    });
}

} // namespace

std::vector<TourEntry> memoryTourEntries()
{
    return {
        {QStringLiteral("memory-overview"), QStringLiteral("Memory (mode 3): the overview of the data memory"),
         [](TourData&) { return memoryScreen(MemoryScreen::PAGE_MEMORY); }},
        {QStringLiteral("memory-sessions"),
         QStringLiteral("Memory: the stored sessions, the last one meltra recorded selected with its details"),
         [](TourData&) {
             return memoryScreen(MemoryScreen::PAGE_LOGGING_SESSIONS, [](MemoryScreen* screen) {
                 if (auto* list = screen->findChild<QListWidget*>(QStringLiteral("listSessions")))
                     list->setCurrentRow(list->count() - 1);
             });
         }},
        {QStringLiteral("memory-tools"), QStringLiteral("Memory: the tools page, its first entry focused"),
         [](TourData&) { return memoryScreen(MemoryScreen::PAGE_TOOLS); }},
        {QStringLiteral("memory-settings"),
         QStringLiteral("Memory: the instrument settings page with the default configuration"),
         [](TourData&) { return memoryScreen(MemoryScreen::PAGE_INSTRUMENT_SETTINGS); }},
        {QStringLiteral("mode-04-wizard-language"),
         QStringLiteral("Mode 4: the first-start settings sequence, step 1 (language)"),
         [](TourData&) {
             return memoryScreen(MemoryScreen::PAGE_MEMORY, [](MemoryScreen* screen) {
                 screen->setSettingsSequence(true);
                 screen->showInitialPage();
             });
         }},
        {QStringLiteral("memory-info"),
         QStringLiteral("Memory: the instrument information, with the probes the simulator reports"),
         [](TourData&) { return memoryScreen(MemoryScreen::PAGE_INFO); }},
        {QStringLiteral("memory-versions"),
         QStringLiteral("Memory: the version table from the records the programs and the run script wrote"),
         [](TourData&) { return memoryScreen(MemoryScreen::PAGE_VERSIONS); }},
        {QStringLiteral("memory-licenses"), QStringLiteral("Memory: the licence texts, at their top"),
         [](TourData&) {
             writeSampleLicenses();
             return memoryScreen(MemoryScreen::PAGE_LICENSES);
         }},
        {QStringLiteral("memory-wlan"),
         QStringLiteral("Memory: the WLAN configuration as the stand-in access-point daemon reports it"),
         [](TourData&) { return wlanConfiguration(); }},
    };
}

} // namespace nivra_tour
