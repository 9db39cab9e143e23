// The memory screen on the real meltra and the board simulator, opened
// with the memory key: sessions meltra recorded are listed with their
// stored details, one opens in the logger view, deleting spares the
// session that runs, and a confirmed factory reset reaches meltra. The
// instrument information shows the serial and probes the simulator
// reports and the battery the real voltis reads off the rig's gauge. From
// the front-panel keys: the settings rows take Up, Down and Enter from the
// first visit, and the list's keys go with its last session.
#include "formatting/datetimeformatting.h"
#include "model/buffers/buffertable.h"
#include "screens/memory/memoryscreen.h"
#include "screens/memory/memorysessionlistpage.h"
#include "session/filedatastorage.h"
#include "session/sessiontiming.h"
#include "support/instrumentrig.h"
#include "support/readingscreenfixture.h"
#include "support/realmeltrafixture.h"
#include "support/widgetgrab.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/infoview.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "views/meltrarequests.h"

#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using nivra_ui::FrontPanelManager;
using nivra_ui::InfoView;
using nivra_ui::MemoryScreen;

namespace {

// What the GUI's buffer holds of meltra's active session.
struct Active
{
    QString name;
    uint32_t trendRecords = 0;
    bool busy = false;
};

Active activeSession()
{
    session::LoggingSession active;
    nivra_ui::copyActiveSession(active);
    return Active{active.getName(), active.getTrendRecordCount(), active.isPendingOrActive() || active.isPending()};
}

class MemoryScreenWithMeltra : public nivra_test::RealMeltraFixture
{
protected:
    MemoryScreenWithMeltra() : RealMeltraFixture("memoryscreenmeltra_test") { }

    void openMemory()
    {
        ASSERT_NO_FATAL_FAILURE(nivra_test::openOnRealMeltra(rig, *app, kova::STUDY_TYPE_ENERGY,
                                                             FrontPanelManager::MODE_METER, Qt::Key_F8));
        window = FrontPanelManager::getInstance();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return window->getMode() == FrontPanelManager::MODE_MEMORY && MemoryScreen::getInstance() &&
                       MemoryScreen::getInstance()->isVisible();
            },
            10000));
        screen = MemoryScreen::getInstance();
        // Every message box is answered with its right-hand key and kept.
        answerMessageBoxes(SharedInfoView::ANSWERED);
    }
    QListWidget* list() const { return screen->findChild<QListWidget*>(QStringLiteral("listSessions")); }
    QStringList listed() const
    {
        QStringList names;
        for (int row = 0; list() && row < list()->count(); ++row)
            names << list()->item(row)->text();
        return names;
    }
    QString text(const char* name) const { return screen->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    QPushButton* button(const char* name) const { return nivra_test::screenChild<MemoryScreen, QPushButton>(name); }
    QStringList softKeys() const { return nivra_test::screenSoftKeys<MemoryScreen>(); }
    void select(const QString& name) { list()->setCurrentItem(list()->findItems(name, Qt::MatchExactly).value(0)); }
    // The real stovik, with no stick plugged in.
    void startStovik()
    {
        nivra_test::ChildProcess& stovik = rig.program(QStringLiteral("stovik"));
        ASSERT_TRUE(rig.start(QStringLiteral("stovik"))) << stovik.output().constData();
        ASSERT_TRUE(stovik.waitForOutput(QStringLiteral("Watching /dev for new devices."), 10000))
            << stovik.output().constData();
    }
    // From now on every message box is read, kept as a picture named
    // `picture`-N and closed with its F4 key. Modal boxes run a loop of
    // their own, so this is done from a timer.
    void watchMessageBoxes(const QString& picture)
    {
        QObject::connect(&watch, &QTimer::timeout, [this, picture] {
            auto* box = qobject_cast<InfoView*>(window->getCurrentView());
            const bool shown = box && box->isVisible() && box->isActiveWindow() && !box->isKeyInputDisabled();
            // The queued messages share one box: it counts again once it
            // was hidden.
            if (!shown || box == closing) {
                if (!shown)
                    closing = nullptr;
                return;
            }
            closing = box;
            boxes << box->getMessageId();
            for (const QLabel* label : box->findChildren<QLabel*>())
                boxTexts << label->text();
            nivra_test::WidgetGrab(window->composeScreenImage())
                .save(picture + QStringLiteral("-%1").arg(boxes.size()));
            QTest::keyClick(box, Qt::Key_F4);
        });
        watch.start(10);
    }
    // Until `count` boxes were closed and the memory screen is back.
    bool boxesClosed(int count)
    {
        return QTest::qWaitFor(
            [&] {
                return boxes.size() >= count && window->getMode() == FrontPanelManager::MODE_MEMORY &&
                       screen->isVisible();
            },
            60000);
    }

    MemoryScreen* screen = nullptr;
    QTimer watch;
    QPointer<InfoView> closing;
    QList<int> boxes;
    QStringList boxTexts;
};

