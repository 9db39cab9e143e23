// The connection screen in the test process: the application object with
// its buffers and the main window, meltra played by a stand-in that answers
// the connection check from a table and records what the screen sends; and
// once against the real meltra with the DSP board simulator.
#include "ipc/ipcmessage.h"
#include "kova/kovastructures.h"
#include "screens/connection/connectionscreen.h"
#include "session/loggingsession.h"
#include "support/instrumentrig.h"
#include "support/servicestandin.h"
#include "support/temproot.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/infoview.h"
#include "vantel/nivracoreapplication.h"
#include "views/guibuffers.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using nivra_test::ServiceStandIn;
using nivra_ui::ConnectionScreen;
using nivra_ui::FrontPanelManager;
using nivra_ui::InfoView;
using nivra_ui::NivraCoreApplication;

namespace {

int g_argc = 1;
char g_name[] = "connectionscreen_test";
char* g_argv[] = {g_name, nullptr};

const QString YELLOW = QStringLiteral("yellow_selection_key_pressed_42px_x_36px.png");
const QString PLAIN = QStringLiteral("static_keyboard_key_42px_x_36px.png");
const QString BLANK = QStringLiteral("blank_key_42px_x_36px.png");

kova::KOVA_METERS_ENERGY liveRecord(float power)
{
    kova::KOVA_METERS_ENERGY live{};
    live.timestamp.seconds = 1000;
    live.frequency = 50.0f;
    for (int phase = 0; phase < 3; ++phase) {
        live.voltage[phase] = 230.0f;
        live.voltage[3 + phase] = 398.0f;
        live.current[phase] = 20.0f;
        live.activePower[phase] = power;
        live.apparentPower[phase] = std::abs(power);
        live.powerFactor[phase] = 1.0f;
    }
    live.activePower[3] = 3 * power;
    return live;
}

// True when the label shows the picture at `path` wherever the picture is
// opaque.
bool showsPicture(QLabel* label, const QString& path)
{
    const QImage shown = label->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage picture = QImage(path).convertToFormat(QImage::Format_ARGB32);
    if (picture.isNull() || shown.size() != picture.size())
        return false;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) == 255 && shown.pixel(x, y) != picture.pixel(x, y))
                return false;
    return true;
}

