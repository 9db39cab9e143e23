#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace brisko {

// Watches one network interface for traffic by polling the kernel's packet
// counters: a poll that finds a counter changed reports activity, a poll
// that cannot read them stops the monitor and reports the error (the
// interface went away; whoever re-adds it enables the monitor again).
// Lives on the event-loop thread of its owner; no locks.
class NetworkActivityMonitor : public QObject
{
    Q_OBJECT

public:
    NetworkActivityMonitor(const QString& interfaceName, int periodMsec);
    ~NetworkActivityMonitor() override;

    // Starts polling, or restarts the period from now; the counts seen
    // before are kept.
    void enable();
    void disable();
    bool isEnabled() const { return m_timer.isActive(); }

    // One poll's reading of the counters: false when a file could not be
    // read. The received count is only looked at while the sent count
    // stays the same.
    bool checkStatistics(bool& changed);
    bool checkFileContent(const QString& path, quint64& count, bool& changed);

signals:
    void networkInterfaceError(const QString& interfaceName);
    void networkInterfaceActive(const QString& interfaceName);

public slots:
    void checkNetworkActivity();

private:
    QTimer m_timer;
    QString m_interfaceName;
    QString m_rxPacketsPath;
    QString m_txPacketsPath;
    quint64 m_rxPackets;
    quint64 m_txPackets;
};

} // namespace brisko
