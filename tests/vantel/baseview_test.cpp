// Views and the status bar: soft keys with auto-repeat and the pause after
// a release, mode keys, Enter, results, and the icons of the status bar.
#include "support/guiapplication.h"
#include "support/temproot.h"
#include "vantel/frontpanelmanager.h"
#include "views/baseview.h"
#include "views/guibuffers.h"
#include "views/instrumentmode.h"

#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using nivra_ui::BaseUiLayout;
using nivra_ui::BaseView;
using nivra_ui::FrontPanelManager;

namespace {

// Gives each test a front panel of its own. The panel is a process-wide instance which the views
// take by reference, so it must exist before a test builds its first view and go only after the
// test's local views are destroyed.
class Views : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureGuiApplication();
        // State kept for the whole process would otherwise carry over from the test before, so it
        // is cleared before the new panel is created.
        BaseUiLayout::resetProcessState();
        FrontPanelManager::createInstance();
    }
    void TearDown() override
    {
        // Tests fill the status buffers through their own instances, so these are dropped along
        // with the panel. A battery state set in one test must not decide an icon in the next.
        FrontPanelManager::reset();
        nivra_ui::BatteryStatusBuffer::reset();
        nivra_ui::NetworkInterfaceBuffer::reset();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it spans the panel's
    // whole life.
    nivra_test::TempRoot root;
};

// A view with one soft key that counts its clicks.
class CountingView : public BaseView
{
    Q_OBJECT

public:
    // Dereferences the panel's instance, so it can be built only in tests on the Views fixture,
    // between SetUp and TearDown.
    CountingView() : BaseView(*FrontPanelManager::getInstance())
    {
        button = new QPushButton(this);
        setSoftKey(Qt::Key_F1, button, QStringLiteral("Start"), this, SLOT(count()));
        enableKeyInput();
    }
    QPushButton* button;
    int clicks = 0;

public slots:
    void count() { ++clicks; }
};

// Sends the press synchronously, so on return the event holds the answer: nonzero if it was
// accepted, zero if it was ignored. A click that the press causes may still be waiting in the
// event loop, which is why the tests wait before they count clicks.
int keyPress(QWidget* view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(view, &event);
    return event.isAccepted();
}

TEST_F(Views, ASoftKeyHeldDownClicksOnceAndItsReleasePausesKeyInput)
{
    CountingView view;
    // Both presses are sent before the event loop runs, so the second arrives while the click of
    // the first may still be pending.
    keyPress(&view, Qt::Key_F1);
    keyPress(&view, Qt::Key_F1); // auto-repeat, at once
    QTest::qWait(50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.clicks == 1; }, 5000));
    // The wait above ends as soon as the count is 1. These further 100 ms give a wrong second
    // click time to show.
    QTest::qWait(100);
    EXPECT_EQ(1, view.clicks);

    // The release starts the pause at once, without a turn of the event loop, so the state can be
    // checked on the next line.
    QTest::keyRelease(&view, Qt::Key_F1);
    EXPECT_TRUE(view.isKeyInputDisabled());
    keyPress(&view, Qt::Key_F1); // within the pause
    QCoreApplication::processEvents();
    EXPECT_EQ(1, view.clicks);

    // The press swallowed above gets its release too. After that only the end of the pause can let
    // the next press through, and the count then goes from 1 to 2.
    QTest::keyRelease(&view, Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isKeyInputDisabled(); }, 5000));
    keyPress(&view, Qt::Key_F1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.clicks == 2; }, 5000));
}

TEST_F(Views, SoftKeyWithoutTextIsDisabledAndItsKeyGoesOn)
{
    CountingView view;
    // Sets the same key and button again, now with an empty text. This must undo what the
    // constructor set up: the button is disabled and the key no longer finds it.
    view.setSoftKey(Qt::Key_F1, view.button, QString(), &view, SLOT(count()));
    EXPECT_FALSE(view.button->isEnabled());
    EXPECT_TRUE(view.button->text().isEmpty());
    EXPECT_EQ(nullptr, view.softKeyButton(Qt::Key_F1));
    EXPECT_FALSE(keyPress(&view, Qt::Key_F1)); // ignored: handed on
    QCoreApplication::processEvents();
    EXPECT_EQ(0, view.clicks);
}