// Closes every message box the screen opens and remembers their ids.
class MessageCloser : public QObject
{
public:
    QList<int> shown;
    MessageCloser()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (InfoView* view : FrontPanelManager::getInstance()->findChildren<InfoView*>())
                if (view->isVisible()) {
                    shown << view->getMessageId();
                    view->reject();
                }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

class Connection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.writeFile(QStringLiteral("/dev/mldalm"), QByteArray());
        app = std::make_unique<NivraCoreApplication>(g_argc, g_argv);
        meltra = std::make_unique<ServiceStandIn>(ipc::IPC_ORIGIN_SERVER_MELTRA);
        app->initialize();
        ASSERT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_GET_DEVICE_INFO, 1, 20000));
        window = FrontPanelManager::getInstance();
        window->show();
        window->updateStatusBar();
    }
    void TearDown() override
    {
        meltra.reset();
        app.reset();
    }

    // The configuration as meltra would announce it, then the screen opened
    // as the meter's button does. The main window answers a new study with
    // its own configuration request; `configsSent` counts from after it.
    void open(const kova::KOVA_DSP_CONFIG& config, const kova::KOVA_RES_GET_CONNECTION_VERIFICATION& check)
    {
        meltra->answer(ipc::IPC_MSG_GET_CONNECTION_VERIFICATION, check);
        setConfig(config);
        window->requestInstrumentMode(FrontPanelManager::MODE_CONNECTION_VERIFICATION);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                screen = ConnectionScreen::getInstance();
                return screen && screen->isVisible();
            },
            5000));
        flush();
        configsSent = meltra->requestCount(ipc::IPC_MSG_SET_DSP_CONFIG);
    }
    // Requests of one socket arrive in order: once a marker request has
    // arrived, so has everything posted before it. The marker's argument is
    // one no screen sends, so that a check asked by a late live record does
    // not pass for it.
    void flush()
    {
        static const char MARKER[4] = {'\x7f', 'm', 'r', 'k'};
        const QByteArray marker(MARKER, sizeof(MARKER));
        const int markers = markerCount(marker);
        app->meltraRequests().requestConnectionVerification(MARKER);
        ASSERT_TRUE(QTest::qWaitFor([&] { return markerCount(marker) > markers; }, 20000));
    }
    int markerCount(const QByteArray& marker) const
    {
        int count = 0;
        for (const ipc::IpcMessage& request : meltra->requests())
            count += request.getId() == ipc::IPC_MSG_GET_CONNECTION_VERIFICATION && request.getPayload() == marker;
        return count;
    }
    int newConfigs()
    {
        flush();
        return meltra->requestCount(ipc::IPC_MSG_SET_DSP_CONFIG) - configsSent;
    }
    void setConfig(const kova::KOVA_DSP_CONFIG& config)
    {
        nivra_ui::DspConfigBuffer* buffer = nivra_ui::DspConfigBuffer::getInstance();
        buffer->setData(config);
        emit buffer->updated(ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED);
    }
    // Live records until the screen has evaluated an answer to a request
    // that a live record made. The records still on their way are taken in
    // before it returns: each would ask a check of its own later on.
    void liveUntilAnswered(float power = 1000.0f)
    {
        int received = 0;
        int answers = 0;
        QMetaObject::Connection liveWatch = QObject::connect(
            nivra_ui::LiveReadingsBuffer::getInstance(), &nivra_ui::LiveReadingsBuffer::updated, [&] { ++received; });
        QMetaObject::Connection answerWatch = QObject::connect(nivra_ui::ConnectionVerificationBuffer::getInstance(),
                                                               &nivra_ui::ConnectionVerificationBuffer::updated,
                                                               [&] { answers += received > 0 ? 1 : 0; });
        const kova::KOVA_METERS_ENERGY live = liveRecord(power);
        int published = 0;
        QElapsedTimer timer;
        timer.start();
        while (answers == 0 && timer.elapsed() < 20000) {
            published += meltra->publish(ipc::IPC_MSG_EVENT_LIVE_DATA, live) ? 1 : 0;
            (void)QTest::qWaitFor([&] { return answers > 0; }, 100);
        }
        EXPECT_GT(answers, 0);
        // Not asserted: a record published before the subscription was
        // complete never arrives.
        (void)QTest::qWaitFor([&] { return received >= published; }, 2000);
        QCoreApplication::processEvents();
        QObject::disconnect(liveWatch);
        QObject::disconnect(answerWatch);
    }
    QPushButton* key(const char* name) const { return screen->formWidget<QPushButton>(QLatin1String(name)); }
    QLabel* label(const char* name) const { return screen->formWidget<QLabel>(QLatin1String(name)); }
    QString softKey(int number) const
    {
        return screen->formWidget<QPushButton>(QStringLiteral("buttonF%1").arg(number))->text();
    }
    void press(const char* name)
    {
        key(name)->click();
        QCoreApplication::processEvents();
    }
    std::vector<int> mapping(const uint16_t* values) const { return {values[0], values[1], values[2]}; }
    bool styled(const char* name, const QString& image) const
    {
        return key(name)->styleSheet().startsWith(
            QStringLiteral("QPushButton{background-image: url(:/images/keyboard-buttons/%1)}").arg(image));
    }

    // The test process is larger than the GUI; its memory is not the point.
    nivra_test::ScopedEnv memoryLimit{"VANTEL_MEMORY_LIMIT_BYTES", "0"};
    nivra_test::TempRoot root;
    std::unique_ptr<NivraCoreApplication> app;
    std::unique_ptr<ServiceStandIn> meltra;
    FrontPanelManager* window = nullptr;
    ConnectionScreen* screen = nullptr;
    int configsSent = 0;
};

kova::KOVA_DSP_CONFIG studyConfig(int study, int topology = 1)
{
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    config.studyType = static_cast<uint16_t>(study);
    config.topology = static_cast<uint16_t>(topology);
    for (uint16_t& inverted : config.currentPolarity)
        inverted = 0;
    return config;
}

