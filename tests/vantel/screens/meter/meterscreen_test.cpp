// The meter screen in the test process: the application object with its
// buffers and the main window, either against a meltra stand-in whose DSP
// configuration the test chooses, or against the real meltra and the DSP
// board simulator.
#include "chart/chartbuilder.h"
#include "charts/livechartwidget.h"
#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "model/buffers/modeldefaults.h"
#include "model/measured.h"
#include "model/measurementreading.h"
#include "screens/connection/connectionscreen.h"
#include "screens/meter/meterscreen.h"
#include "screens/power/powerscreen.h"
#include "support/instrumentrig.h"
#include "support/readingscreenfixture.h"
#include "support/realmeltrafixture.h"
#include "support/recordimage.h"
#include "support/servicestandin.h"
#include "support/temproot.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/nivracoreapplication.h"
#include "views/guibuffers.h"
#include "widgets/sideselector.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using nivra_ui::FrontPanelManager;
using nivra_ui::MeterScreen;
using nivra_ui::NivraCoreApplication;
using nivra_ui::PowerScreen;

namespace {

// Qt application objects keep a reference to argc and go on using argv, so both sit at namespace
// scope and outlive every application a test builds from them. The name is a writable array
// because argv holds non-const char pointers.
int g_argc = 1;
char g_name[] = "meterscreen_test";
char* g_argv[] = {g_name, nullptr};

// Looks the widget up by object name on the meter screen at each call, so no pointer is kept
// between steps. Callers dereference the result unchecked: name and type T must match a widget of
// that screen.
template <class T> T* child(const char* name)
{
    return nivra_test::screenChild<MeterScreen, T>(name);
}

QString text(const char* name)
{
    return nivra_test::screenText<MeterScreen>(name);
}

// Captions in key order, so index 0 belongs to F1 and index 3 to F4. An empty string is a key
// without a function in the present view.
QStringList softKeys()
{
    return nivra_test::screenSoftKeys<MeterScreen>();
}

// Fixture for the tests in which the test itself chooses the DSP configuration. A test calls
// setDsp() first and openMeter() second, so that the screen picks its opening view from that
// configuration; a later setDsp() acts on the open screen.
class MeterWithStandIn : public nivra_test::ReadingScreenWithStandIn<MeterScreen>
{
protected:
    MeterWithStandIn() : ReadingScreenWithStandIn(FrontPanelManager::MODE_METER, g_argc, g_argv) { }

