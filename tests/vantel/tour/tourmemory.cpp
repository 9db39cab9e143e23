/*
 * Makes the tour's pictures of the memory screen, from single pages to the steps of the
 * first-start settings sequence. Each entry's function ends in `memoryScreen`, which puts the main
 * window into memory mode, shows a page, runs the entry's own step and takes the picture. Files a
 * page reads below the root, and most configuration changes, have to be in place before that call.
 * The instrument configuration buffer and the session clock are shared by the whole process, so
 * code that writes to them directly restores them once the picture no longer needs the change.
 */
#include "tourmemory.h"

#include "tourdata.h"

#include "fakewlandaemon.h"
#include "nivra/common.h"
#include "nivra/syspath.h"
#include "screens/memory/memorydateformatpage.h"
#include "screens/memory/memorydatetimepage.h"
#include "screens/memory/memorylicensespage.h"
#include "screens/memory/memorymainpage.h"
#include "screens/memory/memoryscreen.h"
#include "session/sessionclock.h"
#include "vantel/frontpanelmanager.h"
#include "views/guibuffers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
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
    // The page is shown before `prepare` runs, so a step may start from here and move on to
    // another page, as the wizard entries do from PAGE_MEMORY.
    screen->showPage(page);
    // The overview's figures, without waiting for its first showing.
    screen->mainPage()->updateAllStatistics();
    // An entry without a step of its own leaves `prepare` empty, and calling an empty
    // std::function would throw.
    if (prepare)
        prepare(screen);
    // Settling comes after `prepare`, so that its changes reach the picture. The picture is of the
    // whole window, not of the screen alone, which is why the status bar has to be right too.
    TourData::settle();
    return TourData::takePicture(window);
}

// The memory screen as `memoryScreen` shows it, with the instrument
// configured as `configure` has it; the instrument's own configuration comes
// back afterwards.
QWidget* withInstrumentConfig(const std::function<void(nivra_system::INSTRUMENT_CONFIG&)>& configure, int page,
                              const std::function<void(MemoryScreen*)>& prepare = {})
{
    // This is a reference into the shared buffer: `configure` edits the live configuration in
    // place, before `memoryScreen` puts the window into memory mode and shows the page.
    nivra_system::INSTRUMENT_CONFIG& instrument = nivra_ui::InstrumentConfigBuffer::getInstance()->getData();
    // A copy by value, taken before `configure` runs; a reference here would change along with the
    // buffer and leave nothing to restore.
    const nivra_system::INSTRUMENT_CONFIG own = instrument;
    configure(instrument);
    QWidget* picture = memoryScreen(page, prepare);
    // The whole structure goes back only after the picture is taken. That also undoes anything
    // `prepare` changed in the buffer, such as phase labels toggled by an action.
    nivra_ui::InstrumentConfigBuffer::getInstance()->getData() = own;
    return picture;
}

// The same with a colour scheme and phase labelling.
QWidget* withPhaseColors(nivra_system::COLOR_SCHEME scheme, nivra_system::PHASE_LABELS labels, int page,
                         const std::function<void(MemoryScreen*)>& prepare = {})
{
    // Capturing by reference is enough here, because `configure` is called before
    // withInstrumentConfig returns, while `scheme` and `labels` still exist.
    return withInstrumentConfig(
        [&](nivra_system::INSTRUMENT_CONFIG& instrument) {
            instrument.colorScheme = scheme;
            instrument.phaseLabels = labels;
        },
        page, prepare);
}

// The system image brings the licence file; the rig's root has none.
void writeSampleLicenses()
{
    const QString path = nivra::sysPath(nivra_ui::MemoryLicensesPage::LICENSES_FILE);
    // Opening a file for writing does not create its directories, so they are made first; mkpath
    // also succeeds when they already exist.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncate drops the text of an earlier run, so repeated runs do not pile up. If the file
    // cannot be opened, the page is shown with whatever the root holds.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // Each part gives three lines of text and an empty one, so the twelve parts make 48 lines,
    // from "Component 1" to "Component 12".
    for (int part = 1; part <= 12; ++part)
        file.write(QByteArray("Component ") + QByteArray::number(part) +
                   "\n  Copyright (c) its authors.\n  Licensed under the terms of its licence.\n\n");
}

