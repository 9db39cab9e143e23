#pragma once

#include "shared/initsingleton.h"

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

namespace brisko {

class TestExtPort;
typedef shared::InitSingletonT<TestExtPort> BASE_InitSingleton_OF_TestExtPort;

// The extension port while its factory test uses it: open from the first
// command of the test until the test's time-out. Test equipment on the port
// asks a question; once armed, the port answers it.
class TestExtPort : public QObject, public BASE_InitSingleton_OF_TestExtPort
{
    Q_OBJECT
public:
    static constexpr const char* PORT_NAME = "/dev/ttyS0";
    static constexpr const char* QUESTION = "Are you there";
    static constexpr const char* ANSWER = "Yes, I am here";

    TestExtPort();
    ~TestExtPort() override;

    void armReceiver();
    short getCTSfromExtPort();
    void setRTStoExtPort(short state);

    // Whether a requested state raises RTS: only its low 16 bits count, as
    // a signed value, and only a positive one raises the line.
    static bool raisesRts(int state);

public slots:
    void testRxTxExtPort();

private:
    bool isHungUp() const;
    void giveUpReading(const char* reason);

    int m_port;
    QByteArray m_received;
    QSocketNotifier* m_notifier;
};

} // namespace brisko