    void openMeter() { openScreen(); }
    // A live record with every THD voltage at `thd`.
    void publishLive(float thd)
    {
        // Starting from the default record keeps every field other than the THD values the same
        // from one call to the next.
        kova::KOVA_METERS_ENERGY live = model::DEFAULT_METERS_ENERGY;
        for (int phase = 0; phase < 3; ++phase)
            live.thd[phase] = thd;
        // The record must be in the buffer before the signal goes out, since the signal carries
        // only the message id and not the readings. Callers read the labels straight after this
        // call without waiting.
        nivra_ui::LiveReadingsBuffer::getInstance()->setData(live);
        emit nivra_ui::LiveReadingsBuffer::getInstance()->updated(ipc::IPC_MSG_EVENT_LIVE_DATA);
    }
};

// Takes one open screen through three configurations in turn (delta, split phase, load study), so
// each part also checks that nothing of the former configuration stays behind.
TEST_F(MeterWithStandIn, ConfigurationsChooseViewsTitlesAndKeys)
{
    kova::KOVA_DSP_CONFIG delta = kova::DEFAULT_DSP_CONFIG;
    delta.topology = 2;
    delta.studyType = 1;
    setDsp(delta);
    openMeter();
    // View 1 is the phase-to-phase table. A delta topology opens there instead of in view 0, and
    // F4, which otherwise leads to it, is then empty and disabled.
    EXPECT_EQ(1, screen->getCurrentView());
    EXPECT_EQ("AB", text("labelTitleA"));
    EXPECT_EQ("BC", text("labelTitleB"));
    EXPECT_EQ("CA", text("labelTitleC"));
    EXPECT_EQ("", softKeys()[3]);
    EXPECT_FALSE(child<QPushButton>("buttonF4")->isEnabled());

    kova::KOVA_DSP_CONFIG split = kova::DEFAULT_DSP_CONFIG;
    split.topology = 3;
    split.studyType = 1;
    setDsp(split);
    press(Qt::Key_F5); // not a soft key: back to view 0 through the mode switch
    screen->showInitialPage();
    EXPECT_EQ(0, screen->getCurrentView());
    // In split phase the third column carries the voltage between A and B, so its title is AB and
    // its first row has to stay visible.
    EXPECT_EQ("AB", text("labelTitleC"));
    EXPECT_FALSE(child<QLabel>("labelValueC1")->isHidden());
    EXPECT_EQ("", softKeys()[3]); // no phase-to-phase view in split phase

    kova::KOVA_DSP_CONFIG load = kova::DEFAULT_DSP_CONFIG;
    load.studyType = 2;
    setDsp(load);
    EXPECT_TRUE(child<QLabel>("labelValueA1")->isHidden()); // voltages are not measured
    EXPECT_FALSE(child<QLabel>("labelValueA2")->isHidden());
    // F3 is the THD key. In a load study it leads to view 5, the THD of the current, and not to
    // view 4 with the THD of the voltages, which are not measured here.
    press(Qt::Key_F3);
    EXPECT_EQ(5, screen->getCurrentView());
    EXPECT_EQ("Meter: THD-A", text("labelTitle"));
    EXPECT_EQ((QStringList{"Live\nTrend", "", "A, Hz", ""}), softKeys());
    // F3 now leads back to the table, where F2 is "Aux Input" again. The order of these two
    // presses matters, because F2 has no caption in the THD view.
    press(Qt::Key_F3); // "A, Hz"
    press(Qt::Key_F2); // "Aux Input"
    EXPECT_EQ(3, screen->getCurrentView());
    // The key back from the aux view names what the table shows: "A, Hz" here, against "V, A, Hz"
    // in a study that measures voltages.
    EXPECT_EQ("A, Hz", softKeys()[1]);
    // View 10 is a trend page, as its "Table" and "Reset" keys show. F4 stays empty here, while
    // the trend page of view 0 offers "Show Menu" there.
    screen->showMeterView(10);
    EXPECT_EQ((QStringList{"Table", "Reset", "", ""}), softKeys());
}

// Pins the colour limits from both sides: 1.9 is green, 2.0 and 8.0 are both still yellow, 8.1 is
// red. A NaN gets no image, only the plain text colour.
TEST_F(MeterWithStandIn, ThdIndicatorFollowsTheValue)
{
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    config.topology = 1;
    config.studyType = 1;
    setDsp(config);
    openMeter();
    // The indicator belongs to the THD view, so view 4 has to be showing before the first record
    // is published.
    screen->showMeterView(4);
    const struct
    {
        float thd;
        const char* style;
    } cases[] = {
        {1.9f, "image: url(:/images/thd_green_12px_x_28px.png);image-position: left;"},
        {2.0f, "image: url(:/images/thd_yellow_12px_x_28px.png);image-position: left;"},
        {8.0f, "image: url(:/images/thd_yellow_12px_x_28px.png);image-position: left;"},
        {8.1f, "image: url(:/images/thd_red_12px_x_28px.png);image-position: left;"},
        {NAN, "color: black;"},
    };
    for (const auto& c : cases) {
        publishLive(c.thd);
        EXPECT_EQ(c.style, child<QLabel>("labelValueA1")->styleSheet()) << c.thd;
        // Column C is checked along with A because publishLive() sets all three phases; an
        // indicator updated for the first column only would fail here.
        EXPECT_EQ(c.style, child<QLabel>("labelValueC1")->styleSheet()) << c.thd;
    }
    // Leaving the THD view takes the indicator away.
    screen->showMeterView(0);
    EXPECT_EQ("color: black;", child<QLabel>("labelValueA1")->styleSheet());
}

TEST_F(MeterWithStandIn, AuxColumnsTrendPageSideMenuAndReset)
{
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    config.topology = 1;
    config.studyType = 1;
    setDsp(config);
    openMeter();
    press(Qt::Key_F2);
    ASSERT_EQ(3, screen->getCurrentView());
    // Both limits are 80 pixels above those checked after the return to view 0: 188 against 108
    // for the frame and 112 against 32 for the unit label. The widening must be undone on the way
    // back.
    EXPECT_EQ(188, child<QFrame>("frameA")->maximumWidth());
    EXPECT_EQ(188, child<QFrame>("frameB")->maximumWidth());
    EXPECT_EQ(112, child<QLabel>("labelUnitA1")->maximumWidth());
    EXPECT_TRUE(child<QPushButton>("buttonVerifyConnection")->isHidden());
    press(Qt::Key_F2); // "V, A, Hz"
    ASSERT_EQ(0, screen->getCurrentView());
    EXPECT_EQ(108, child<QFrame>("frameA")->maximumWidth());
    EXPECT_EQ(32, child<QLabel>("labelUnitB1")->maximumWidth());
    // Remembered before the visit to the trend page and compared after it, so that a row which
    // gains or loses widgets on the round trip is noticed.
    const int rowWidgets = screen->rowWidgetCount(0);

    press(Qt::Key_F1);
    EXPECT_EQ(6, screen->getCurrentView());
    // Page 1 of the stack holds the trend chart. The views share the screen, and going from table
    // to trend turns this page.
    EXPECT_EQ(1, child<QStackedWidget>("frameMain")->currentIndex());
    // The cast checks the real class of the widget: a plain QWidget under the same name would give
    // null.
    EXPECT_NE(nullptr, qobject_cast<nivra_ui::LiveChartWidget*>(child<QWidget>("widgetLiveChart")));
    EXPECT_EQ((QStringList{"Table", "Reset", "", "Show Menu"}), softKeys());
    EXPECT_EQ(chart::CHART_VOLTAGE_P_N, screen->getCurrentTrendChart());

    nivra_ui::SideSelector* menu = screen->getSideSelector();
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(3, menu->itemCount()); // "V", "A", "Hz": feature mask 1
    press(Qt::Key_Up);
    // Waits for the final position as well as for the shown state, since the menu can count as
    // shown before it has arrived there. On failure the position reached is printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isShown() && menu->pos() == QPoint(361, 20); }, 5000))
        << menu->pos().x() << "," << menu->pos().y();
    // The number is not a zero-based row: "A" stands at index 1 of "V", "A", "Hz", yet it is
    // selected with 2.
    emit menu->selected(2); // "A"
    EXPECT_EQ(chart::CHART_CURRENT, screen->getCurrentTrendChart());

    nivra_ui::LiveTrendBuffer* trend = nivra_ui::LiveTrendBuffer::getInstance();
    // Reset needs something to erase. Without a record in the trend buffer first, the count of
    // zero below would prove nothing.
    ASSERT_TRUE(meltra->publishUntil(
        ipc::IPC_MSG_EVENT_LIVE_DATA, nivra_test::imageOf(model::DEFAULT_METERS_ENERGY),
        [trend] { return trend->getCount() > 0; }, 20000));
    press(Qt::Key_F2); // "Reset"
    int received = 0;
    // Counts the items marked as received instead of asking for an empty buffer, so items that
    // remain after the reset are allowed as long as none holds a reading.
    for (int i = 0; i < trend->getCount(); ++i)
        received += trend->getItem(i).received ? 1 : 0;
    EXPECT_EQ(0, received);
    // Reset clears the data but stays on the trend page; only "Table" leaves it.
    EXPECT_EQ(6, screen->getCurrentView());
    EXPECT_EQ("Meter", text("labelTitle"));

    press(Qt::Key_F1); // "Table"
    EXPECT_EQ(0, screen->getCurrentView());
    EXPECT_EQ(rowWidgets, screen->rowWidgetCount(0));

    // A change to a delta topology moves the table to phase-to-phase at once.
    config.topology = 2;
    setDsp(config);
    EXPECT_EQ(1, screen->getCurrentView());
    EXPECT_EQ("3-ɸ Delta", text("labelMidTitle"));
}

TEST_F(MeterWithStandIn, LiveRecordsWhileAnotherScreenShowsChangeNoLabel)
{
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    config.topology = 1;
    config.studyType = 1;
    setDsp(config);
    openMeter();
    publishLive(1.0f);
    const QString before = text("labelValueA1");
    window->doInstrumentModeChange(FrontPanelManager::MODE_MEMORY);
    // The label comparison means something only once the screen is really hidden, so the record is
    // held back until then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isVisible(); }, 5000));
    kova::KOVA_METERS_ENERGY live = model::DEFAULT_METERS_ENERGY;
    live.voltage[0] = 123.4f;
    // The same two steps as in publishLive(), with a voltage set. The buffer takes the record as
    // usual; it is the hidden screen that must not write it to its labels.
    nivra_ui::LiveReadingsBuffer::getInstance()->setData(live);
    emit nivra_ui::LiveReadingsBuffer::getInstance()->updated(ipc::IPC_MSG_EVENT_LIVE_DATA);
    EXPECT_EQ(before, text("labelValueA1"));
}

TEST_F(MeterWithStandIn, VerifyConnectionOpensTheVerificationPage)
{
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    config.studyType = 1;
    setDsp(config);
    openMeter();
    QTest::mouseClick(child<QPushButton>("buttonVerifyConnection"), Qt::LeftButton);
    // The connection screen may not exist yet when the click returns, so the condition tests the
    // instance for null before asking whether it is visible.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const nivra_ui::ConnectionScreen* connection = nivra_ui::ConnectionScreen::getInstance();
            return connection && connection->isVisible();
        },
        5000));
    EXPECT_EQ(FrontPanelManager::MODE_CONNECTION_VERIFICATION, window->getMode());
    EXPECT_EQ(nivra_ui::ConnectionScreen::PAGE_VERIFICATION, nivra_ui::ConnectionScreen::getInstance()->currentPage());
    EXPECT_FALSE(screen->isVisible());
}

