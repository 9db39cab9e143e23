#pragma once

// The GUI core in the test process: the application object with its
// buffers, the main window shown on the meter screen, the application's
// event filter installed, a fake backlight and buzzer below a fresh root.

#include "hal/backlightbutton.h"
#include "ipc/defaultresponse.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "session/loggingsession.h"
#include "shared/common.h"
#include "support/temproot.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/nivracoreapplication.h"
#include "views/baseview.h"
#include "views/guibuffers.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace nivra_test {

inline int g_argc = 1;
inline char g_name[] = "vantel_core_test";
inline char* g_argv[] = {g_name, nullptr};

inline const char* const PWM = "/sys/class/pwm/tmpa9xx-pwm:1/";

// Another program sending requests to vantel under one of the four
// identities vantel answers (brisko's remote and PC sides, stovik and its
// copy job); waits for each answer while the GUI's event loop turns.
class VantelRequester
{
public:
    explicit VantelRequester(ipc::IPC_ORIGIN origin) : m_client(true)
    {
        ipc::IPC_ENDPOINT responses = ipc::ENDPOINT_RESPONSES_BRISKO_REMOTE_TO_VANTEL;
        if (origin == ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO)
            responses = ipc::ENDPOINT_RESPONSES_BRISKO_PALDO_TO_VANTEL;
        else if (origin == ipc::IPC_ORIGIN_CLIENT_STOVIK)
            responses = ipc::ENDPOINT_RESPONSES_STOVIK_TO_VANTEL;
        else if (origin == ipc::IPC_ORIGIN_CLIENT_STOVIK_FILE_COPY)
            responses = ipc::ENDPOINT_RESPONSES_STOVIK_FILE_COPY_TO_VANTEL;
        m_client.connectToServer(origin, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_VANTEL).c_str(),
                                 ipc::localEndpoint(responses).c_str(),
                                 ipc::localEndpoint(ipc::ENDPOINT_EVENTS_VANTEL).c_str());
    }

    // The 16-bit status of the answer, -1 when none came.
    template <class Record> int status(ipc::IPC_MSG id, const Record& record)
    {
        ipc::DEFAULT_RESPONSE response{};
        if (!m_client.sendSynchronousRequest(id, record, 20000) || !m_client.getSynchronousResponseData(response))
            return -1;
        return response.status;
    }
    int status(ipc::IPC_MSG id)
    {
        ipc::DEFAULT_RESPONSE response{};
        if (!m_client.sendSynchronousRequest(id, 20000) || !m_client.getSynchronousResponseData(response))
            return -1;
        return response.status;
    }
    ipc::IpcClient& client() { return m_client; }

private:
    ipc::IpcClient m_client;
};

class GuiCore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        root.writeFile(QStringLiteral("/dev/mldalm"), QByteArray());
        for (const char* attribute : {"export", "polarity", "period_ns", "duty_ns", "run"})
            root.writeFile(QString::fromLatin1(PWM) + QLatin1String(attribute), QByteArray());
        // The test process is larger than the GUI; its memory is not the point.
        setenv("VANTEL_MEMORY_LIMIT_BYTES", "0", 1);
        app = std::make_unique<nivra_ui::NivraCoreApplication>(g_argc, g_argv);
        app->initialize();
        window = nivra_ui::FrontPanelManager::getInstance();
        window->show();
        window->updateStatusBar();
        app->installEventFilter(app.get());
        window->requestInstrumentMode(nivra_ui::FrontPanelManager::MODE_METER);
    }
    void TearDown() override { app.reset(); }

    // Waits until the main window takes keys again (200 ms after a release).
    void waitForKeyInput()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isKeyInputDisabled(); }, 5000));
    }
    void tapOnScreen(int key)
    {
        waitForKeyInput();
        QWidget* target = window->getCurrentView();
        QTest::keyPress(target, static_cast<Qt::Key>(key));
        QTest::keyRelease(target, static_cast<Qt::Key>(key));
        QCoreApplication::processEvents();
    }
    bool raised(int id) { return window->isMessageQueued(id) || window->isInfoMessageShown(id); }
    void setSession(bool pending, const QString& name)
    {
        session::LoggingSession& session = nivra_ui::LoggingSessionBuffer::getInstance()->getData();
        session::LoggingSession fresh;
        session.copyFrom(fresh);
        session.setName(name);
        if (pending)
            session.prepareForStart();
    }
    QString screenshotDirectory() const { return root(nivra::Common::SCREENSHOT_DIR); }
    QStringList screenshots() const
    {
        return QDir(screenshotDirectory()).entryList({QStringLiteral("*.png")}, QDir::Files);
    }
    int beeps() const { return root.readFile(QStringLiteral("/dev/mldalm")).count("40016d01 01"); }
    bool backlightOff() const { return nivra_system::BacklightButton::getInstance()->isBacklightOff(); }

    TempRoot root;
    std::unique_ptr<nivra_ui::NivraCoreApplication> app;
    nivra_ui::FrontPanelManager* window = nullptr;
};

} // namespace nivra_test
