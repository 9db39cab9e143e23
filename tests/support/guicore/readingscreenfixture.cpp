/*
 * Brings the GUI up against the real meltra and the board simulator, and carries a test from there
 * to a reading screen. openOnRealMeltra() runs the steps in order: simulator, meltra, application,
 * study, start mode, key. Answers arrive through the GUI's buffers, so the waits here poll a
 * buffer or the main window while events are processed.
 */
#include "support/readingscreenfixture.h"

namespace nivra_test {

void takeDspConfiguration(const kova::KOVA_DSP_CONFIG& config)
{
    // Stored before the signal, so that a slot that reads the buffer finds the new configuration.
    nivra_ui::DspConfigBuffer::getInstance()->setData(config);
    emit nivra_ui::DspConfigBuffer::getInstance()->updated(ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED);
}

namespace {

bool loggingSessionInitialized()
{
    // Held over both the lookup and the question, as the buffer may not exist yet.
    thread::LockGuard guard(nivra_ui::LoggingSessionBuffer::getClassLock());
    const nivra_ui::LoggingSessionBuffer* buffer = nivra_ui::LoggingSessionBuffer::getInstance();
    return buffer && buffer->isInitialized();
}

} // namespace

QString startOnRealMeltra(InstrumentRig& rig, nivra_ui::NivraCoreApplication& app)
{
    if (!rig.startSimulator())
        return QStringLiteral("the DSP board simulator did not start\n") +
               QString::fromLocal8Bit(rig.simulator().errors());
    ChildProcess& meltra = rig.program(QStringLiteral("meltra"));
    // The screens' requests are the subject, not the DSP's time-out: on a
    // busy machine the simulator may answer later than the instrument's
    // DSP, and a request whose answer comes late is dropped.
    if (!rig.startMeltra({QStringLiteral("MELTRA_DSP_ANSWER_TIMEOUT_MSEC=5000")}))
        return QStringLiteral("meltra did not start\n") + QString::fromLocal8Bit(meltra.output());
    app.initialize();
    nivra_ui::FrontPanelManager::getInstance()->show();
    const bool live = QTest::qWaitFor(
        [] {
            // Every answer the screens start from is in, so none of them
            // lands later over what a test sets or a screen sends.
            return nivra_ui::DspConfigBuffer::getInstance()->isInitialized() &&
                   nivra_ui::InstrumentConfigBuffer::getInstance()->isInitialized() && loggingSessionInitialized() &&
                   nivra_ui::LiveReadingsBuffer::getInstance()->getData().timestamp.seconds != 0;
        },
        30000);
    if (!live)
        return QStringLiteral("no configuration, session state or live record from meltra\n") +
               QString::fromLocal8Bit(meltra.output());
    return QString();
}

bool chooseStudy(nivra_ui::NivraCoreApplication& app, uint16_t studyType)
{
    // Starts from the configuration the GUI holds, so that only the study differs in what is sent.
    kova::KOVA_DSP_CONFIG config = model::BufferTable::snapshot<nivra_ui::DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
    config.studyType = studyType;
    app.meltraRequests().setDspConfig(config);
    // The buffer is what counts, not the sending; if it already holds this study, the wait ends at
    // once.
    return QTest::qWaitFor(
        [studyType] { return nivra_ui::DspConfigBuffer::getInstance()->getData().studyType == studyType; }, 20000);
}

// A failed ASSERT leaves only this function, so a caller checks HasFatalFailure() before it goes
// on. What the key press brings is not waited for: the caller waits for the screen.
void openOnRealMeltra(InstrumentRig& rig, nivra_ui::NivraCoreApplication& app, uint16_t studyType,
                      nivra_ui::FrontPanelManager::MODE startMode, Qt::Key modeKey)
{
    using nivra_ui::FrontPanelManager;
    const QString failure = startOnRealMeltra(rig, app);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_TRUE(chooseStudy(app, studyType)) << rig.program(QStringLiteral("meltra")).output().right(6000).constData();
    app.installEventFilter(&app);
    FrontPanelManager* window = FrontPanelManager::getInstance();
    window->requestInstrumentMode(startMode);
    ASSERT_TRUE(QTest::qWaitFor([window, startMode] { return window->getMode() == startMode; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([window] { return !window->isKeyInputDisabled(); }, 10000));
    // Without a current view the main window itself takes the key.
    QWidget* target = window->getCurrentView() ? static_cast<QWidget*>(window->getCurrentView()) : window;
    QTest::keyPress(target, modeKey);
    QTest::keyRelease(target, modeKey);
}

} // namespace nivra_test
