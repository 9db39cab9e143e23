#pragma once

#include "serial/serialdeviceclient.h"
#include "shared/repeatedlog.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

class QElapsedTimer;
class QSocketNotifier;
class QTimer;

namespace serial {

// One tty for the event loop: raw mode, everything that arrives collected in
// a receive buffer and handed to the client, complete writes, and the UART's
// overrun count.
class SerialDevice : public QObject
{
    Q_OBJECT

public:
    // getOverrunCounter() when the line has no interrupt counters (a pty).
    static constexpr int OVERRUN_COUNTER_UNKNOWN = -1;
    // How long one send may wait in all for a full line to take its bytes.
    static constexpr int DEFAULT_WRITE_TIMEOUT_MS = 5000;

    SerialDevice(const QString& portName, int speed, SerialDeviceClient* client, int readSize,
                 bool readUntilEmpty, int largestWrite, QObject* parent = nullptr);
    ~SerialDevice() override;

    void initialize();

    // Writes all of `data`, waiting while the line is full, so that what goes
    // out is never cut short by a busy line. A line that takes nothing for
    // the write time-out has a peer that stopped reading: the send fails, and
    // so do the following ones at once while the line takes none of their
    // bytes, instead of each waiting again. Failures of a kind in a row are
    // logged once and then counted; the count goes out once a send succeeds.
    virtual bool send(QByteArray& data);
    void setWriteTimeout(int milliseconds) { m_writeTimeoutMs = milliseconds; }
    // Once `fd` is readable (the program is asked to stop) a send waits no
    // more for a full line and fails at once; -1 (the default): waits as set.
    void setStopDescriptor(int fd) { m_stopFd = fd; }
    virtual int openPort(QString name);

    // The driver's running count of receive overruns, or
    // OVERRUN_COUNTER_UNKNOWN when it cannot be read.
    int getOverrunCounter();

    // Replaces the receive buffer with `bytes` and delivers it at once.
    void injectData(const QByteArray& bytes);
    void injectIncomingData(const QByteArray& bytes) { injectData(bytes); }

    int descriptor() const { return m_fd; }
    // The bytes received that the client left in the buffer.
    int bufferedBytes() const { return m_receiveBuffer.size(); }
    const QString& portName() const { return m_portName; }

    // The termios speed constant for a rate in bits per second; B0 for a rate
    // outside the table.
    static unsigned int speedConstant(int speed);

signals:
    void eventSerialException();

public slots:
    virtual void readSerialData();
    void handleSerialException();

private:
    void armNotifiers();
    void dropNotifiers();
    void reopenPort();
    void handleLineClosed();
    // Keeps trying to open a line that is not there, for a device that
    // reopens its line itself.
    void waitForLine();
    void retryOpen();
    // Waits until the line takes bytes again; false once the send that
    // started `sending` has used up the write time-out, or on a stop.
    bool waitForRoom(const QElapsedTimer& sending);

    QString m_portName;
    int m_speed;
    SerialDeviceClient* m_client;
    int m_readSize;
    int m_largestWrite;
    int m_writeTimeoutMs;
    int m_stopFd = -1;
    bool m_readUntilEmpty;
    int m_fd;
    QSocketNotifier* m_readNotifier;
    QSocketNotifier* m_exceptionNotifier;
    QTimer* m_reopenTimer;
    QByteArray m_receiveBuffer;
    QMutex m_lock;
    bool m_counterFailing;
    bool m_countersMissing;
    bool m_syncSupported;
    // A send ran out of time and the line has not taken a byte since.
    bool m_stalled;
    // A peer that writes requests and never reads makes every reply fail:
    // one line, then a count, instead of one line per reply.
    shared::RepeatedLog m_sendFailures;
    bool m_sendFailing = false;
};

} // namespace serial
