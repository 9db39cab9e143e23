// The measurement setup screen on the real meltra and the DSP board
// simulator, reached the way a new user reaches it: the meter screen's
// "Change Configuration" on an instrument that has no study yet.
#include "keyboard/numerickeyboard.h"
#include "keyboard/numerickeyboardview.h"
#include "model/buffers/buffertable.h"
#include "page-widgets/measurementsetupauxpage.h"
#include "page-widgets/measurementsetupnominalvoltagepage.h"
#include "page-widgets/measurementsetuppowerpage.h"
#include "page-widgets/measurementsetupstudypage.h"
#include "session/loggingsession.h"
#include "support/instrumentrig.h"
#include "support/readingscreenfixture.h"
#include "thread/lockguard.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/infoview.h"
#include "vantel/measurementsetupscreen.h"
#include "vantel/meterscreen.h"
#include "vantel/nivracoreapplication.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "widgets/selectionlist.h"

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

KOVA_DSP_CONFIG applied()
{
    return model::BufferTable::snapshot<nivra_ui::DspConfigBuffer>(DEFAULT_DSP_CONFIG);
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

class MeasurementSetupWithMeltra : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("VANTEL_MEMORY_LIMIT_BYTES", "0", 1);
        app = std::make_unique<NivraCoreApplication>(g_argc, g_argv);
    }
    void TearDown() override
    {
        poll.stop();
        app.reset();
    }

    // The instrument as it starts on a fresh root, the meter screen's
    // "Change Configuration" pressed.
    void openFromMeter()
    {
        const QString failure = nivra_test::startOnRealMeltra(rig, *app);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        window = FrontPanelManager::getInstance();
        window->start();
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return nivra_ui::MeterScreen::getInstance() && nivra_ui::MeterScreen::getInstance()->isVisible(); },
            10000));
        nivra_test::screenChild<nivra_ui::MeterScreen, QPushButton>("buttonInstrumentConfiguration")->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return MeasurementSetupScreen::getInstance() && MeasurementSetupScreen::getInstance()->isVisible(); },
            10000));
        screen = MeasurementSetupScreen::getInstance();
    }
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

    press("valueButtonStudyType");
    EXPECT_EQ(MeasurementSetupScreen::PAGE_STUDY_TYPE, screen->getPage());
    EXPECT_EQ((QStringList{"Cancel", "", "", ""}), nivra_test::screenSoftKeys<MeasurementSetupScreen>());
    acceptRow(screen->studyPage(), STUDY_TYPE_ENERGY);
    EXPECT_EQ(MeasurementSetupScreen::PAGE_ROOT, screen->getPage());
    ASSERT_TRUE(QTest::qWaitFor([] { return applied().studyType == STUDY_TYPE_ENERGY; }, 10000));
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
    const KOVA_DSP_CONFIG ratio = applied();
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
    acceptRow(screen->studyPage(), STUDY_TYPE_LOAD);
    ASSERT_TRUE(QTest::qWaitFor([] { return applied().studyType == STUDY_TYPE_LOAD; }, 10000));
    EXPECT_FALSE(button("valueButtonNominalVoltage")->isHidden());
    EXPECT_TRUE(button("valueButtonVoltageRatio")->isHidden());

    press("valueButtonTopology");
    acceptRow(screen->topologyPage(), POWER_TYPE_WYE);
    press("valueButtonNominalVoltage");
    EXPECT_EQ(MeasurementSetupScreen::PAGE_NOMINAL_VOLTAGE, screen->getPage());
    acceptRow(screen->nominalVoltagePage(), 230.0f);
    ASSERT_TRUE(QTest::qWaitFor([] { return applied().nominalVoltage == 230.0f; }, 10000));
    EXPECT_EQ("230V", text("valueButtonNominalVoltage"));

    press("valueButtonTopology");
    acceptRow(screen->topologyPage(), POWER_TYPE_DELTA);
    ASSERT_TRUE(QTest::qWaitFor([] { return applied().topology == POWER_TYPE_DELTA; }, 10000));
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

// While the buffered session is pending no option can be changed; the
// diagram and "Back" still work, and the options come back with the first
// root-page refresh after the session ended.
TEST_F(MeasurementSetupWithMeltra, APendingSessionDisablesTheOptions)
{
    ASSERT_NO_FATAL_FAILURE(openFromMeter());
    const char* const options[] = {"valueButtonStudyType",    "valueButtonTopology",     "valueButtonNominalVoltage",
                                   "valueButtonCurrentRange", "valueButtonVoltageRatio", "valueButtonCurrentRatio",
                                   "valueButtonAux1",         "valueButtonAux2"};
    const auto setState = [](int state) {
        thread::LockGuard guard(nivra_ui::LoggingSessionBuffer::getClassLock());
        nivra_ui::LoggingSessionBuffer::getInstance()->getData().getMetaSessionData().state = state;
    };
    setState(session::SESSION_STATE_PENDING);
    screen->showPage(MeasurementSetupScreen::PAGE_ROOT);
    for (const char* option : options)
        EXPECT_FALSE(button(option)->isEnabled()) << option;
    button("buttonF1")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(MeasurementSetupScreen::PAGE_CONFIG_DIAGRAM, screen->getPage());
    button("buttonF1")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(MeasurementSetupScreen::PAGE_ROOT, screen->getPage());
    for (const char* option : options)
        EXPECT_FALSE(button(option)->isEnabled()) << option;

    setState(session::SESSION_STATE_DONE);
    screen->showPage(MeasurementSetupScreen::PAGE_ROOT);
    for (const char* option : options)
        EXPECT_TRUE(button(option)->isEnabled()) << option;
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