TEST_F(MemoryScreenWithMeltra, RecordedSessionsAreListedPreviewedDeletedAndResetReachesMeltra)
{
    ASSERT_NO_FATAL_FAILURE(openMemory());
    EXPECT_EQ(MemoryScreen::PAGE_MEMORY, screen->getPage());
    ASSERT_NO_FATAL_FAILURE(recordSession(QStringLiteral("ES.101"), 3));
    ASSERT_NO_FATAL_FAILURE(recordSession(QStringLiteral("ES.100"), 2));

    screen->showPage(MemoryScreen::PAGE_LOGGING_SESSIONS);
    EXPECT_EQ(QStringList({"ES.100", "ES.101"}), listed());
    for (const QString& name : listed()) {
        select(name);
        session::FileDataStorage storage;
        session::SESSION_CONFIG config = session::DEFAULT_SESSION_CONFIG;
        kova::KOVA_DSP_CONFIG dsp;
        kova::KOVA_DSP_PROBE_CONFIG probes;
        nivra_system::INSTRUMENT_CONFIG instrument;
        session::META_SESSION_DATA meta;
        ASSERT_TRUE(storage.reopen(name, config, dsp, probes, instrument) && storage.read(meta));
        storage.close();
        EXPECT_EQ(QStringLiteral("File size: %1kB").arg(meta.storedByteCount / 1024), text("labelSessionSize"));
        EXPECT_EQ(QStringLiteral("Recorded as %1").arg(name), text("labelDescription"));
        EXPECT_FALSE(text("labelStartTime").isEmpty());
    }

    // Enter opens the selected session in the logger view.
    select(QStringLiteral("ES.101"));
    list()->setFocus();
    // The buffer holds it until meltra's next status answer replaces it.
    QStringList previewed;
    QMetaObject::Connection watch =
        QObject::connect(nivra_ui::LoggingSessionBuffer::getInstance(), &model::ModelBufferBase::updated, [&previewed] {
            if (nivra_ui::LoggingSessionBuffer::getInstance()->localChange)
                previewed << activeSession().name;
        });
    QTest::keyClick(list(), Qt::Key_Return);
    QObject::disconnect(watch);
    EXPECT_EQ(QStringList({"ES.101"}), previewed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_LOGGER_VIEW; }, 5000));

    // With a session running it cannot be deleted, and deleting all
    // spares it.
    window->requestInstrumentMode(FrontPanelManager::MODE_MEMORY);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_MEMORY; }, 5000));
    ASSERT_NO_FATAL_FAILURE(recordSession(QStringLiteral("ES.102"), 0));
    screen->showPage(MemoryScreen::PAGE_LOGGING_SESSIONS);
    EXPECT_EQ(QStringList({"ES.100", "ES.101", "ES.102"}), listed());
    select(QStringLiteral("ES.102"));
    asked.clear();
    screen->showPage(MemoryScreen::ACTION_DELETE_SESSION);
    screen->showPage(MemoryScreen::ACTION_DELETE_ALL_SESSIONS);
    EXPECT_EQ(QList<int>({nivra_ui::InfoMessageIds::MESSAGE_DELETE_ACTIVE_SESSION,
                          nivra_ui::InfoMessageIds::MESSAGE_DELETE_ALL_BUT_ACTIVE_LOGGING_SESSIONS}),
              asked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed() == QStringList({"ES.102"}); }, 10000))
        << listed().join(' ').toStdString();
    EXPECT_FALSE(session::FileDataStorage::sessionExists(QStringLiteral("ES.100")));
    EXPECT_TRUE(session::FileDataStorage::sessionExists(QStringLiteral("ES.102")));

    // The factory reset waits until the session ends, then goes to meltra.
    asked.clear();
    screen->showPage(MemoryScreen::PAGE_TOOLS);
    screen->resetToFactoryDefaults();
    EXPECT_EQ(QList<int>({nivra_ui::InfoMessageIds::MESSAGE_ACTION_NOT_ALLOWED_DURING_ACTIVE_LOGGING_SESSION}), asked);
    ASSERT_TRUE(app->meltraRequests().stopLoggingSession(QStringLiteral("done")));
    ASSERT_TRUE(QTest::qWaitFor([] { return !activeSession().busy; }, 10000));
    asked.clear();
    screen->resetToFactoryDefaults();
    EXPECT_EQ(QList<int>({nivra_ui::InfoMessageIds::MESSAGE_RESET_TO_FACTORY_DEFAULTS}), asked);
    EXPECT_TRUE(rig.program(QStringLiteral("meltra"))
                    .waitForOutput(QStringLiteral("Session Manager - reset to factory executed!"), 10000))
        << rig.program(QStringLiteral("meltra")).output().constData();
}