kova::KOVA_RES_GET_CONNECTION_VERIFICATION answer(int voltageStatus, int currentStatus, int polarityStatus)
{
    kova::KOVA_RES_GET_CONNECTION_VERIFICATION check = {1, 1, 1, {0, 1, 2}, 1, {0, 1, 2}, 1, {0, 0, 0}};
    check.voltageMappingStatus = static_cast<uint16_t>(voltageStatus);
    check.currentMappingStatus = static_cast<uint16_t>(currentStatus);
    check.polarityStatus = static_cast<uint16_t>(polarityStatus);
    return check;
}

TEST_F(Connection, SoftKeysFollowTheStudyAndTheLastAnswer)
{
    const struct
    {
        int study;
        int voltage, current, polarity;
        const char* f2;
        const char* f3;
    } cases[] = {
        {2, 1, 2, 1, "Auto\nCorrect", ""},
        {2, 2, 1, 1, "", ""},
        {1, 2, 1, 1, "Auto\nCorrect", "Generator\nMode"},
        {1, 1, 1, 2, "Auto\nCorrect", "Generator\nMode"},
        {1, 1, 1, 1, "", "Generator\nMode"},
    };
    int warnings = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "study " << c.study << " statuses " << c.voltage << c.current << c.polarity);
        open(studyConfig(c.study), answer(c.voltage, c.current, c.polarity));
        liveUntilAnswered();
        // Any warning shows the exclamation picture, not a result's cross.
        if (label("labelExclamationIcon")->isVisible()) {
            ++warnings;
            EXPECT_TRUE(showsPicture(label("labelExclamationIcon"),
                                     QStringLiteral(":/images/verification/exclamation-icon.png")));
            EXPECT_FALSE(showsPicture(label("labelExclamationIcon"),
                                      QStringLiteral(":/images/verification/verification-result-error.png")));
        }
        EXPECT_EQ(ConnectionScreen::PAGE_VERIFICATION, screen->currentPage());
        EXPECT_EQ(QStringLiteral("Meter"), label("labelTitle")->text());
        EXPECT_EQ(QStringLiteral("Correct\nDigitally"), softKey(1));
        EXPECT_EQ(QString::fromLatin1(c.f2), softKey(2));
        EXPECT_EQ(QString::fromLatin1(c.f3), softKey(3));
        EXPECT_EQ(QStringLiteral("Back"), softKey(4));
        // The verdict is drawn: a result icon and the values of the record.
        EXPECT_TRUE(label("labelResult1")->styleSheet().startsWith(QStringLiteral("min-width: 32px;  image:")));
        // A load study measures no voltages: their row stays hidden.
        EXPECT_EQ(c.study == 1, !label("labelValueA1")->isHidden());
        if (c.study == 1) {
            EXPECT_EQ(QStringLiteral("230.0"), label("labelValueA1")->text());
        }
    }
    EXPECT_GT(warnings, 0);
}

