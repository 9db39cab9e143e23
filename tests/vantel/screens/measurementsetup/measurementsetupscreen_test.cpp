// The measurement setup screen on the real meltra and the DSP board
// simulator, reached the way a new user reaches it: the meter screen's
// "Change Configuration" on an instrument that has no study yet.
#include "keyboard/keyboardview.h"
#include "keyboard/numerickeyboard.h"
#include "keyboard/numerickeyboardview.h"
#include "model/buffers/buffertable.h"
#include "screens/loggersetup/loggersetupscreen.h"
#include "screens/measurementsetup/measurementeditauxpage.h"
#include "screens/measurementsetup/measurementsensortypepage.h"
#include "screens/measurementsetup/measurementsetupauxpage.h"
#include "screens/measurementsetup/measurementsetupnominalvoltagepage.h"
#include "screens/measurementsetup/measurementsetuppowerpage.h"
#include "screens/measurementsetup/measurementsetupscreen.h"
#include "screens/measurementsetup/measurementsetupstudypage.h"
#include "screens/meter/meterscreen.h"
#include "session/loggingsession.h"
#include "support/acceptingmeltra.h"
#include "support/instrumentrig.h"
#include "support/readingscreenfixture.h"
#include "support/realmeltrafixture.h"
#include "support/recordingviewhost.h"
#include "support/screenfixture.h"
#include "support/widgetgrab.h"
#include "thread/lockguard.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/infoview.h"
#include "vantel/nivracoreapplication.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "widgets/selectionlist.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using nivra_ui::FrontPanelManager;
using nivra_ui::InfoView;
using nivra_ui::MeasurementSetupScreen;
using nivra_ui::NivraCoreApplication;

namespace {

int g_argc = 1;
char g_name[] = "measurementsetupscreen_test";
char* g_argv[] = {g_name, nullptr};

// The root page's option buttons, top to bottom.
const char* const OPTIONS[] = {"valueButtonStudyType",    "valueButtonTopology",     "valueButtonNominalVoltage",
                               "valueButtonCurrentRange", "valueButtonVoltageRatio", "valueButtonCurrentRatio",
                               "valueButtonAux1",         "valueButtonAux2"};

QPushButton* button(const char* name)
{
    return nivra_test::screenChild<MeasurementSetupScreen, QPushButton>(name);
}

// As the user does: the cursor on the option, then Enter.
void press(const char* name)
{
    QPushButton* option = button(name);
    ASSERT_NE(nullptr, option);
    option->setFocus(Qt::TabFocusReason);
    option->click();
}

QString text(const char* name)
{
    if (QString::fromLatin1(name).startsWith(QLatin1String("label")))
        return nivra_test::screenText<MeasurementSetupScreen>(name);
    QPushButton* found = button(name);
    return found ? found->text() : QString();
}

kova::KOVA_DSP_CONFIG applied()
{
    return model::BufferTable::snapshot<nivra_ui::DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
}

// Enter on a list page's row with `value`.
template <class T> void acceptRow(QWidget* page, T value)
{
    auto* list = page->findChild<nivra_ui::SelectionList*>();
    ASSERT_NE(nullptr, list);
    int found = -1;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole).value<T>() == value)
            found = row;
    ASSERT_LE(0, found);
    list->setCurrentRow(found);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Enter);
}

// Runs `edit` while the numeric keyboard is answered with the values in
// turn; a value left over is cancelled.
void enterNumbers(const std::function<void()>& edit, QStringList values)
{
    QTimer keys;
    QObject::connect(&keys, &QTimer::timeout, [&] {
        nivra_ui::NumericKeyboardView* keyboard = nivra_ui::NumericKeyboardView::getInstance();
        if (!keyboard || !keyboard->isVisible() || keyboard->isKeyInputDisabled())
            return;
        if (values.isEmpty()) {
            keyboard->done(nivra_ui::BaseView::VIEW_REJECTED);
            return;
        }
        keyboard->keyboard()->lineEdit()->setText(values.takeFirst());
        keyboard->done(nivra_ui::BaseView::VIEW_ACCEPTED);
    });
    keys.start(10);
    edit();
}

// The instrument as it starts on a fresh root, the meter screen's "Change
// Configuration" touched (it takes no key).
void openMeasurementSetup(nivra_test::InstrumentRig& rig, NivraCoreApplication& app, FrontPanelManager*& window,
                          MeasurementSetupScreen*& screen)
{
    const QString failure = nivra_test::startOnRealMeltra(rig, app);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    window = FrontPanelManager::getInstance();
    window->start();
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return nivra_ui::MeterScreen::getInstance() && nivra_ui::MeterScreen::getInstance()->isVisible(); },
        10000));
    QTest::mouseClick(nivra_test::screenChild<nivra_ui::MeterScreen, QPushButton>("buttonInstrumentConfiguration"),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return MeasurementSetupScreen::getInstance() && MeasurementSetupScreen::getInstance()->isVisible(); },
        10000));
    screen = MeasurementSetupScreen::getInstance();
}

class MeasurementSetupWithMeltra : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = std::make_unique<NivraCoreApplication>(g_argc, g_argv);
    }
    void TearDown() override
    {
        poll.stop();
        app.reset();
    }

    // The instrument as it starts on a fresh root, the meter screen's
    // "Change Configuration" pressed.
    void openFromMeter() { ASSERT_NO_FATAL_FAILURE(openMeasurementSetup(rig, *app, window, screen)); }
    // Confirms every message box and keeps its id and text.
    void confirmBoxes()
    {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<InfoView*>(window->getCurrentView());
            if (!box || !box->isVisible() || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            asked.append(box->getMessageId());
            texts.append(box->getText());
            box->form().buttonF4->click();
        });
        poll.start(10);
    }
    // The test process is larger than the GUI; its memory is not the point.
    nivra_test::ScopedEnv memoryLimit{"VANTEL_MEMORY_LIMIT_BYTES", "0"};
    nivra_test::InstrumentRig rig;
    std::unique_ptr<NivraCoreApplication> app;
    FrontPanelManager* window = nullptr;
    MeasurementSetupScreen* screen = nullptr;
    QTimer poll;
    QList<int> asked;
    QStringList texts;
};