TEST_F(MemoryScreenWithMeltra, InformationShowsTheSimulatorsInstrumentAndVoltisBattery)
{
    // The rig's gauge: present, 80 %, -250 mA at 3.9 V and 25.0 degrees.
    ASSERT_TRUE(rig.start(QStringLiteral("voltis")));
    ASSERT_NO_FATAL_FAILURE(openMemory());
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const nivra_system::BATTERY_STATUS battery =
                model::BufferTable::snapshot<nivra_ui::BatteryStatusBuffer>(nivra_system::BATTERY_STATUS{});
            return battery.present != 0 && battery.capacityPercent == 80;
        },
        20000))
        << rig.program(QStringLiteral("voltis")).output().constData();

    screen->showPage(MemoryScreen::PAGE_INFO);
    EXPECT_EQ(MemoryScreen::PAGE_INFO, screen->getPage());
    // The simulator's board reports serial 47190001 (its default seed).
    EXPECT_EQ(QStringLiteral("047190001"), text("valueSerialNumber"));
    EXPECT_EQ(QStringLiteral("TARVO 4719"), text("valueInstrumentModel"));
    QStringList rows;
    QLayout* table = screen->findChild<QFrame*>(QStringLiteral("frameCurrentSensor"))->layout();
    for (int index = 0; index < table->count(); ++index) {
        if (QWidget* row = table->itemAt(index)->widget()) {
            QStringList cells;
            for (QLabel* label : row->findChildren<QLabel*>())
                cells << label->text();
            rows << cells.join(QLatin1Char('|'));
        }
    }
    // Phases named A-B-C, as the default configuration has it.
    EXPECT_EQ(QStringList({"1 (A)|SIM-CLAMP-100A|100A|1000", "2 (B)|SIM-CLAMP-100A|100A|1001",
                           "3 (C)|SIM-CLAMP-100A|100A|1002"}),
              rows);

    EXPECT_EQ(QStringLiteral("Discharging"), text("valueStatus"));
    EXPECT_EQ(QStringLiteral("80 %"), text("valueCharging"));
    EXPECT_EQ(QStringLiteral("3.900 V"), text("valueVoltage"));
    EXPECT_EQ(QStringLiteral("-250 mA"), text("valueCurrent"));
    EXPECT_EQ(QString::fromUtf8("25.00 \u00b0C"), text("valueTemperature"));
    EXPECT_EQ(QStringLiteral("Time to shutdown: "), text("labelTime"));
}

TEST_F(MemoryScreenWithMeltra, TheSettingsRowsTakeTheKeysFromTheFirstVisitAndShowTheTimeNow)
{
    ASSERT_NO_FATAL_FAILURE(openMemory());
    // The time row as a visit minutes ago left it.
    QPushButton* time = button("valueButtonSetDateTime");
    time->setText(QStringLiteral("01/01/2026 00:00"));
    const QString before = formatting::formatDateTimeShort(QDateTime::currentDateTimeUtc());
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->getPage() == MemoryScreen::PAGE_INSTRUMENT_SETTINGS; }, 5000));
    const QString after = formatting::formatDateTimeShort(QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(time->text() == before || time->text() == after) << time->text().toStdString();
    EXPECT_EQ(button("valueButtonLanguage"), QApplication::focusWidget());

    // Down moves to the phases, Enter opens their page, and Cancel comes
    // back to the row the user left.
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Down));
    EXPECT_EQ(button("valueButtonPhaseLabels"), QApplication::focusWidget());
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Enter));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->getPage() == MemoryScreen::PAGE_PHASE_COLORS; }, 5000));
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->getPage() == MemoryScreen::PAGE_INSTRUMENT_SETTINGS; }, 5000));
    EXPECT_EQ(button("valueButtonPhaseLabels"), QApplication::focusWidget());
}