TEST_F(Views, MappedSoftKeysSendTheirLatestActionNumberAndAnUnmappedOneNone)
{
    BaseView view(*FrontPanelManager::getInstance());
    auto* first = new QPushButton(&view);
    auto* second = new QPushButton(&view);
    // The spy is attached before the first mapping, so it would also catch an action sent by the
    // mapping itself.
    QSignalSpy chosen(&view, &BaseView::softKeyActionChosen);
    view.mapSoftKey(Qt::Key_F1, first, QStringLiteral("Table"), 7);
    view.mapSoftKey(Qt::Key_F2, second, QStringLiteral("Reset"), 3);
    // The same key and button as the line before with a new number. Only 9 may arrive: if the
    // mapping to 3 lived on, the click on the second button would send 3 as well or instead.
    view.mapSoftKey(Qt::Key_F2, second, QStringLiteral("Reset"), 9);
    first->click();
    second->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.count() == 2; }, 5000));
    EXPECT_EQ(7, chosen.at(0).at(0).toInt());
    EXPECT_EQ(9, chosen.at(1).at(0).toInt());

    // NO_SOFT_KEY_ACTION differs from an empty text: the button stays enabled and keeps its label,
    // but a click sends no action.
    view.mapSoftKey(Qt::Key_F1, first, QStringLiteral("Table"), BaseView::NO_SOFT_KEY_ACTION);
    EXPECT_TRUE(first->isEnabled());
    EXPECT_EQ(QStringLiteral("Table"), first->text());
    first->click();
    second->click(); // queued behind the first: once it arrives, the first sent nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.count() >= 3; }, 5000));
    // Two signals came from the first round and one from the second button now. A fourth would
    // mean that the unmapped button had sent something.
    EXPECT_EQ(3, chosen.count());
    EXPECT_EQ(9, chosen.at(2).at(0).toInt());
}

// A button that tells how many connections its signals have.
class WatchedButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    // QObject::receivers is protected, so the counts can be read only from within a subclass.
    int destroyedReceivers() const { return receivers(SIGNAL(destroyed(QObject*))); }
    int clickedReceivers() const { return receivers(SIGNAL(clicked())); }
};

// Screens map their soft keys again on every page change: the button must
// not collect a connection each time.
TEST_F(Views, MappingASoftKeyAgainAndAgainKeepsItsConnections)
{
    BaseView view(*FrontPanelManager::getInstance());
    auto* button = new WatchedButton(&view);
    view.mapSoftKey(Qt::Key_F1, button, QStringLiteral("Table"), 7);
    // The reference counts are taken after one mapping with an action. The loop below ends without
    // an action, so the key is mapped to 8 before the counts are compared, like with like.
    const int destroyed = button->destroyedReceivers();
    const int clicked = button->clickedReceivers();
    // Each round maps twice, to an action from 0 to 4 and then to none, which makes 100 mappings.
    // One connection left over per mapping would show clearly in the counts.
    for (int round = 0; round < 50; ++round) {
        view.mapSoftKey(Qt::Key_F1, button, QStringLiteral("Table"), round % 5);
        view.mapSoftKey(Qt::Key_F1, button, QStringLiteral("Table"), BaseView::NO_SOFT_KEY_ACTION);
    }
    view.mapSoftKey(Qt::Key_F1, button, QStringLiteral("Table"), 8);
    EXPECT_EQ(destroyed, button->destroyedReceivers());
    EXPECT_EQ(clicked, button->clickedReceivers());

    QSignalSpy chosen(&view, &BaseView::softKeyActionChosen);
    // Exactly one signal with the last number must come. Equal counts alone would not show that
    // the remaining connection still works.
    button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.count() == 1; }, 5000));
    EXPECT_EQ(8, chosen.at(0).at(0).toInt());
}

TEST_F(Views, ModeKeysAreSwallowedOnceDisabledAndEnterIsAnnounced)
{
    CountingView view;
    QSignalSpy enter(&view, &BaseView::enterKeyPressed);
    // Until disableModeKeys is called, the view ignores a mode key, so the press can travel on to
    // whoever handles modes.
    EXPECT_FALSE(keyPress(&view, Qt::Key_F5));
    view.disableModeKeys();
    for (int key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8})
        EXPECT_TRUE(keyPress(&view, key)) << key;
    // F9 lies just past the four mode keys and must stay unaffected.
    EXPECT_FALSE(keyPress(&view, Qt::Key_F9));
    // Both Enter keys are announced by the signal and yet left unaccepted, so the announcement
    // does not use up the press.
    EXPECT_FALSE(keyPress(&view, Qt::Key_Return));
    EXPECT_FALSE(keyPress(&view, Qt::Key_Enter));
    EXPECT_EQ(2, enter.count());
}

