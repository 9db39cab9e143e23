#pragma once

#include "shared/initsingleton.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

namespace brisko {

class TestBase;
class TestExtPort;
typedef shared::InitSingletonT<TestBase> BASE_InitSingleton_OF_TestBase;

// The factory-test side of the remote command set: runs command lines for
// the tools on the PC, either at once with their output or after a delay
// (so that a reply can leave before the instrument goes down).
class TestBase : public QObject, public BASE_InitSingleton_OF_TestBase
{
    Q_OBJECT
public:
    // How long a synchronous run may take before it counts as failed.
    static constexpr int SYSCALL_TIMEOUT_MS = 5000;
    // After SIGTERM: this many waits of TERMINATE_WAIT_MS before giving up.
    static constexpr int TERMINATE_WAITS = 10;
    static constexpr int TERMINATE_WAIT_MS = 200;

    explicit TestBase(QObject* parent = nullptr);
    ~TestBase() override;

    void executeSysCallCommand(QString command, QString& result);
    void scheduleCommand(const QString& command, int delayMs);

    // The key test: the GUI and the power service stop while the front
    // panel's keys are read here.
    bool isKeyTestRunning() const { return m_keyTestRunning; }
    short startKeyTest();
    short stopKeyTest();
    int getKeyStatus();

    // The extension-port test; each call keeps the port open for another
    // time-out.
    void startExtPortRxTxTest();
    short getExtPortCTS();
    void setExtPortRTS(short state);

    // How long a test lasts after its last command (60000 and 5000 ms);
    // process-wide, for tests.
    static void setKeyTestTimeoutMs(int ms);
    static void setExtPortTimeoutMs(int ms);

    // The service supervisor's command line run with `arguments`, waited for.
    static void runSupervisor(const QStringList& arguments);

public slots:
    void processTestKeyTimeout();
    void processCommandTimeout();
    void processExtPortTimeout();

private:
    TestExtPort* extPort();

    QTimer* m_testKeyTimer;
    QTimer* m_commandTimer;
    QTimer* m_extPortTimer;
    // The last synchronous run's command line.
    QString m_command;
    // Only scheduleCommand writes this: a synchronous run in between must
    // not change what the delayed step runs.
    QString m_scheduledCommand;
    bool m_keyTestRunning;
};

} // namespace brisko