// The date and time page's picture shows this clock, not the machine's.
QDateTime fixedTourNow()
{
    // Qt::UTC ties the value to one moment; without it QDateTime would read 10:30:15 in the time
    // zone of the machine running the tour.
    return QDateTime(QDate(2026, 12, 14), QTime(10, 30, 15), Qt::UTC);
}

// The date format preview at a fixed moment, for pictures that do not
// change from run to run: 14 December 2026, 15:04:05.
void fixDateFormatPreview(MemoryScreen* screen, int32_t format, bool twelveHours)
{
    // Overwrites the text the page has put into its label, so it has to run after the steps that
    // change the format. `format` and `twelveHours` are not read from the page: the caller passes
    // the values the page is showing. The pattern is the page's own, and hour 15 tells the two
    // clocks apart, being 3 on the 12-hour one. Without the label nothing happens.
    if (auto* label = screen->findChild<QLabel*>(QStringLiteral("labelTimeFormatValue")))
        label->setText(QDateTime(QDate(2026, 12, 14), QTime(15, 4, 5))
                           .toString(nivra_ui::MemoryDateFormatPage::previewPattern(format, twelveHours)));
}

// The WLAN page on the stand-in daemon, shot once the page has its answer.
QWidget* wlanConfiguration()
{
    const QString config = nivra::sysPath(QStringLiteral("/var/lib/nivra/config.d/rtl_hostapd_2G_nivra.conf"));
    QDir().mkpath(QFileInfo(config).absolutePath());
    QFile file(config);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write("ctrl_interface=/var/run/hostapd\n");
    // Closing writes out what QFile still buffers. The object lives until the function returns, so
    // without this the daemon and the page could find an empty file.
    file.close();
    // A local of this function, so the daemon outlives the `memoryScreen` call below, with its
    // wait and its picture, and is destroyed only afterwards.
    nivra_test::FakeWlanDaemon daemon;
    daemon.start({QStringLiteral("--ssid"), QStringLiteral("TARVO4719<047190001>"), QStringLiteral("--passphrase"),
                  QStringLiteral("4a7c19e2")});
    return memoryScreen(MemoryScreen::PAGE_WLAN, [](MemoryScreen* screen) {
        QElapsedTimer timer;
        timer.start();
        auto* name = screen->findChild<QPushButton*>(QStringLiteral("valueButtonName"));
        // The button's text changes only while events are processed, so the loop keeps running
        // them. It waits for any text other than this exact one; the comparison is case-sensitive,
        // so the daemon's name in capitals ends it. After 5 seconds the picture is taken with what
        // the page shows by then.
        while (name && name->text() == QLatin1String("Tarvo4719") && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    });
}

// Three screenshots as the main window names them, each of another memory
// page, written below the root's screenshot directory.
void writeSampleScreenshots()
{
    FrontPanelManager* window = FrontPanelManager::createInstance();
    window->show();
    window->doInstrumentModeChange(FrontPanelManager::MODE_MEMORY);
    MemoryScreen* screen = MemoryScreen::getInstance();
    // The file name is appended to this directory without a separator, so SCREENSHOT_DIR has to
    // end with a slash.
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
        // Lets the page just shown finish drawing before the image is composed; otherwise a shot
        // could still hold the page before it.
        TourData::settle();
        // The first shot becomes "screenshot-2026-12-14_091502" plus the extension, in the
        // directory above. No format is passed to save(), so Qt chooses it from that extension.
        window->composeScreenImage().save(
            QStringLiteral("%1screenshot-%2%3")
                .arg(directory, QLatin1String(shot.time), nivra::Common::SCREENSHOT_EXTENSION));
    }
}

} // namespace