// The one answer the main window, the views and the key walks take for
// what a mode key opens.
TEST(ModeKeys, EachOpensItsModeAndTheScreensThatModeLeadsTo)
{
    using M = nivra_ui::InstrumentMode;
    // In each row, asked is the mode the key opens, and shown lists the modes for which the key
    // counts as theirs. F4 and F9 sit on either side of the mode keys and open nothing.
    const struct
    {
        int key;
        M::MODE asked;
        QList<M::MODE> shown;
    } keys[] = {
        {Qt::Key_F5, M::MODE_METER, {M::MODE_METER}},
        {Qt::Key_F6, M::MODE_POWER, {M::MODE_POWER}},
        {Qt::Key_F7, M::MODE_LOGGER,
         {M::MODE_LOGGER, M::MODE_LOGGER_SETUP_NEW, M::MODE_LOGGER_SETUP_EDIT, M::MODE_LOGGER_VIEW,
          M::MODE_LOGGER_VIEW_DETAILS}},
        {Qt::Key_F8, M::MODE_MEMORY, {M::MODE_MEMORY, M::MODE_MEMORY_SETTINGS}},
        {Qt::Key_F4, M::MODE_NONE, {}},
        {Qt::Key_F9, M::MODE_NONE, {}},
    };
    for (const auto& k : keys) {
        EXPECT_EQ(k.asked, M::modeOfKey(k.key)) << k.key;
        // Runs through the whole range of modes, so a mode missing from shown must be denied. For
        // F4 this includes MODE_NONE itself: modeOfKey returns it, yet isModeOfKey must be false
        // for it.
        for (int mode = M::MODE_NONE; mode <= M::MODE_UI_LOCK; ++mode)
            EXPECT_EQ(k.shown.contains(M::MODE(mode)), M::isModeOfKey(k.key, mode)) << k.key << " " << mode;
    }
}

TEST_F(Views, DoneReportsItsResult)
{
    // The spy stores the signal's argument as a QVariant, which needs the type registered before
    // the signal is sent.
    qRegisterMetaType<BaseView::VIEW_RESULT>("BaseView::VIEW_RESULT");
    // Code 5 stands for results other than the two usual dialog codes, 0 and 1.
    const struct
    {
        int code;
        BaseView::VIEW_RESULT result;
    } cases[] = {{0, BaseView::VIEW_REJECTED}, {1, BaseView::VIEW_ACCEPTED}, {5, BaseView::VIEW_OTHER}};
    for (const auto& c : cases) {
        // A new view for each code, so that every case starts from VIEW_NO_RESULT.
        BaseView view(*FrontPanelManager::getInstance());
        EXPECT_EQ(BaseView::VIEW_NO_RESULT, view.getViewResult());
        QSignalSpy ready(&view, &BaseView::viewResultIsReady);
        view.done(c.code);
        EXPECT_EQ(c.result, view.getViewResult());
        ASSERT_EQ(1, ready.count());
        EXPECT_EQ(c.result, ready.first().first().value<BaseView::VIEW_RESULT>());
    }
}