TEST_F(MemoryScreenWithMeltra, TheListKeysGoWithTheLastSessionThatDeleteAllRemoves)
{
    ASSERT_NO_FATAL_FAILURE(openMemory());
    ASSERT_NO_FATAL_FAILURE(recordSession(QStringLiteral("ES.110"), 1));
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->getPage() == MemoryScreen::PAGE_LOGGING_SESSIONS; }, 5000));
    EXPECT_EQ(QStringList({"ES.110"}), listed());
    EXPECT_EQ(QStringList({"Delete", "Delete All", "Save to\nUSB", "Back"}), softKeys());

    // Confirmed; meltra removes the sessions and reports when it is done.
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().isEmpty(); }, 10000)) << listed().join(' ').toStdString();
    EXPECT_EQ(QList<int>{nivra_ui::InfoMessageIds::MESSAGE_DELETE_ALL_LOGGING_SESSIONS}, asked);
    EXPECT_EQ(QStringList({"", "", "", "Back"}), softKeys());
    EXPECT_FALSE(button("buttonF2")->isEnabled());
}

// Without a stick stovik cannot mount one for the copy; the user is told
// so, from the overview's big button (a touch: it takes no key) and from
// the session list's F3.
TEST_F(MemoryScreenWithMeltra, SaveToUsbWithoutAStickSaysTheStickCannotBeUsed)
{
    ASSERT_NO_FATAL_FAILURE(startStovik());
    ASSERT_NO_FATAL_FAILURE(openMemory());
    poll.stop();
    ASSERT_NO_FATAL_FAILURE(recordSession(QStringLiteral("ES.120"), 1));
    watchMessageBoxes(QStringLiteral("memory-save-to-usb-without-stick"));
    QTest::mouseClick(button("buttonSaveToUsb"), Qt::LeftButton);
    ASSERT_TRUE(boxesClosed(1)) << rig.program(QStringLiteral("stovik")).output().constData();
    EXPECT_EQ(MemoryScreen::PAGE_MEMORY, screen->getPage());

    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->getPage() == MemoryScreen::PAGE_LOGGING_SESSIONS; }, 5000));
    EXPECT_EQ(QStringList({"ES.120"}), listed());
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F3));
    ASSERT_TRUE(boxesClosed(2)) << rig.program(QStringLiteral("stovik")).output().constData();
    const int notMountable = nivra_ui::InfoMessageIds::MESSAGE_USB_STORAGE_NOT_MOUNTABLE;
    EXPECT_EQ(QList<int>({notMountable, notMountable}), boxes);
    EXPECT_TRUE(boxTexts.join(QLatin1Char('|')).contains(QStringLiteral("Unable to use attached USB flash drive.")))
        << boxTexts.join('|').toStdString();
    EXPECT_EQ(MemoryScreen::PAGE_LOGGING_SESSIONS, screen->getPage());
    EXPECT_EQ(QStringList({"ES.120"}), listed());
}

// The firmware update from the tools without a stick: the USB screen waits
// for stovik's look at the stick, the user is told that there is none to
// use, and the tools come back with the cursor where it was.
TEST_F(MemoryScreenWithMeltra, UpdateFirmwareWithoutAStickSaysSoAndReturnsToTheTools)
{
    ASSERT_NO_FATAL_FAILURE(startStovik());
    ASSERT_NO_FATAL_FAILURE(openMemory());
    poll.stop();
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->getPage() == MemoryScreen::PAGE_INSTRUMENT_SETTINGS; }, 5000));
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->getPage() == MemoryScreen::PAGE_TOOLS; }, 5000));
    QPushButton* update = button("buttonFirmwareUpdate");
    for (int row = 0; row < 6 && QApplication::focusWidget() != update; ++row)
        ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Down));
    ASSERT_EQ(update, QApplication::focusWidget());

    watchMessageBoxes(QStringLiteral("memory-update-firmware-without-stick"));
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Enter));
    ASSERT_TRUE(boxesClosed(2)) << rig.program(QStringLiteral("stovik")).output().constData();
    EXPECT_EQ(QList<int>({nivra_ui::InfoMessageIds::MESSAGE_FIRMWARE_UPDATE_FAILURE,
                          nivra_ui::InfoMessageIds::MESSAGE_USB_STORAGE_NOT_MOUNTABLE}),
              boxes);
    EXPECT_TRUE(boxTexts.join(QLatin1Char('|')).contains(QStringLiteral("Reason: Unable to mount.")))
        << boxTexts.join('|').toStdString();
    EXPECT_EQ(MemoryScreen::PAGE_TOOLS, screen->getPage());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == update; }, 5000));
}

} // namespace