// The first thing a new user does: choose a study. Then the ratios, with
// out-of-range entries refused and the keyboard reopened; each accepted
// value returns to the root page and sends one whole configuration.
TEST_F(MeasurementSetupWithMeltra, ChoosesAStudyAndRatiosThatMeltraApplies)
{
    ASSERT_NO_FATAL_FAILURE(openFromMeter());
    EXPECT_EQ(MeasurementSetupScreen::PAGE_ROOT, screen->getPage());
    EXPECT_EQ("Configuration", text("labelTitle"));
    EXPECT_EQ((QStringList{"Configuration\nDiagram", "", "", "Back"}),
              nivra_test::screenSoftKeys<MeasurementSetupScreen>());
    EXPECT_TRUE(QTest::qWaitFor([] { return button("valueButtonStudyType")->hasFocus(); }, 5000));
    // A fresh root has no study: the row says so rather than name one.
    EXPECT_EQ(0, applied().studyType);
    EXPECT_EQ("None", text("valueButtonStudyType"));

    press("valueButtonStudyType");
    EXPECT_EQ(MeasurementSetupScreen::PAGE_STUDY_TYPE, screen->getPage());
    EXPECT_EQ((QStringList{"Cancel", "", "", ""}), nivra_test::screenSoftKeys<MeasurementSetupScreen>());
    acceptRow(screen->studyPage(), kova::STUDY_TYPE_ENERGY);
    EXPECT_EQ(MeasurementSetupScreen::PAGE_ROOT, screen->getPage());
    ASSERT_TRUE(QTest::qWaitFor([] { return applied().studyType == kova::STUDY_TYPE_ENERGY; }, 10000))
        << rig.program(QStringLiteral("meltra")).output().right(6000).constData();
    EXPECT_EQ("Energy Study", text("valueButtonStudyType"));
    EXPECT_TRUE(button("valueButtonNominalVoltage")->isHidden());
    EXPECT_FALSE(button("valueButtonVoltageRatio")->isHidden());

    confirmBoxes();
    enterNumbers([this] { press("valueButtonVoltageRatio"); }, {"10000.5", "0.5", "10000"});
    EXPECT_EQ((QList<int>{nivra_ui::InfoMessageIds::MESSAGE_MEAS_CONFIG_VOLTAGE_RATIO_TOO_HIGH,
                          nivra_ui::InfoMessageIds::MESSAGE_MEAS_CONFIG_VOLTAGE_RATIO_TOO_LOW}),
              asked);
    ASSERT_TRUE(QTest::qWaitFor([] { return applied().voltageScale[0] == 10000.0f; }, 10000));
    QCoreApplication::processEvents();
    const kova::KOVA_DSP_CONFIG ratio = applied();
    for (float scale : ratio.voltageScale)
        EXPECT_EQ(10000.0f, scale);
    EXPECT_EQ("10000:1", text("valueButtonVoltageRatio"));
    EXPECT_TRUE(button("valueButtonVoltageRatio")->hasFocus());

    // 0.0009 is refused with the lower limit; the limit itself is taken.
    asked.clear();
    enterNumbers([this] { press("valueButtonCurrentRatio"); }, {"0.0009", "0.001"});
    EXPECT_EQ((QList<int>{nivra_ui::InfoMessageIds::MESSAGE_MEAS_CONFIG_CURRENT_RATIO_TOO_LOW}), asked);
    ASSERT_TRUE(QTest::qWaitFor([] { return applied().currentScale[0] == 0.001f; }, 10000));
    QCoreApplication::processEvents();
    for (float scale : applied().currentScale)
        EXPECT_EQ(0.001f, scale);
    EXPECT_EQ("0.001:1", text("valueButtonCurrentRatio"));

    // A cancelled keyboard sends nothing.
    enterNumbers([this] { press("valueButtonCurrentRatio"); }, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(0.001f, screen->workingDspConfig().currentScale[0]);

    // "Back" leaves for the meter screen.
    button("buttonF4")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
}

// A load study shows the nominal voltage; a new wiring takes over the
// voltage that the refilled list keeps at its place: 230 V in 3-ɸ Wye
// becomes 400 V in 3-ɸ Delta.
TEST_F(MeasurementSetupWithMeltra, ANewWiringTakesTheCounterpartVoltage)
{
    ASSERT_NO_FATAL_FAILURE(openFromMeter());
    press("valueButtonStudyType");
    acceptRow(screen->studyPage(), kova::STUDY_TYPE_LOAD);
    ASSERT_TRUE(QTest::qWaitFor([] { return applied().studyType == kova::STUDY_TYPE_LOAD; }, 10000))
        << rig.program(QStringLiteral("meltra")).output().right(6000).constData();
    EXPECT_FALSE(button("valueButtonNominalVoltage")->isHidden());
    EXPECT_TRUE(button("valueButtonVoltageRatio")->isHidden());

    press("valueButtonTopology");
    acceptRow(screen->topologyPage(), nivra_ui::POWER_TYPE_WYE);
    press("valueButtonNominalVoltage");
    EXPECT_EQ(MeasurementSetupScreen::PAGE_NOMINAL_VOLTAGE, screen->getPage());
    acceptRow(screen->nominalVoltagePage(), 230.0f);
    ASSERT_TRUE(QTest::qWaitFor([] { return applied().nominalVoltage == 230.0f; }, 10000));
    EXPECT_EQ("230V", text("valueButtonNominalVoltage"));

    press("valueButtonTopology");
    acceptRow(screen->topologyPage(), nivra_ui::POWER_TYPE_DELTA);
    ASSERT_TRUE(QTest::qWaitFor([] { return applied().topology == nivra_ui::POWER_TYPE_DELTA; }, 10000));
    EXPECT_EQ(400.0f, applied().nominalVoltage);
    EXPECT_EQ("400V", text("valueButtonNominalVoltage"));
    EXPECT_EQ("3-ɸ Delta", text("labelMidTitle"));
    EXPECT_TRUE(QTest::qWaitFor([] { return button("valueButtonTopology")->hasFocus(); }, 5000));

    // The custom row offers "Edit Voltage"; Enter on it without a value
    // asks for one, 9.99 is refused with the lower limit and 10 is taken.
    press("valueButtonNominalVoltage");
    auto* list = screen->nominalVoltagePage()->findChild<nivra_ui::SelectionList*>();
    list->setCurrentRow(nivra_ui::MeasurementSetupNominalVoltagePage::CUSTOM_ROW);
    EXPECT_EQ((QStringList{"Cancel", "", "", "Edit\nVoltage"}), nivra_test::screenSoftKeys<MeasurementSetupScreen>());
    list->setCurrentRow(0);
    EXPECT_EQ((QStringList{"Cancel", "", "", ""}), nivra_test::screenSoftKeys<MeasurementSetupScreen>());
    list->setCurrentRow(nivra_ui::MeasurementSetupNominalVoltagePage::CUSTOM_ROW);
    confirmBoxes();
    enterNumbers([list] { QTest::keyClick(list, Qt::Key_Enter); }, {"9.99", "10"});
    EXPECT_EQ((QList<int>{nivra_ui::InfoMessageIds::MESSAGE_MEAS_CONFIG_NOMINAL_VOLTAGE_TOO_LOW}), asked);
    ASSERT_EQ(1, texts.size());
    EXPECT_TRUE(texts[0].contains("10V")) << texts[0].toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return applied().nominalVoltage == 10.0f; }, 10000));
    EXPECT_EQ(MeasurementSetupScreen::PAGE_ROOT, screen->getPage());
}