TEST(StatusBar, BatteryIcons)
{
    // The percentages sit at the edges: 81 is full but 80 is not, and 16 is a quarter but 15 is
    // empty. External power outranks both the charge and a missing battery, and without a battery
    // the 100 percent count for nothing.
    const struct
    {
        bool external;
        bool present;
        int percent;
        const char* icon;
    } cases[] = {
        {false, true, 81, "battery_icon_full_24px_x_20px.png"},
        {false, true, 80, "battery_icon_three_quater_full_24px_x_20px.png"},
        {false, true, 41, "battery_icon_half_full_24px_x_20px.png"},
        {false, true, 16, "battery_icon_quarter_full_24px_x_20px.png"},
        {false, true, 15, "battery_icon_empty_24px_x_20px.png"},
        {true, true, 15, "plug_icon_21px_x_20px.png"},
        {true, false, 100, "plug_icon_21px_x_20px.png"},
        {false, false, 100, "battery_icon_none_24px_x_20px.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QString::fromLatin1(c.icon), BaseUiLayout::batteryIconName(c.external, c.present, c.percent))
            << c.percent << (c.external ? " on the charger" : "");
    }
}

TEST(StatusBar, WirelessIconFollowsTheReports)
{
    using Status = ipc::NetworkInterfaceStatus;
    // The steps form one sequence, since each starts from the icon the step before left.
    // INTERFACE_ACTIVE therefore appears twice: it keeps the disconnected icon at first and the
    // active one later.
    const struct
    {
        int code;
        // Whether clients are connected after the report. It decides what CLIENT_DISCONNECTED
        // does: the icon stays active while it is true and falls back to WIRELESS_METER once it is
        // false.
        bool clients;
        int icon;
    } steps[] = {
        {Status::INTERFACE_ACTIVE, false, BaseUiLayout::WIRELESS_DISCONNECTED}, // traffic never changes it
        {Status::INTERFACE_ADDED, false, BaseUiLayout::WIRELESS_METER},
        {Status::CLIENT_CONNECTED, true, BaseUiLayout::WIRELESS_ACTIVE},
        {Status::INTERFACE_ACTIVE, true, BaseUiLayout::WIRELESS_ACTIVE},
        {Status::CLIENT_DISCONNECTED, true, BaseUiLayout::WIRELESS_ACTIVE}, // others remain
        {Status::CLIENT_DISCONNECTED, false, BaseUiLayout::WIRELESS_METER},
        {Status::INTERFACE_UNAVAILABLE, false, BaseUiLayout::WIRELESS_DISCONNECTED},
        {Status::INTERFACE_AVAILABLE, false, BaseUiLayout::WIRELESS_METER},
        {Status::INTERFACE_REMOVED, false, BaseUiLayout::WIRELESS_DISCONNECTED},
    };
    int icon = BaseUiLayout::WIRELESS_DISCONNECTED;
    for (const auto& step : steps) {
        icon = BaseUiLayout::nextWirelessIcon(icon, step.code, step.clients);
        EXPECT_EQ(step.icon, icon) << "after report " << step.code;
    }
}

TEST_F(Views, OnlyAVisibleOwnerGetsItsIcons)
{
    nivra_system::BATTERY_STATUS battery{};
    battery.present = 1;
    battery.capacityPercent = 15;
    nivra_ui::BatteryStatusBuffer::createInstance()->setData(battery);

    FrontPanelManager* window = FrontPanelManager::getInstance();
    QLabel* batteryLabel = window->findChild<QLabel*>(QStringLiteral("labelBatteryStatus"));
    QLabel* date = window->findChild<QLabel*>(QStringLiteral("labelDate"));
    ASSERT_TRUE(batteryLabel && date);

    // The window is still hidden. The date is filled in all the same, but the battery label gets
    // no style although the buffer already holds a state.
    window->updateStatusBar();
    EXPECT_FALSE(date->text().isEmpty());
    EXPECT_FALSE(window->isDateOutdated());
    EXPECT_TRUE(batteryLabel->styleSheet().isEmpty());

    window->show();
    window->updateStatusBar();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(batteryLabel->styleSheet().contains(QStringLiteral("battery_icon_empty_24px_x_20px.png")))
        << batteryLabel->styleSheet().toStdString();

    // The charge stays at 15 percent, so only the change of power source can turn the empty
    // battery into the plug.
    battery.onExternalPower = 1;
    nivra_ui::BatteryStatusBuffer::getInstance()->setData(battery);
    window->updateStatusBar();
    EXPECT_TRUE(batteryLabel->styleSheet().contains(QStringLiteral("plug_icon_21px_x_20px.png")));
}

// Counts the style changes of the widgets it watches.
class StyleChanges : public QObject
{
public:
    int count = 0;

protected:
    // Returns false so that the label still handles the event. The filter only counts and must not
    // alter what it watches.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
};

// The status bar refreshes every second: icons that stay the same must not
// restyle their labels each time (a new sheet is parsed, its picture loaded
// and the label polished again, which churned the heap of a GUI left on).
TEST_F(Views, RefreshesWithTheSameIconsLeaveTheLabelsStyleAlone)
{
    nivra_system::BATTERY_STATUS battery{};
    battery.present = 1;
    battery.capacityPercent = 15;
    nivra_ui::BatteryStatusBuffer::createInstance()->setData(battery);
    FrontPanelManager* window = FrontPanelManager::getInstance();
    window->show();
    // This first refresh sets the icons before the filters are installed, so their one rightful
    // style change is not counted.
    window->updateStatusBar();

    StyleChanges changes;
    for (const char* name : {"labelBatteryStatus", "labelLoggerStatus", "labelWirelessStatus"}) {
        QLabel* label = window->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_TRUE(label) << name;
        label->installEventFilter(&changes);
    }
    for (int refresh = 0; refresh < 3; ++refresh)
        window->updateStatusBar();
    EXPECT_EQ(0, changes.count);

    // The counter-check: with a new icon the count must rise, which shows that the zero above did
    // not come from a filter that sees nothing.
    battery.onExternalPower = 1;
    nivra_ui::BatteryStatusBuffer::getInstance()->setData(battery);
    window->updateStatusBar();
    EXPECT_GT(changes.count, 0) << "a new icon restyles its label";
}

} // namespace

#include "baseview_test.moc"