TEST_F(Connection, CorrectionKeysSwapInputsAndResetSendsNothing)
{
    open(studyConfig(1), answer(1, 1, 1));
    press("buttonF1");
    ASSERT_EQ(ConnectionScreen::PAGE_CORRECTION, screen->currentPage());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), mapping(screen->voltageMapping()));

    press("buttonV12");
    EXPECT_EQ((std::vector<int>{2, 1, 3}), mapping(screen->voltageMapping()));
    EXPECT_TRUE(styled("buttonV12", YELLOW));
    EXPECT_TRUE(styled("buttonV21", YELLOW));
    EXPECT_TRUE(styled("buttonV11", PLAIN));
    EXPECT_TRUE(styled("buttonV22", PLAIN));
    press("buttonV12");
    EXPECT_EQ((std::vector<int>{2, 1, 3}), mapping(screen->voltageMapping()));
    press("buttonInvert2");
    press("buttonInvert2");
    EXPECT_EQ(0, screen->inversion()[1]);

    // Strings no key of the form has change nothing.
    for (const char* stray : {"V14", "V02", "I4", "X12", "Invert4", "Invert", "Invert12", ""})
        screen->correctionButtonClicked(QString::fromLatin1(stray));
    EXPECT_EQ((std::vector<int>{2, 1, 3}), mapping(screen->voltageMapping()));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), mapping(screen->currentMapping()));
    EXPECT_EQ(0, screen->inversion()[0] + screen->inversion()[1] + screen->inversion()[2]);

    // A configuration with no phase on input 2.
    kova::KOVA_DSP_CONFIG config = studyConfig(1);
    config.voltageMapping[0] = 0;
    config.voltageMapping[1] = 0;
    config.voltageMapping[2] = 2;
    setConfig(config);
    EXPECT_EQ((std::vector<int>{1, 1, 3}), mapping(screen->voltageMapping()));
    press("buttonV12");
    EXPECT_EQ((std::vector<int>{1, 1, 3}), mapping(screen->voltageMapping()));
    press("buttonF2");
    EXPECT_EQ((std::vector<int>{1, 2, 3}), mapping(screen->voltageMapping()));
    press("buttonF1");
    EXPECT_EQ(ConnectionScreen::PAGE_VERIFICATION, screen->currentPage());
    EXPECT_EQ(0, newConfigs());
    // Opening again shows the buffered configuration, not the reset.
    press("buttonF1");
    EXPECT_EQ((std::vector<int>{1, 1, 3}), mapping(screen->voltageMapping()));
}

TEST_F(Connection, EnterAppliesTheEditOnlyOnTheCorrectionPage)
{
    kova::KOVA_DSP_CONFIG config = studyConfig(1);
    config.reserved104 = 0x5a5a5a5a;
    open(config, answer(1, 1, 1));
    liveUntilAnswered();
    QTest::keyClick(screen, Qt::Key_Enter);
    QCoreApplication::processEvents();
    EXPECT_EQ(0, newConfigs());

    press("buttonF1");
    press("buttonV12");
    press("buttonI33"); // already there
    press("buttonI13");
    press("buttonInvert3");
    QTest::keyClick(screen, Qt::Key_Enter);
    ASSERT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_SET_DSP_CONFIG, configsSent + 1, 20000));
    // The check request follows the configuration, with the direction.
    // Other requests (the buffers' own start-up requests on a slow machine,
    // a check asked by a live event just before) may come in between.
    const QList<ipc::IpcMessage>& requests = meltra->requests();
    auto checkAfterSet = [&] {
        int set = requests.size() - 1;
        while (set >= 0 && requests.at(set).getId() != ipc::IPC_MSG_SET_DSP_CONFIG)
            --set;
        for (int check = set + 1; set >= 0 && check < requests.size(); ++check)
            if (requests.at(check).getId() == ipc::IPC_MSG_GET_CONNECTION_VERIFICATION)
                return check;
        return -1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return checkAfterSet() >= 0; }, 20000))
        << "no check request after the configuration";
    EXPECT_EQ(ConnectionScreen::PAGE_VERIFICATION, screen->currentPage());

    kova::KOVA_DSP_CONFIG sent{};
    ASSERT_TRUE(meltra->lastRequest(ipc::IPC_MSG_SET_DSP_CONFIG).readRecord(sent));
    const auto* before = reinterpret_cast<const uint8_t*>(&config);
    const auto* after = reinterpret_cast<const uint8_t*>(&sent);
    for (size_t byte = 0; byte < sizeof(config); ++byte) {
        if ((byte < 20 || byte > 31) && (byte < 92 || byte > 97)) {
            EXPECT_EQ(before[byte], after[byte]) << "byte " << byte;
        }
    }
    EXPECT_EQ((std::vector<int>{1, 0, 2}), mapping(sent.voltageMapping));
    EXPECT_EQ((std::vector<int>{2, 1, 0}), mapping(sent.probeIndex));
    EXPECT_EQ((std::vector<int>{0, 0, 1}), mapping(sent.currentPolarity));
    EXPECT_EQ(QByteArray(4, '\0'), requests.at(checkAfterSet()).getPayload());
}