// A current-loop sensor chosen for AUX 1: meltra gets the instrument
// configuration with the sensor and the DSP its gain and offset.
TEST_F(MeasurementSetupWithMeltra, ACurrentLoopSensorOnAux1ScalesItsInput)
{
    ASSERT_NO_FATAL_FAILURE(openFromMeter());
    EXPECT_EQ("±10 V", text("valueButtonAux1"));
    press("valueButtonAux1");
    EXPECT_EQ(MeasurementSetupScreen::PAGE_AUX_CONFIG, screen->getPage());
    EXPECT_EQ((QStringList{"Cancel", "", "", ""}), nivra_test::screenSoftKeys<MeasurementSetupScreen>());
    // The sensor as the editor leaves it in the working copy.
    screen->auxConfiguration().customSensors[0] = {L"Loop", L"bar", nivra_system::AUX_SENSOR_TYPE_4_20MA,
                                                   250.0f,  0.0f,   100.0f};
    screen->auxPage()->showAuxInput(0);
    acceptRow(screen->auxPage(), nivra_system::AUX_TYPE(0));
    EXPECT_EQ(MeasurementSetupScreen::PAGE_ROOT, screen->getPage());
    ASSERT_TRUE(QTest::qWaitFor([] { return applied().aux1Gain == 25.0f; }, 10000));
    EXPECT_EQ(-25.0f, applied().aux1Offset);
    // AUX 2 keeps its plain input.
    EXPECT_EQ(1.0f, applied().aux2Gain);
    const nivra_system::INSTRUMENT_CONFIG instrument =
        model::BufferTable::snapshot<nivra_ui::InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
    EXPECT_EQ(0, instrument.aux.auxType[0]);
    EXPECT_EQ(nivra_system::AUX_SENSOR_TYPE_4_20MA, instrument.aux.customSensors[0].sensorType);
    ASSERT_TRUE(QTest::qWaitFor([] { return text("valueButtonAux1") == "Loop"; }, 10000));
}