// As the instrument starts on a fresh root: meltra's default DSP
// configuration chooses no study (study type 0), under which nothing is
// measured, and the main window opens the meter screen. The meter screen
// hides every row and column title and leaves F4 empty; its big buttons
// stay, the way to a study. The power screen falls back to the detail page
// without a menu, and its trend view chooses no chart.
TEST(ReadingScreensWithMeltra, WithoutAStudyNoReadingIsShown)
{
    // Declared before the application and therefore destroyed after it: the rig and the
    // environment variable remain in place for the application's whole life.
    nivra_test::InstrumentRig rig;
    const nivra_test::ScopedEnv memoryLimit("VANTEL_MEMORY_LIMIT_BYTES", "0");
    NivraCoreApplication app(g_argc, g_argv);
    const QString failure = nivra_test::startOnRealMeltra(rig, app);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // The rest of the test depends on this: with any other study type the titles and readings
    // below would be shown.
    ASSERT_EQ(0, model::BufferTable::snapshot<nivra_ui::DspConfigBuffer>().studyType);
    // A filter installed on the application object sees the events of every object in its thread
    // before they are delivered, so the application's own eventFilter() also gets input meant for
    // single widgets.
    app.installEventFilter(&app);
    FrontPanelManager* window = FrontPanelManager::getInstance();
    window->start();
    ASSERT_TRUE(
        QTest::qWaitFor([] { return MeterScreen::getInstance() && MeterScreen::getInstance()->isVisible(); }, 10000));
    MeterScreen* meter = MeterScreen::getInstance();
    // A live record reaches the table page meanwhile.
    const uint32_t seen = model::BufferTable::snapshot<nivra_ui::LiveReadingsBuffer>().timestamp.seconds;
    // A change in the timestamp's seconds shows that a new record has reached the buffer. Hidden
    // labels are then the result of handling a record and not of none having come.
    ASSERT_TRUE(QTest::qWaitFor(
        [seen] { return model::BufferTable::snapshot<nivra_ui::LiveReadingsBuffer>().timestamp.seconds != seen; },
        10000));
    // Delivers what is still queued, so that the screen has dealt with the record before its
    // labels are checked.
    QCoreApplication::processEvents();

    EXPECT_EQ(0, meter->getCurrentView());
    EXPECT_EQ("Meter", text("labelTitle"));
    for (const char* column : {"A", "B", "C"}) {
        const QString title = QStringLiteral("labelTitle%1").arg(QLatin1String(column));
        EXPECT_TRUE(child<QLabel>(title.toLatin1().constData())->isHidden()) << title.toStdString();
        for (int row = 1; row <= 3; ++row)
            for (const char* kind : {"Value", "Unit"}) {
                // The first arg() call fills %1 and %2 together and the second fills %3, which
                // gives names such as "labelValueA1".
                const QString name =
                    QStringLiteral("label%1%2%3").arg(QLatin1String(kind), QLatin1String(column)).arg(row);
                EXPECT_TRUE(child<QLabel>(name.toLatin1().constData())->isHidden()) << name.toStdString();
            }
    }
    EXPECT_FALSE(child<QPushButton>("buttonInstrumentConfiguration")->isHidden());
    EXPECT_FALSE(child<QPushButton>("buttonVerifyConnection")->isHidden());
    EXPECT_EQ((QStringList{"Live\nTrend", "Aux Input", "THD", ""}), softKeys());
    EXPECT_FALSE(child<QPushButton>("buttonF4")->isEnabled());

    // THD (the load study's current THD) hides its rows as well.
    meter->showMeterView(5);
    EXPECT_TRUE(child<QLabel>("labelValueA1")->isHidden());
    EXPECT_TRUE(child<QLabel>("labelTitleA")->isHidden());

    window->doInstrumentModeChange(FrontPanelManager::MODE_POWER);
    PowerScreen* power = PowerScreen::getInstance();
    // The instance must exist as soon as the mode change returns; only its becoming visible is
    // waited for.
    ASSERT_NE(nullptr, power);
    ASSERT_TRUE(QTest::qWaitFor([power] { return power->isVisible(); }, 10000));
    EXPECT_EQ(11, power->getCurrentView());
    EXPECT_EQ(8, power->getCurrentTableView());
    EXPECT_EQ(0, power->getSideSelector()->itemCount());
    EXPECT_EQ((QStringList{"Live\nTrend", "", "", ""}), nivra_test::screenSoftKeys<PowerScreen>());
    for (int cell = 0; cell < PowerScreen::CELL_COUNT; ++cell)
        EXPECT_FALSE(power->isCellAvailable(cell)) << cell;
    power->showMeterView(13);
    EXPECT_EQ((QStringList{"Table", "Reset", "", ""}), nivra_test::screenSoftKeys<PowerScreen>());
    EXPECT_EQ(chart::CHART_NONE, power->getCurrentTrendChart());
}

