/*
 * Polls an interface's sent and received packet counters on a timer and signals activity or an
 * error. Each tick runs checkNetworkActivity, which lets checkStatistics compare the files with
 * the counts stored by earlier polls. Those counts start at 0, so a first poll that reads a
 * nonzero counter already reports activity.
 */
#include "brisko/networkactivitymonitor.h"

#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <QFile>
#include <QTextStream>

namespace brisko {

namespace {

QString statisticsPath(const QString& interfaceName, QChar direction)
{
    // The direction letter completes the file name: 'r' gives rx_packets and 't' gives tx_packets.
    return QStringLiteral("/sys/class/net/%1/statistics/%2x_packets").arg(interfaceName).arg(direction);
}

} // namespace

NetworkActivityMonitor::NetworkActivityMonitor(const QString& interfaceName, int periodMsec)
    : QObject(nullptr)
    , m_interfaceName(interfaceName)
    , m_rxPacketsPath(statisticsPath(interfaceName, QLatin1Char('r')))
    , m_txPacketsPath(statisticsPath(interfaceName, QLatin1Char('t')))
    , m_rxPackets(0)
    , m_txPackets(0)
{
    m_timer.setSingleShot(false);
    m_timer.setInterval(periodMsec);
    connect(&m_timer, &QTimer::timeout, this, &NetworkActivityMonitor::checkNetworkActivity);
}

NetworkActivityMonitor::~NetworkActivityMonitor() = default;

void NetworkActivityMonitor::enable()
{
    m_timer.start();
    NLOG_INFO(nivra::loggers::NETWORK_ACTIVITY_MONITOR, "Started monitoring network interface " << m_interfaceName);
}

void NetworkActivityMonitor::disable()
{
    m_timer.stop();
    NLOG_INFO(nivra::loggers::NETWORK_ACTIVITY_MONITOR, "Stopped monitoring network interface " << m_interfaceName);
}

void NetworkActivityMonitor::checkNetworkActivity()
{
    bool changed = false;
    if (!checkStatistics(changed)) {
        // Stopping comes before the signal, so a directly connected slot that calls enable() is
        // not undone afterwards.
        disable();
        emit networkInterfaceError(m_interfaceName);
    } else if (changed) {
        emit networkInterfaceActive(m_interfaceName);
    }
}

bool NetworkActivityMonitor::checkStatistics(bool& changed)
{
    // Sent packets first: a sending interface is active without a look at
    // what it received, so that count is left for a later poll.
    const struct
    {
        const QString& path;
        // A reference, so checkFileContent updates the member itself even though the array is
        // const.
        quint64& count;
    } counters[] = {{m_txPacketsPath, m_txPackets}, {m_rxPacketsPath, m_rxPackets}};
    for (const auto& counter : counters) {
        // The caller must pass changed as false, or no file is read. With 10 sent and 20 received
        // stored, reading 12 sent ends the loop and keeps the 20; if sent stays 12 next time, the
        // received file is compared with that 20.
        if (changed)
            break;
        if (!checkFileContent(counter.path, counter.count, changed))
            return false;
    }
    return true;
}

bool NetworkActivityMonitor::checkFileContent(const QString& path, quint64& count, bool& changed)
{
    QFile file(nivra::sysPath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        NLOG_WARN(nivra::loggers::NETWORK_ACTIVITY_MONITOR, "Failed to open " << file.fileName());
        return false;
    }
    QTextStream in(&file);
    quint64 value = 0;
    in >> value;
    // An empty file or text that is not a number fails here, before count and changed are touched.
    if (in.status() != QTextStream::Ok) {
        NLOG_ERROR(nivra::loggers::NETWORK_ACTIVITY_MONITOR, "Failed to read data from " << file.fileName());
        return false;
    }
    // Any difference is activity: a counter that went back means the
    // interface was made anew and has been used since.
    changed = value != count;
    count = value;
    return true;
}

} // namespace brisko