// The editor of a custom sensor, reached with "Edit" on the AUX page:
// refused values name their limit and reopen the keyboard, a range change
// to or from Other converts the two values, and every edit stays in the
// working copy.
TEST_F(MeasurementSetupWithMeltra, EditsACustomSensor)
{
    ASSERT_NO_FATAL_FAILURE(openFromMeter());
    confirmBoxes();
    press("valueButtonAux1");
    EXPECT_EQ((QStringList{"Cancel", "", "", ""}), nivra_test::screenSoftKeys<MeasurementSetupScreen>());
    auto* list = screen->auxPage()->findChild<nivra_ui::SelectionList*>();
    ASSERT_NE(nullptr, list);
    list->setCurrentRow(1); // "Custom1": 0-10V, 0…10
    EXPECT_EQ((QStringList{"Cancel", "", "", "Edit"}), nivra_test::screenSoftKeys<MeasurementSetupScreen>());
    button("buttonF4")->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(MeasurementSetupScreen::PAGE_AUX_EDIT, screen->getPage());
    nivra_ui::MeasurementEditAuxPage* editor = screen->editAuxPage();
    // The AUX page has buttons of the same names.
    const auto inEditor = [editor](const char* name) { return editor->findChild<QPushButton*>(name); };
    EXPECT_EQ("Custom1", inEditor("valueButtonName")->text());
    EXPECT_FALSE(inEditor("valueButtonResistor")->isVisibleTo(screen));
    const nivra_system::AUX_SENSOR& sensor = screen->auxSensor(0);

    const auto chooseRange = [&](nivra_system::AUX_SENSOR_TYPE range) {
        inEditor("valueButtonSensorType")->click();
        ASSERT_EQ(MeasurementSetupScreen::PAGE_AUX_SENSOR_TYPE, screen->getPage());
        acceptRow(screen->sensorTypePage(), range);
        ASSERT_EQ(MeasurementSetupScreen::PAGE_AUX_EDIT, screen->getPage());
    };
    const struct
    {
        const char* what;
        std::function<void()> before;
        void (nivra_ui::MeasurementEditAuxPage::*edit)();
        QStringList values;
        QList<int> messages;
        QStringList arguments;
        const float* field;
        float stored;
    } cases[] = {
        {"minimum equal to the maximum",
         [] {},
         &nivra_ui::MeasurementEditAuxPage::setCustomAuxGain,
         {"10", "20"},
         {21},
         {"10"},
         &sensor.low,
         20.0f},
        {"maximum out of range",
         [] {},
         &nivra_ui::MeasurementEditAuxPage::setCustomAuxOffset,
         {"1000.5", "1000"},
         {19},
         {"1000"},
         &sensor.high,
         1000.0f},
        {"loop resistor",
         [&] { chooseRange(nivra_system::AUX_SENSOR_TYPE_4_20MA); },
         &nivra_ui::MeasurementEditAuxPage::setCustomAuxResistor,
         {"500.5", "-1", "0", "250"},
         {11, 10, 10},
         {"500", "1", "1"},
         &sensor.resistor,
         250.0f},
        {"gain of 0 for Other",
         [&] { chooseRange(nivra_system::AUX_SENSOR_TYPE_OTHER); },
         &nivra_ui::MeasurementEditAuxPage::setCustomAuxGain,
         {"0", "-1000.5", "-1000"},
         {20, 12},
         {"0", "-1000"},
         &sensor.low,
         -1000.0f},
        {"offset of 0 for Other",
         [] {},
         &nivra_ui::MeasurementEditAuxPage::setCustomAuxOffset,
         {"0"},
         {},
         {},
         &sensor.high,
         0.0f},
        {"cancelled entry",
         [] {},
         &nivra_ui::MeasurementEditAuxPage::setCustomAuxOffset,
         {},
         {},
         {},
         &sensor.high,
         0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        asked.clear();
        texts.clear();
        enterNumbers([&] { (editor->*c.edit)(); }, c.values);
        EXPECT_EQ(c.messages, asked);
        ASSERT_EQ(c.arguments.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i)
            EXPECT_TRUE(texts[i].contains(c.arguments[i])) << texts[i].toStdString();
        EXPECT_EQ(c.stored, *c.field);
        EXPECT_EQ(MeasurementSetupScreen::PAGE_AUX_EDIT, screen->getPage());
    }
    EXPECT_EQ("Gain:", editor->findChild<QLabel*>("labelLowValue")->text());
    EXPECT_EQ("-1000 Unit1/V", inEditor("valueButtonLowValue")->text());

    // Ranges and back: the values keep their meaning.
    const struct
    {
        nivra_system::AUX_SENSOR_TYPE from;
        float resistor;
        float minimum;
        float maximum;
        float gain;
        float offset;
    } conversions[] = {
        {nivra_system::AUX_SENSOR_TYPE_0_10V, 50.0f, 0.0f, 10.0f, 1.0f, 0.0f},
        {nivra_system::AUX_SENSOR_TYPE_4_20MA, 50.0f, 0.0f, 100.0f, 125.0f, -25.0f},
        {nivra_system::AUX_SENSOR_TYPE_0_1V, 50.0f, 2.0f, 5.0f, 3.0f, 2.0f},
    };
    for (const auto& c : conversions) {
        SCOPED_TRACE(c.from);
        // Set up as a fresh record, not as a range change the editor saw.
        editor->showSensor(1);
        screen->setCustomAuxSensorInputRange(0, c.from);
        screen->setCustomAuxSensorResistor(0, c.resistor);
        screen->setCustomAuxSensorLowValue(0, c.minimum);
        screen->setCustomAuxSensorHighValue(0, c.maximum);
        editor->showSensor(0);
        chooseRange(nivra_system::AUX_SENSOR_TYPE_OTHER);
        EXPECT_FLOAT_EQ(c.gain, sensor.low);
        EXPECT_FLOAT_EQ(c.offset, sensor.high);
        chooseRange(c.from);
        EXPECT_FLOAT_EQ(c.minimum, sensor.low);
        EXPECT_FLOAT_EQ(c.maximum, sensor.high);
        // Between two of the voltage and loop ranges nothing converts.
        chooseRange(c.from == nivra_system::AUX_SENSOR_TYPE_4_20MA ? nivra_system::AUX_SENSOR_TYPE_0_10V
                                                                   : nivra_system::AUX_SENSOR_TYPE_4_20MA);
        EXPECT_FLOAT_EQ(c.minimum, sensor.low);
        EXPECT_FLOAT_EQ(c.maximum, sensor.high);
    }
    EXPECT_TRUE(inEditor("valueButtonResistor")->isVisibleTo(screen));

    // Another sensor shown after a range change keeps its own values.
    chooseRange(nivra_system::AUX_SENSOR_TYPE_OTHER);
    editor->showSensor(1);
    EXPECT_EQ(0.0f, screen->auxSensor(1).low);
    EXPECT_EQ(10.0f, screen->auxSensor(1).high);

    // Name and unit: 16 and 8 characters, a shorter text leaves no tail.
    editor->showSensor(0);
    QStringList words{"ABCDEFGHIJKLMNOPQ", "kPa-long!"};
    QTimer keys;
    QObject::connect(&keys, &QTimer::timeout, [&] {
        nivra_ui::KeyboardView* keyboard = nivra_ui::KeyboardView::getInstance();
        if (!keyboard || !keyboard->isVisible() || words.isEmpty())
            return;
        keyboard->lineEdit()->setText(words.takeFirst());
        keyboard->done(nivra_ui::BaseView::VIEW_ACCEPTED);
    });
    keys.start(10);
    editor->setCustomAuxName();
    editor->setCustomAuxUnit();
    keys.stop();
    EXPECT_EQ("ABCDEFGHIJKLMNOP", nivra_system::wideFieldText(sensor.name));
    EXPECT_EQ("kPa-long", nivra_system::wideFieldText(sensor.unit));
    screen->setCustomAuxSensorName(0, "Tank");
    EXPECT_EQ(0, sensor.name[5]);
    EXPECT_EQ("Tank", nivra_system::wideFieldText(sensor.name));

    // Nothing left the working copy: the applied record is unchanged.
    const nivra_system::INSTRUMENT_CONFIG instrument =
        model::BufferTable::snapshot<nivra_ui::InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
    EXPECT_EQ("Custom1", nivra_system::wideFieldText(instrument.aux.customSensors[0].name));
    button("buttonF4")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(MeasurementSetupScreen::PAGE_AUX_CONFIG, screen->getPage());
}

// While the buffered session is pending no option can be changed; the
// diagram and "Back" still work, and the options come back with the first
// root-page refresh after the session ended.
TEST_F(MeasurementSetupWithMeltra, APendingSessionDisablesTheOptions)
{
    ASSERT_NO_FATAL_FAILURE(openFromMeter());
    const auto setState = [](int state) {
        thread::LockGuard guard(nivra_ui::LoggingSessionBuffer::getClassLock());
        nivra_ui::LoggingSessionBuffer::getInstance()->getData().getMetaSessionData().state = state;
    };
    setState(session::SESSION_STATE_PENDING);
    screen->showPage(MeasurementSetupScreen::PAGE_ROOT);
    for (const char* option : OPTIONS)
        EXPECT_FALSE(button(option)->isEnabled()) << option;
    button("buttonF1")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(MeasurementSetupScreen::PAGE_CONFIG_DIAGRAM, screen->getPage());
    button("buttonF1")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(MeasurementSetupScreen::PAGE_ROOT, screen->getPage());
    for (const char* option : OPTIONS)
        EXPECT_FALSE(button(option)->isEnabled()) << option;

    setState(session::SESSION_STATE_DONE);
    screen->showPage(MeasurementSetupScreen::PAGE_ROOT);
    for (const char* option : OPTIONS)
        EXPECT_TRUE(button(option)->isEnabled()) << option;
}

// The screen reached while a session records, the way a user reaches it:
// "Start Logging" on the logger's new set-up, then the meter's "Change
// Configuration" (a touch: it takes no key). The options show, locked; the
// screen itself holds the keyboard, so that its diagram, its "Back" and the
// mode keys act.
class MeasurementSetupWhileRecording : public nivra_test::RealMeltraFixture
{
protected:
    MeasurementSetupWhileRecording() : RealMeltraFixture("measurementsetupscreen_test") { }

    void openFromMeter()
    {
        ASSERT_TRUE(pressRemoteKey(Qt::Key_F5));
        ASSERT_TRUE(reachesModeOf(Qt::Key_F5));
        QTest::mouseClick(nivra_test::screenChild<nivra_ui::MeterScreen, QPushButton>("buttonInstrumentConfiguration"),
                          Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return window->getMode() == FrontPanelManager::MODE_MEASUREMENT_SETUP &&
                       MeasurementSetupScreen::getInstance() && MeasurementSetupScreen::getInstance()->isVisible();
            },
            10000));
        // The root page shows a moment after the screen's first opening.
        ASSERT_TRUE(QTest::qWaitFor([] { return button("valueButtonStudyType")->isVisible(); }, 10000));
    }
};