// The whole chain: the board simulator, the real meltra and the meter
// screen opened with F5.
TEST(MeterWithMeltra, ShowsTheSimulatorsReadings)
{
    nivra_test::InstrumentRig rig;
    const nivra_test::ScopedEnv memoryLimit("VANTEL_MEMORY_LIMIT_BYTES", "0");
    NivraCoreApplication app(g_argc, g_argv);
    // A fatal failure inside the helper ends only the helper. The macro ends this test too, which
    // would otherwise go on without a running meltra. The window starts in memory mode so that F5
    // has a screen to change from.
    ASSERT_NO_FATAL_FAILURE(
        nivra_test::openOnRealMeltra(rig, app, kova::STUDY_TYPE_ENERGY, FrontPanelManager::MODE_MEMORY, Qt::Key_F5));
    ASSERT_TRUE(
        QTest::qWaitFor([] { return MeterScreen::getInstance() && MeterScreen::getInstance()->isVisible(); }, 10000));
    EXPECT_EQ("Meter", text("labelTitle"));
    EXPECT_EQ("3-ɸ Wye", text("labelMidTitle"));
    EXPECT_EQ((QStringList{"Live\nTrend", "Aux Input", "THD", "Phase to\nPhase"}), softKeys());

    // After the next live record every cell holds a value.
    child<QLabel>("labelValueA1")->clear();
    // The label was emptied just before, so text in it can only have been written since then.
    ASSERT_TRUE(QTest::qWaitFor([] { return !text("labelValueA1").isEmpty(); }, 10000));
    const kova::KOVA_METERS_ENERGY live = model::BufferTable::snapshot<nivra_ui::LiveReadingsBuffer>();
    // The third row has an entry for column A only: there is one frequency for all phases.
    const struct
    {
        const char* value;
        const char* unit;
        QString expectedUnit;
    } cells[] = {{"labelValueA1", "labelUnitA1", "V"}, {"labelValueB1", "labelUnitB1", "V"},
                 {"labelValueC1", "labelUnitC1", "V"}, {"labelValueA2", "labelUnitA2", "A"},
                 {"labelValueB2", "labelUnitB2", "A"}, {"labelValueC2", "labelUnitC2", "A"},
                 {"labelValueA3", "labelUnitA3", "Hz"}};
    for (const auto& cell : cells) {
        // trimmed() strips white space at the ends only. Figure spaces (U+2007) and en spaces
        // (U+2002) within the text would make toFloat() fail, so they are removed separately.
        const QString value = text(cell.value).trimmed().remove(QChar(0x2007)).remove(QChar(0x2002));
        bool ok = false;
        const float number = value.toFloat(&ok);
        EXPECT_TRUE(ok) << cell.value << " " << value.toStdString();
        EXPECT_GT(number, 0.0f) << cell.value;
        EXPECT_EQ(cell.expectedUnit, text(cell.unit)) << cell.unit;
        EXPECT_FALSE(child<QLabel>(cell.value)->isHidden()) << cell.value;
    }
    // The frequency cell shows the simulator's mains frequency.
    const float frequency = text("labelValueA3").trimmed().toFloat();
    // The label and the snapshot may come from different records, and the label is rounded, so
    // they need only agree within 0.5: a label of 60.0 passes for a live value from 59.5 to 60.5.
    EXPECT_NEAR(live.frequency, frequency, 0.5f);
}