std::vector<TourEntry> memoryTourEntries()
{
    // Building the list opens no window: each picture is made when the tour calls the entry's
    // function. The lambdas capture nothing, so they stay valid after this function returns.
    return {
        {QStringLiteral("memory-overview"), QStringLiteral("Memory (mode 3): the overview of the data memory"),
         [](TourData&) { return memoryScreen(MemoryScreen::PAGE_MEMORY); }},
        {QStringLiteral("memory-sessions"),
         QStringLiteral("Memory: the stored sessions, the last one meltra recorded selected with its details"),
         [](TourData&) {
             return memoryScreen(MemoryScreen::PAGE_LOGGING_SESSIONS, [](MemoryScreen* screen) {
                 // Rows count from 0, so the last of five sessions is row 4. With an empty list
                 // this gives -1, which selects nothing.
                 if (auto* list = screen->findChild<QListWidget*>(QStringLiteral("listSessions")))
                     list->setCurrentRow(list->count() - 1);
             });
         }},
        {QStringLiteral("memory-tools"), QStringLiteral("Memory: the tools page, its first entry focused"),
         [](TourData&) { return memoryScreen(MemoryScreen::PAGE_TOOLS); }},
        {QStringLiteral("memory-settings"),
         QStringLiteral(
             "Memory: the instrument settings page by F4, the default configuration, its cursor on Language"),
         [](TourData&) {
             // Starts on the overview and gets to the settings by the key itself, so the picture
             // also depends on the screen's handling of F4.
             return memoryScreen(MemoryScreen::PAGE_MEMORY,
                                 [](MemoryScreen* screen) { TourData::pressKey(screen, Qt::Key_F4); });
         }},
        {QStringLiteral("memory-settings-yyyy-mm-dd-12-hours"),
         QStringLiteral("Memory: the settings page with YYYY-MM-DD and 12 hours chosen, in the status bar too"),
         [](TourData&) {
             return withInstrumentConfig(
                 [](nivra_system::INSTRUMENT_CONFIG& instrument) {
                     instrument.dateFormat = nivra_system::DATE_FORMAT_YYYY_MM_DD_DASHES;
                     instrument.clockFormat = 1;
                 },
                 MemoryScreen::PAGE_INSTRUMENT_SETTINGS,
                 [](MemoryScreen* screen) {
                     // The configuration was written straight into the buffer, so the page and the
                     // status bar are both told to read it again.
                     screen->updateIntrumentSettings();
                     FrontPanelManager::getInstance()->updateStatusBar();
                 });
         }},
        {QStringLiteral("mode-04-wizard-language"),
         QStringLiteral("Mode 4: the first-start settings sequence, step 1 (language)"),
         [](TourData&) {
             return memoryScreen(MemoryScreen::PAGE_MEMORY, [](MemoryScreen* screen) {
                 // The sequence is switched on before the page is shown, here and in the other
                 // wizard entries, so that the page comes up as a step of it.
                 screen->setSettingsSequence(true);
                 screen->showInitialPage();
             });
         }},
        {QStringLiteral("mode-04-wizard-phase-colors"),
         QStringLiteral("Mode 4: the settings sequence, step 2 (phase colours) with the configured scheme"),
         [](TourData&) {
             return memoryScreen(MemoryScreen::PAGE_MEMORY, [](MemoryScreen* screen) {
                 screen->setSettingsSequence(true);
                 screen->showPage(MemoryScreen::PAGE_PHASE_COLORS);
             });
         }},
        {QStringLiteral("memory-phase-colors-us"),
         QStringLiteral("Memory: the phase colours page, scheme USA with A-B-C"),
         [](TourData&) {
             return withPhaseColors(nivra_system::COLOR_SCHEME_USA, nivra_system::PHASE_LABELS_ABC,
                                    MemoryScreen::PAGE_PHASE_COLORS);
         }},
        {QStringLiteral("memory-phase-colors-ca"),
         QStringLiteral("Memory: the phase colours page, scheme Canada with A-B-C"),
         [](TourData&) {
             return withPhaseColors(nivra_system::COLOR_SCHEME_CANADA, nivra_system::PHASE_LABELS_ABC,
                                    MemoryScreen::PAGE_PHASE_COLORS);
         }},
        {QStringLiteral("memory-phase-colors-eu"),
         QStringLiteral("Memory: the phase colours page, scheme Europe with L1-L2-L3"),
         [](TourData&) {
             return withPhaseColors(nivra_system::COLOR_SCHEME_EUROPE, nivra_system::PHASE_LABELS_L123,
                                    MemoryScreen::PAGE_PHASE_COLORS);
         }},
        {QStringLiteral("memory-phase-colors-uk"),
         QStringLiteral("Memory: the phase colours page, scheme UK (old) with L1-L2-L3"),
         [](TourData&) {
             return withPhaseColors(nivra_system::COLOR_SCHEME_UK_OLD, nivra_system::PHASE_LABELS_L123,
                                    MemoryScreen::PAGE_PHASE_COLORS);
         }},
        {QStringLiteral("memory-phase-colors-cn"),
         QStringLiteral("Memory: the phase colours page, scheme China, A-B-C toggled to L1-L2-L3 by F2"),
         [](TourData&) {
             return withPhaseColors(
                 nivra_system::COLOR_SCHEME_CHINA, nivra_system::PHASE_LABELS_ABC, MemoryScreen::PAGE_PHASE_COLORS,
                 [](MemoryScreen* screen) { screen->showPage(MemoryScreen::ACTION_TOGGLE_PHASE_LABELS); });
         }},
        {QStringLiteral("memory-settings-phases-focused"),
         QStringLiteral("Memory: the settings page configured for China with L1-L2-L3, the phases button focused"),
         [](TourData&) {
             return withPhaseColors(
                 nivra_system::COLOR_SCHEME_CHINA, nivra_system::PHASE_LABELS_L123,
                 MemoryScreen::PAGE_INSTRUMENT_SETTINGS, [](MemoryScreen* screen) {
                     screen->updateIntrumentSettings();
                     if (auto* button = screen->findChild<QPushButton*>(QStringLiteral("valueButtonPhaseLabels")))
                         button->setFocus(Qt::OtherFocusReason);
                 });
         }},
        {QStringLiteral("memory-date-time"),
         QStringLiteral("Memory: the date and time page, its clock fixed at 2026-12-14 10:30:15 UTC"),
         [](TourData&) {
             // Set before the screen is opened and taken out after the picture, as the clock
             // function serves the whole process and would otherwise freeze the time for later
             // entries.
             session::setNowFunction(&fixedTourNow);
             QWidget* picture = memoryScreen(MemoryScreen::PAGE_DATE_TIME, [](MemoryScreen* screen) {
                 if (auto* page = screen->findChild<nivra_ui::MemoryDateTimePage*>())
                     page->refreshDateTime();
             });
             session::setNowFunction(nullptr);
             return picture;
         }},
        {QStringLiteral("memory-date-format"),
         QStringLiteral("Memory: the date format page, YYYY/MM/DD on the 12-hour clock (time fixed)"),
         [](TourData&) {
             return memoryScreen(MemoryScreen::PAGE_DATE_FORMAT, [](MemoryScreen* screen) {
                 screen->findChild<QListWidget*>(QStringLiteral("listDateFormats"))->setCurrentRow(3);
                 // A toggle as well: it gives the 12-hour clock of the caption only when the
                 // configuration starts on 24 hours. The preview is fixed last, so that neither
                 // this nor the row change writes over it.
                 screen->showPage(MemoryScreen::ACTION_TOGGLE_CLOCK_FORMAT);
                 fixDateFormatPreview(screen, nivra_system::DATE_FORMAT_YYYY_MM_DD, true);
             });
         }},
        {QStringLiteral("mode-04-wizard-date-format"),
         QStringLiteral("Mode 4: the first-start settings sequence, step 4 (date format, time fixed)"),
         [](TourData&) {
             return memoryScreen(MemoryScreen::PAGE_MEMORY, [](MemoryScreen* screen) {
                 screen->setSettingsSequence(true);
                 screen->showPage(MemoryScreen::PAGE_DATE_FORMAT);
                 fixDateFormatPreview(screen, nivra_system::DATE_FORMAT_MM_DD_YYYY, false);
             });
         }},
        {QStringLiteral("memory-currency"),
         QStringLiteral("Memory: the currency page, the custom row with its symbol current"),
         [](TourData&) {
             return memoryScreen(MemoryScreen::PAGE_MEMORY, [](MemoryScreen* screen) {
                 nivra_system::INSTRUMENT_CONFIG& config = nivra_ui::InstrumentConfigBuffer::getInstance()->getData();
                 // Unlike `withInstrumentConfig`, this changes the buffer only around showPage.
                 // The page has to take the currency during that call, since the held
                 // configuration is back before the picture is taken.
                 const nivra_system::INSTRUMENT_CONFIG held = config;
                 config.currency = nivra_system::CURRENCY_CUSTOM;
                 // Four characters: C, H, F and the terminating zero, without which the rest of a
                 // longer earlier symbol would stay behind.
                 std::copy_n(L"CHF", 4, config.customCurrencySymbol);
                 screen->showPage(MemoryScreen::PAGE_CURRENCY);
                 config = held;
             });
         }},
        {QStringLiteral("mode-04-wizard-currency"),
         QStringLiteral("Mode 4: the first-start settings sequence, step 6 (currency)"),
         [](TourData&) {
             return memoryScreen(MemoryScreen::PAGE_MEMORY, [](MemoryScreen* screen) {
                 screen->setSettingsSequence(true);
                 screen->showPage(MemoryScreen::PAGE_CURRENCY);
             });
         }},
        {QStringLiteral("mode-04-wizard-time-zone"),
         QStringLiteral("Mode 4: the settings sequence, step 3 (time zone), the system's tzselect's first menu"),
         [](TourData&) {
             // The run script's links: the system's script and zone files.
             QDir().mkpath(nivra::sysPath(QStringLiteral("/usr/bin")));
             QDir().mkpath(nivra::sysPath(QStringLiteral("/usr/share")));
             // The existing file comes first and the link to create second. A link left by an
             // earlier run is not replaced; the call then just returns false.
             QFile::link(QStringLiteral("/usr/bin/tzselect"), nivra::sysPath(QStringLiteral("/usr/bin/tzselect")));
             QFile::link(QStringLiteral("/usr/share/zoneinfo"), nivra::sysPath(QStringLiteral("/usr/share/zoneinfo")));
             return memoryScreen(MemoryScreen::PAGE_MEMORY, [](MemoryScreen* screen) {
                 screen->setSettingsSequence(true);
                 screen->showPage(MemoryScreen::PAGE_TIME_ZONE);
                 QElapsedTimer waited;
                 waited.start();
                 auto* list = screen->findChild<QListWidget*>(QStringLiteral("listTimeZones"));
                 // The menu comes from a running script, so events are processed until the list
                 // has nine rows or 10 seconds have passed. Without the list there is no wait.
                 while (list && list->count() < 9 && waited.elapsed() < 10000)
                     QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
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
             // Written before the page is shown, so that the page finds the file when it loads its
             // text.
             writeSampleLicenses();
             return memoryScreen(MemoryScreen::PAGE_LICENSES);
         }},
        {QStringLiteral("memory-wlan"),
         QStringLiteral("Memory: the WLAN configuration as the stand-in access-point daemon reports it"),
         [](TourData&) { return wlanConfiguration(); }},
        {QStringLiteral("memory-screenshots"),
         QStringLiteral("Memory: the saved screenshots, the second one selected with its preview"),
         [](TourData&) {
             // The files have to exist before the screenshots page lists them. This leaves the
             // window in memory mode on the tools page, and `memoryScreen` then moves it on.
             writeSampleScreenshots();
             return memoryScreen(MemoryScreen::PAGE_SCREENSHOTS, [](MemoryScreen* screen) {
                 // Row 1 is the second entry. With just the three sample files it is the 09:33:17
                 // one, whether the list runs from the oldest or the newest.
                 if (auto* list = screen->findChild<QListWidget*>(QStringLiteral("listScreens")))
                     list->setCurrentRow(1);
             });
         }},
    };
}

} // namespace nivra_tour