TEST_F(MeasurementSetupWhileRecording, ShowsTheLockedOptionsAndTakesItsKeys)
{
    ASSERT_NO_FATAL_FAILURE(
        nivra_test::openOnRealMeltra(rig, *app, kova::STUDY_TYPE_ENERGY, FrontPanelManager::MODE_METER, Qt::Key_F5));
    window = FrontPanelManager::getInstance();
    ASSERT_TRUE(pressRemoteKey(Qt::Key_F7));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            return window->getMode() == FrontPanelManager::MODE_LOGGER_SETUP_NEW &&
                   nivra_ui::LoggerSetupScreen::getInstance() &&
                   nivra_ui::LoggerSetupScreen::getInstance()->isVisible();
        },
        10000));
    QTest::mouseClick(nivra_test::screenChild<nivra_ui::LoggerSetupScreen, QPushButton>("buttonStartStopLogging"),
                      Qt::LeftButton);
    // The session as meltra has it, not as the GUI expects it at the click:
    // the setup's own session record, sent as the logger setup opened, may
    // still be under way, and its event shows no session for a moment.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            session::LoggingSession active;
            nivra_ui::copyActiveSession(active);
            return active.isPendingOrActive() && !nivra_ui::isSessionChangeUnanswered();
        },
        30000));

    ASSERT_NO_FATAL_FAILURE(openFromMeter());
    MeasurementSetupScreen* screen = MeasurementSetupScreen::getInstance();
    for (const char* option : OPTIONS) {
        if (button(option)->isHidden())
            continue; // the nominal voltage of an energy study
        EXPECT_TRUE(button(option)->isVisible()) << option;
        EXPECT_FALSE(button(option)->isEnabled()) << option;
    }
    EXPECT_EQ(screen, QApplication::focusWidget());
    // For a person to look at: the options greyed, no cursor among them.
    nivra_test::WidgetGrab(screen->grab().toImage()).save(QStringLiteral("measurement-setup-while-recording"));
    ASSERT_TRUE(pressRemoteKey(Qt::Key_F1));
    EXPECT_EQ(MeasurementSetupScreen::PAGE_CONFIG_DIAGRAM, screen->getPage());
    ASSERT_TRUE(pressRemoteKey(Qt::Key_F1));
    EXPECT_EQ(MeasurementSetupScreen::PAGE_ROOT, screen->getPage());
    EXPECT_EQ(screen, QApplication::focusWidget());
    ASSERT_TRUE(pressRemoteKey(Qt::Key_F4));
    EXPECT_TRUE(reachesModeOf(Qt::Key_F5));

    ASSERT_NO_FATAL_FAILURE(openFromMeter());
    ASSERT_TRUE(pressRemoteKey(Qt::Key_F8));
    EXPECT_TRUE(reachesModeOf(Qt::Key_F8));

    // Touched through the remote line, left on its diagram with the meter
    // key, touched again: its keys are still taken.
    ASSERT_TRUE(pressRemoteKey(Qt::Key_F5));
    ASSERT_TRUE(reachesModeOf(Qt::Key_F5));
    nivra_ui::MeterScreen* meter = nivra_ui::MeterScreen::getInstance();
    auto* bigButton = nivra_test::screenChild<nivra_ui::MeterScreen, QPushButton>("buttonInstrumentConfiguration");
    const QPoint onBigButton = bigButton->mapTo(meter, bigButton->rect().center());
    for (int visit = 0; visit < 2; ++visit) {
        ASSERT_TRUE(touchRemotely(onBigButton)) << visit;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_MEASUREMENT_SETUP; }, 10000));
        ASSERT_TRUE(pressRemoteKey(Qt::Key_F1)) << visit;
        EXPECT_EQ(MeasurementSetupScreen::PAGE_CONFIG_DIAGRAM, screen->getPage()) << visit;
        ASSERT_TRUE(pressRemoteKey(Qt::Key_F5)) << visit;
        ASSERT_TRUE(reachesModeOf(Qt::Key_F5)) << visit;
    }
}

