#include "tourmemory.h"

#include "tourdata.h"

#include "page-widgets/memorylicensespage.h"
#include "page-widgets/memorymainpage.h"
#include "shared/common.h"
#include "shared/syspath.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/memoryscreen.h"

#include <QDir>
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

// Three screenshots as the main window names them, each of another memory
// page, written below the root's screenshot directory.
void writeSampleScreenshots()
{
    FrontPanelManager* window = FrontPanelManager::createInstance();
    window->show();
    window->doInstrumentModeChange(FrontPanelManager::MODE_MEMORY);
    MemoryScreen* screen = MemoryScreen::getInstance();
    const QString directory = nivra::sysPath(nivra::Common::SCREENSHOT_DIR);
    QDir().mkpath(directory);
    const struct
    {
        int page;
        const char* time;
    } shots[] = {
        {MemoryScreen::PAGE_MEMORY, "2026-12-14_091502"},
        {MemoryScreen::PAGE_INSTRUMENT_SETTINGS, "2026-12-14_093317"},
        {MemoryScreen::PAGE_TOOLS, "2026-12-14_101145"},
    };
    for (const auto& shot : shots) {
        screen->showPage(shot.page);
        TourData::settle();
        window->composeScreenImage().save(
            QStringLiteral("%1screenshot-%2%3")
                .arg(directory, QLatin1String(shot.time), nivra::Common::SCREENSHOT_EXTENSION));
    }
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
        {QStringLiteral("memory-screenshots"),
         QStringLiteral("Memory: the saved screenshots, the second one selected with its preview"),
         [](TourData&) {
             writeSampleScreenshots();
             return memoryScreen(MemoryScreen::PAGE_SCREENSHOTS, [](MemoryScreen* screen) {
                 if (auto* list = screen->findChild<QListWidget*>(QStringLiteral("listScreens")))
                     list->setCurrentRow(1);
             });
         }},
    };
}

} // namespace nivra_tour