TEST_F(Connection, EveryLiveEventOnTheVerificationPageAsksOnce)
{
    open(studyConfig(1), answer(1, 1, 1));
    liveUntilAnswered();
    int events = 0;
    QObject::connect(nivra_ui::LiveReadingsBuffer::getInstance(), &nivra_ui::LiveReadingsBuffer::updated,
                     [&] { ++events; });
    const kova::KOVA_METERS_ENERGY live = liveRecord(1000.0f);
    auto publishAndWait = [&](int count) {
        const int target = events + count;
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(meltra->publish(ipc::IPC_MSG_EVENT_LIVE_DATA, live));
        ASSERT_TRUE(QTest::qWaitFor([&] { return events >= target; }, 20000));
    };
    int checks = meltra->requestCount(ipc::IPC_MSG_GET_CONNECTION_VERIFICATION);
    publishAndWait(3);
    ASSERT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_GET_CONNECTION_VERIFICATION, checks + 3, 20000));
    checks += 3;

    press("buttonF1");
    publishAndWait(3);
    press("buttonF1"); // Cancel
    // One more on page 0: the requests of one socket arrive in order, so
    // any request of page 1 would have come before it.
    publishAndWait(1);
    ASSERT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_GET_CONNECTION_VERIFICATION, checks + 1, 20000));
    EXPECT_EQ(checks + 1, meltra->requestCount(ipc::IPC_MSG_GET_CONNECTION_VERIFICATION));
}

TEST_F(Connection, APendingSessionRefusesEditsWithTheMessage)
{
    open(studyConfig(2), answer(1, 2, 1));
    liveUntilAnswered();
    ASSERT_EQ(QStringLiteral("Auto\nCorrect"), softKey(2));
    session::LoggingSession& session = nivra_ui::LoggingSessionBuffer::getInstance()->getData();
    session.setName(QStringLiteral("Site.001"));
    session.prepareForStart();
    ASSERT_TRUE(session.isPendingOrActive());

    MessageCloser closer;
    press("buttonF2"); // Auto Correct
    ASSERT_TRUE(QTest::qWaitFor([&] { return closer.shown.size() == 1; }, 5000));
    press("buttonF1");
    press("buttonV12");
    ASSERT_TRUE(QTest::qWaitFor([&] { return closer.shown.size() == 2; }, 5000));
    press("buttonF2"); // Reset
    ASSERT_TRUE(QTest::qWaitFor([&] { return closer.shown.size() == 3; }, 5000));
    for (int id : closer.shown)
        EXPECT_EQ(InfoView::MESSAGE_ACTION_NOT_ALLOWED_DURING_ACTIVE_LOGGING_SESSION, id);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), mapping(screen->voltageMapping()));
    EXPECT_EQ(0, newConfigs());
    // Enter is not refused: it sends what the page shows.
    QTest::keyClick(screen, Qt::Key_Enter);
    EXPECT_EQ(1, newConfigs());
    EXPECT_EQ(3, closer.shown.size());
    EXPECT_EQ(ConnectionScreen::PAGE_VERIFICATION, screen->currentPage());
}

TEST_F(Connection, AutoCorrectCopiesEveryApplicableProposal)
{
    kova::KOVA_RES_GET_CONNECTION_VERIFICATION check = answer(2, 2, 1);
    check.voltageMapping[0] = 1;
    check.voltageMapping[1] = 0;
    check.currentMapping[0] = 2;
    check.currentMapping[2] = 0;
    check.currentPolarity[1] = 1; // status 1: not copied
    // A load study still copies the voltage proposal.
    open(studyConfig(2), check);
    liveUntilAnswered();
    press("buttonF2");
    ASSERT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_SET_DSP_CONFIG, configsSent + 1, 20000));
    kova::KOVA_DSP_CONFIG sent{};
    ASSERT_TRUE(meltra->lastRequest(ipc::IPC_MSG_SET_DSP_CONFIG).readRecord(sent));
    EXPECT_EQ((std::vector<int>{1, 0, 2}), mapping(sent.voltageMapping));
    EXPECT_EQ((std::vector<int>{2, 1, 0}), mapping(sent.probeIndex));
    EXPECT_EQ((std::vector<int>{0, 0, 0}), mapping(sent.currentPolarity));
    EXPECT_EQ(ConnectionScreen::PAGE_VERIFICATION, screen->currentPage());
}