// The measurement setup as a user with only the front panel goes through
// it: the cursor moved with Up and Down, pages opened with Enter and left
// with the soft keys.
class MeasurementSetupOnKeys : public nivra_test::RealMeltraFixture
{
protected:
    MeasurementSetupOnKeys() : RealMeltraFixture("measurementsetupscreen_test") { }

    void openFromMeter()
    {
        ASSERT_NO_FATAL_FAILURE(openMeasurementSetup(rig, *app, window, screen));
        ASSERT_TRUE(QTest::qWaitFor([] { return button("valueButtonStudyType")->hasFocus(); }, 5000));
    }
    static QString focused()
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }
    // Down, then Up, until the cursor stands on the row `name`.
    void cursorTo(const QString& name)
    {
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up})
            for (int i = 0; i < 10 && focused() != name; ++i)
                ASSERT_NO_FATAL_FAILURE(pressKey(key));
        ASSERT_EQ(name, focused());
    }
    bool pageIs(int page) const
    {
        return QTest::qWaitFor([this, page] { return screen->getPage() == page; }, 5000);
    }

    MeasurementSetupScreen* screen = nullptr;
};

// Back from every list page and from a keyboard with "Cancel" the cursor
// stands on the row the user came from, so that Up, Down and Enter go on
// where they left off.
TEST_F(MeasurementSetupOnKeys, CancelGivesTheCursorBackToTheRowItCameFrom)
{
    ASSERT_NO_FATAL_FAILURE(openFromMeter());
    // A load study, so that the nominal voltage has its row too.
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Enter));
    ASSERT_TRUE(pageIs(MeasurementSetupScreen::PAGE_STUDY_TYPE));
    auto* studies = screen->studyPage()->findChild<nivra_ui::SelectionList*>();
    for (int i = 0; i < 4 && studies->currentItem()->text() != QLatin1String("Load Study"); ++i)
        ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Down));
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Enter));
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return applied().studyType == kova::STUDY_TYPE_LOAD && button("valueButtonNominalVoltage")->isVisible(); },
        10000));

    const struct
    {
        const char* row;
        int page;
    } rows[] = {
        {"valueButtonStudyType", MeasurementSetupScreen::PAGE_STUDY_TYPE},
        {"valueButtonTopology", MeasurementSetupScreen::PAGE_TOPOLOGY},
        {"valueButtonNominalVoltage", MeasurementSetupScreen::PAGE_NOMINAL_VOLTAGE},
        {"valueButtonCurrentRange", MeasurementSetupScreen::PAGE_CURRENT_RANGE},
        {"valueButtonAux1", MeasurementSetupScreen::PAGE_AUX_CONFIG},
        {"valueButtonAux2", MeasurementSetupScreen::PAGE_AUX_CONFIG},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        ASSERT_NO_FATAL_FAILURE(cursorTo(QString::fromLatin1(row.row)));
        ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Enter));
        ASSERT_TRUE(pageIs(row.page));
        // A move on the list must not decide where the cursor comes back.
        ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Down));
        ASSERT_EQ(QStringLiteral("Cancel"), button("buttonF1")->text());
        ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F1));
        ASSERT_TRUE(pageIs(MeasurementSetupScreen::PAGE_ROOT));
        EXPECT_TRUE(QTest::qWaitFor([&row] { return focused() == QLatin1String(row.row); }, 2000))
            << "the cursor is on \"" << focused().toStdString() << '"';
    }
    // From under the keyboard of a ratio the cursor is back at once.
    ASSERT_NO_FATAL_FAILURE(cursorTo(QStringLiteral("valueButtonCurrentRatio")));
    ASSERT_TRUE(enterAndCancel());
    EXPECT_EQ(QStringLiteral("valueButtonCurrentRatio"), focused());
    nivra_test::WidgetGrab(screen).save(QStringLiteral("measurementsetup-after-cancel"));
}