// The remote line gives a widget it touches the keyboard focus, and the
// meter's big button is such a widget: once its page hid it, and then the
// trend page that had the focus next, the keys of the remote line found no
// widget to take them and were refused from then on.
class MeterOnRemoteKeys : public nivra_test::RealMeltraFixture
{
protected:
    MeterOnRemoteKeys() : RealMeltraFixture("meterscreen_test") { }
};

TEST_F(MeterOnRemoteKeys, AHiddenFocusWidgetLeavesTheKeysWithTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(
        nivra_test::openOnRealMeltra(rig, *app, kova::STUDY_TYPE_ENERGY, FrontPanelManager::MODE_MEMORY, Qt::Key_F5));
    window = FrontPanelManager::getInstance();
    ASSERT_TRUE(
        QTest::qWaitFor([] { return MeterScreen::getInstance() && MeterScreen::getInstance()->isVisible(); }, 10000));
    MeterScreen* meter = MeterScreen::getInstance();
    // "Change Configuration" touched, and Back from the measurement setup.
    auto* bigButton = nivra_test::screenChild<MeterScreen, QPushButton>("buttonInstrumentConfiguration");
    // The button's centre is converted to the meter screen's coordinates. The touch must go
    // through the remote line, because that is what gives the button the keyboard focus this test
    // is about.
    ASSERT_TRUE(touchRemotely(bigButton->mapTo(meter, bigButton->rect().center())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_MEASUREMENT_SETUP; }, 10000));
    ASSERT_TRUE(pressRemoteKey(Qt::Key_F4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));

    using nivra_ui::MeterViewTable;
    // Goes from table to trend and back twice, once from the aux view and once from phase to
    // neutral. Each step hides widgets of the page it leaves, among them possibly the one with the
    // focus, and the next key must still be taken.
    const struct
    {
        Qt::Key key;
        int view;
    } steps[] = {
        {Qt::Key_F2, MeterViewTable::VIEW_AUX},
        {Qt::Key_F1, MeterViewTable::VIEW_TREND_AUX},
        {Qt::Key_F1, MeterViewTable::VIEW_AUX},
        {Qt::Key_F2, MeterViewTable::VIEW_PHASE_TO_NEUTRAL},
        {Qt::Key_F1, MeterViewTable::VIEW_TREND_PHASE_TO_NEUTRAL},
        {Qt::Key_F1, MeterViewTable::VIEW_PHASE_TO_NEUTRAL},
    };
    int step = 0;
    for (const auto& s : steps) {
        // The result tells whether the remote line took the key, which is checked apart from the
        // view it leads to. Neither check ends the loop, so a failure names its step, counted from
        // 0, and the later steps still run.
        EXPECT_TRUE(pressRemoteKey(s.key)) << "step " << step;
        EXPECT_TRUE(QTest::qWaitFor([&] { return meter->getCurrentView() == s.view; }, 3000))
            << "step " << step << ": view " << meter->getCurrentView();
        ++step;
    }
}

} // namespace