TEST_F(Connection, DirectionAndTopologyChooseColoursAndKeys)
{
    open(studyConfig(1), answer(1, 1, 1));
    press("buttonF3");
    EXPECT_EQ(ConnectionScreen::FLOW_GENERATOR, screen->currentFlowDirection());
    EXPECT_EQ(QStringLiteral("Load\nMode"), softKey(3));
    liveUntilAnswered(1000.0f);
    EXPECT_EQ(QStringLiteral("QLabel {color : red}"), label("labelValueA3")->styleSheet());
    EXPECT_EQ(QStringLiteral("font-weight: bold"), label("labelLegend2Text")->styleSheet());
    EXPECT_EQ(QByteArray::fromHex("01000000"),
              meltra->lastRequest(ipc::IPC_MSG_GET_CONNECTION_VERIFICATION).getPayload());

    // Delta in an energy study: all three powers shown, dimmed.
    press("buttonF3");
    setConfig(studyConfig(1, 2));
    liveUntilAnswered(1000.0f);
    for (const char* name : {"labelValueA3", "labelValueB3", "labelValueC3"}) {
        EXPECT_FALSE(label(name)->isHidden()) << name;
        EXPECT_EQ(QStringLiteral("QLabel {color: gray}"), label(name)->styleSheet()) << name;
    }
    liveUntilAnswered(-1000.0f);
    EXPECT_EQ(QStringLiteral("QLabel {color : rgb(255,140,140)}"), label("labelValueB3")->styleSheet());

    // Two elements: phase B's current keys are blank and dead.
    setConfig(studyConfig(1, 9));
    press("buttonF1");
    for (const char* name : {"buttonInvert2", "buttonI21", "buttonI22", "buttonI23"}) {
        EXPECT_TRUE(styled(name, BLANK)) << name;
        EXPECT_FALSE(key(name)->isEnabled()) << name;
        EXPECT_TRUE(key(name)->text().isEmpty()) << name;
    }
}

// The real meltra with the DSP board simulator: opened from the meter mode,
// the screen shows the simulator's verdict and Back returns.
TEST(ConnectionWithSimulator, OpensOnPageZeroAndShowsTheSimulatorsVerdict)
{
    nivra_test::InstrumentRig rig;
    ASSERT_TRUE(rig.hasDeviceTree());
    ASSERT_TRUE(rig.startSimulator());
    ASSERT_TRUE(rig.startMeltra());
    const nivra_test::ScopedEnv memoryLimit("VANTEL_MEMORY_LIMIT_BYTES", "0");
    NivraCoreApplication app(g_argc, g_argv);
    app.initialize();
    FrontPanelManager* window = FrontPanelManager::getInstance();
    window->show();
    window->requestInstrumentMode(FrontPanelManager::MODE_METER);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_METER; }, 20000));
    window->requestInstrumentMode(FrontPanelManager::MODE_CONNECTION_VERIFICATION);
    ConnectionScreen* screen = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            screen = ConnectionScreen::getInstance();
            return screen && screen->isVisible();
        },
        20000));
    EXPECT_EQ(ConnectionScreen::PAGE_VERIFICATION, screen->currentPage());
    // The simulator wires every phase as configured: the verdict icons come
    // with its first answers.
    QLabel* voltage = screen->formWidget<QLabel>(QStringLiteral("labelResult1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !voltage->styleSheet().isEmpty(); }, 30000));
    EXPECT_TRUE(voltage->styleSheet().contains(QStringLiteral("verification-result-")));
    EXPECT_EQ(QStringLiteral("Back"), screen->formWidget<QPushButton>(QStringLiteral("buttonF4"))->text());
    EXPECT_NE(QStringLiteral("0"), screen->formWidget<QLabel>(QStringLiteral("labelValueA1"))->text());
    screen->formWidget<QPushButton>(QStringLiteral("buttonF4"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getMode() == FrontPanelManager::MODE_METER; }, 20000));
}

} // namespace