// Keeps the order and the last record of the configurations the screen
// sends; meltra's own answers (and its watcher's resending of the DSP
// configuration) cannot tell how often the screen asked.
class SentConfigurations : public nivra_test::AcceptingMeltra
{
public:
    bool setDspConfig(const kova::KOVA_DSP_CONFIG& config) override
    {
        sent << "dsp";
        dsp = config;
        return true;
    }
    bool setInstrumentConfig(const nivra_system::INSTRUMENT_CONFIG& config) override
    {
        sent << "instrument";
        instrument = config;
        return true;
    }

    QStringList sent;
    kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
    nivra_system::INSTRUMENT_CONFIG instrument = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
};

// The screen above a recording host: every request it makes is counted.
class MeasurementSetupRequests : public nivra_test::ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        nivra_ui::DspConfigBuffer::createInstance()->setData(kova::DEFAULT_DSP_CONFIG);
        nivra_ui::InstrumentConfigBuffer::createInstance()->setData(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
        nivra_ui::ProbeConfigBuffer::createInstance()->setData(kova::DEFAULT_DSP_PROBE_CONFIG);
        host.meltra = &meltra;
    }
    void TearDown() override
    {
        MeasurementSetupScreen::reset();
        nivra_ui::ProbeConfigBuffer::reset();
        nivra_ui::InstrumentConfigBuffer::reset();
        nivra_ui::DspConfigBuffer::reset();
        ScreenFixture::TearDown();
    }
    // The instrument configuration that meltra has applied, then the
    // screen as the main window opens it.
    void open(const nivra_system::INSTRUMENT_CONFIG& instrument = nivra_system::DEFAULT_INSTRUMENT_CONFIG)
    {
        nivra_ui::InstrumentConfigBuffer::getInstance()->setData(instrument);
        screen = MeasurementSetupScreen::createInstance(host);
        screen->initializeConfiguration();
        screen->showInitialPage();
        screen->show();
    }
    static nivra_system::INSTRUMENT_CONFIG withLoopSensor(float resistor)
    {
        nivra_system::INSTRUMENT_CONFIG config = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
        config.aux.customSensors[0] = {L"Loop", L"bar", nivra_system::AUX_SENSOR_TYPE_4_20MA, resistor, 0.0f, 100.0f};
        return config;
    }
    QList<int> messageIds() const
    {
        QList<int> ids;
        for (const auto& message : host.execMessages)
            ids << message.id;
        return ids;
    }

    nivra_test::RecordingViewHost host;
    SentConfigurations meltra;
    MeasurementSetupScreen* screen = nullptr;
};

// A ratio goes out once, however many refused entries came before it; a
// cancelled entry sends nothing.
TEST_F(MeasurementSetupRequests, ARatioChangeSendsTheDspConfigurationOnce)
{
    open();
    enterNumbers([] { press("valueButtonVoltageRatio"); }, {"0.5", "10000.5", "10000"});
    EXPECT_EQ((QList<int>{nivra_ui::InfoMessageIds::MESSAGE_MEAS_CONFIG_VOLTAGE_RATIO_TOO_LOW,
                          nivra_ui::InfoMessageIds::MESSAGE_MEAS_CONFIG_VOLTAGE_RATIO_TOO_HIGH}),
              messageIds());
    EXPECT_EQ(QStringList{"dsp"}, meltra.sent);
    for (float scale : meltra.dsp.voltageScale)
        EXPECT_EQ(10000.0f, scale);
    EXPECT_EQ(MeasurementSetupScreen::PAGE_ROOT, screen->getPage());

    enterNumbers([] { press("valueButtonCurrentRatio"); }, {});
    EXPECT_EQ(QStringList{"dsp"}, meltra.sent);
    enterNumbers([] { press("valueButtonCurrentRatio"); }, {"0.001"});
    EXPECT_EQ((QStringList{"dsp", "dsp"}), meltra.sent);
    for (float scale : meltra.dsp.currentScale)
        EXPECT_EQ(0.001f, scale);
    // The earlier ratio is still in the record.
    EXPECT_EQ(10000.0f, meltra.dsp.voltageScale[0]);
}

// A sensor accepted on AUX 1 goes to meltra before the DSP scales by it;
// AUX 2 on the same sensor gets the same gain and offset.
TEST_F(MeasurementSetupRequests, AnAcceptedSensorSendsTheInstrumentConfigurationFirst)
{
    nivra_system::INSTRUMENT_CONFIG config = withLoopSensor(250.0f);
    config.aux.auxType[1] = nivra_system::AUX_TYPE(0);
    open(config);
    press("valueButtonAux1");
    ASSERT_EQ(MeasurementSetupScreen::PAGE_AUX_CONFIG, screen->getPage());
    acceptRow(screen->auxPage(), nivra_system::AUX_TYPE(0));
    EXPECT_EQ((QStringList{"instrument", "dsp"}), meltra.sent);
    EXPECT_EQ(0, meltra.instrument.aux.auxType[0]);
    EXPECT_EQ(25.0f, meltra.dsp.aux1Gain);
    EXPECT_EQ(-25.0f, meltra.dsp.aux1Offset);
    EXPECT_EQ(25.0f, meltra.dsp.aux2Gain);
    EXPECT_EQ(-25.0f, meltra.dsp.aux2Offset);
    EXPECT_EQ(MeasurementSetupScreen::PAGE_ROOT, screen->getPage());
}

// A loop sensor stored with a resistor of 0 would give the DSP an infinite
// gain: choosing it is refused with the resistor's lower limit and sends
// nothing, a range change converts nothing, and once the editor gave it a
// resistor it is taken.
TEST_F(MeasurementSetupRequests, ALoopSensorStoredWithoutResistorIsRefusedUntilEdited)
{
    open(withLoopSensor(0.0f));
    press("valueButtonAux1");
    acceptRow(screen->auxPage(), nivra_system::AUX_TYPE(0));
    EXPECT_TRUE(meltra.sent.isEmpty());
    ASSERT_EQ(1, host.execMessages.size());
    EXPECT_EQ(nivra_ui::InfoMessageIds::MESSAGE_INTRUMENT_CONFIG_AUX_RESISTOR_TOO_LOW, host.execMessages[0].id);
    EXPECT_EQ(QStringList{"1"}, host.execMessages[0].arguments);
    EXPECT_EQ(MeasurementSetupScreen::PAGE_AUX_CONFIG, screen->getPage());
    EXPECT_EQ(nivra_system::AUX_TYPE(-3), screen->auxConfiguration().auxType[0]);

    button("buttonF4")->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(MeasurementSetupScreen::PAGE_AUX_EDIT, screen->getPage());
    nivra_ui::MeasurementEditAuxPage* editor = screen->editAuxPage();
    const nivra_system::AUX_SENSOR& sensor = screen->auxSensor(0);
    for (auto range : {nivra_system::AUX_SENSOR_TYPE_OTHER, nivra_system::AUX_SENSOR_TYPE_4_20MA}) {
        editor->findChild<QPushButton*>("valueButtonSensorType")->click();
        acceptRow(screen->sensorTypePage(), range);
        ASSERT_EQ(MeasurementSetupScreen::PAGE_AUX_EDIT, screen->getPage());
        EXPECT_EQ(range, sensor.sensorType);
        EXPECT_EQ(0.0f, sensor.low) << range;
        EXPECT_EQ(100.0f, sensor.high) << range;
    }
    enterNumbers([editor] { editor->setCustomAuxResistor(); }, {"0", "250"});
    EXPECT_EQ(2, host.execMessages.size());
    EXPECT_EQ(250.0f, sensor.resistor);

    button("buttonF4")->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(MeasurementSetupScreen::PAGE_AUX_CONFIG, screen->getPage());
    acceptRow(screen->auxPage(), nivra_system::AUX_TYPE(0));
    EXPECT_EQ((QStringList{"instrument", "dsp"}), meltra.sent);
    EXPECT_EQ(25.0f, meltra.dsp.aux1Gain);
    EXPECT_EQ(-25.0f, meltra.dsp.aux1Offset);
}

// What the DSP gets for a sensor on an AUX input, from the record's range,
// resistor and its two values.
TEST(MeasurementSetupAux, GainAndOffsetOfASensor)
{
    using nivra_system::AUX_SENSOR;
    const struct
    {
        AUX_SENSOR sensor;
        float gain;
        float offset;
    } cases[] = {
        {{L"Loop", L"bar", nivra_system::AUX_SENSOR_TYPE_4_20MA, 250.0f, 0.0f, 100.0f}, 25.0f, -25.0f},
        {{L"Loop", L"bar", nivra_system::AUX_SENSOR_TYPE_4_20MA, 50.0f, 0.0f, 100.0f}, 125.0f, -25.0f},
        {{L"Volts", L"m", nivra_system::AUX_SENSOR_TYPE_0_10V, 50.0f, 0.0f, 100.0f}, 10.0f, 0.0f},
        {{L"Small", L"m", nivra_system::AUX_SENSOR_TYPE_0_1V, 50.0f, 2.0f, 5.0f}, 3.0f, 2.0f},
        {{L"Direct", L"m", nivra_system::AUX_SENSOR_TYPE_OTHER, 50.0f, 7.5f, -1.0f}, 7.5f, -1.0f},
    };
    for (const auto& c : cases) {
        float gain = 0.0f;
        float offset = 0.0f;
        MeasurementSetupScreen::auxGainAndOffset(c.sensor, gain, offset);
        EXPECT_FLOAT_EQ(c.gain, gain) << c.sensor.sensorType << " " << c.sensor.resistor;
        EXPECT_FLOAT_EQ(c.offset, offset) << c.sensor.sensorType << " " << c.sensor.resistor;
    }
    // Without a resistor a loop sensor has no finite gain.
    {
        float gain = 0.0f;
        float offset = 0.0f;
        EXPECT_FALSE(MeasurementSetupScreen::auxGainAndOffset(
            {L"Loop", L"bar", nivra_system::AUX_SENSOR_TYPE_4_20MA, 0.0f, 0.0f, 100.0f}, gain, offset));
    }
    // The plain input and the temperature modules pass the volts through.
    for (int32_t type : {-3, -2, -1}) {
        float gain = 0.0f;
        float offset = 1.0f;
        MeasurementSetupScreen::auxGainAndOffset(
            *nivra_system::getAuxSensor(&nivra_system::DEFAULT_INSTRUMENT_CONFIG.aux, type), gain, offset);
        EXPECT_FLOAT_EQ(1.0f, gain) << type;
        EXPECT_FLOAT_EQ(0.0f, offset) << type;
    }
}

} // namespace
