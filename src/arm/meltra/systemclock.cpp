/*
 * Sets and reads the time with settimeofday and gettimeofday, or off-device logs each requested
 * setting as a line of text instead. setTime() appends to the same file that recordedSettings()
 * splits into lines, so both depend on one record per line.
 */
#include "meltra/systemclock.h"

#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace meltra {

namespace { }

const char* const SystemClock::RECORD_FILE = "/var/lib/nivra-sim/clock-set";

bool SystemClock::setTime(const timeval& time)
{
    if (!nivra::isOffDevice())
        return ::settimeofday(&time, nullptr) == 0;

    const QDateTime when =
        QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_usec / 1000, Qt::UTC);
    const QString line = QStringLiteral("%1 %2 %3\n")
                             .arg(qint64(time.tv_sec))
                             .arg(qint64(time.tv_usec))
                             .arg(when.toString(Qt::ISODateWithMs));
    const QString path = nivra::sysPath(QString::fromLatin1(RECORD_FILE));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile record(path);
    // Latin-1 has one byte per character, so the bytes written can be compared with line.size().
    // The flush is part of the test because a write error may show only when the buffer goes out.
    if (!record.open(QIODevice::WriteOnly | QIODevice::Append)
        || record.write(line.toLatin1()) != line.size() || !record.flush()) {
        NLOG_WARN(nivra::loggers::SYSTEM_CLOCK, "Off-device clock setting could not be recorded in " << path);
        return false;
    }
    NLOG_INFO(nivra::loggers::SYSTEM_CLOCK,
              "Off-device: the host clock is left alone; system time " << line.trimmed() << " recorded in " << path);
    return true;
}

bool SystemClock::getTime(timeval& time)
{
    return ::gettimeofday(&time, nullptr) == 0;
}

QStringList SystemClock::recordedSettings()
{
    QFile record(nivra::sysPath(QString::fromLatin1(RECORD_FILE)));
    if (!record.open(QIODevice::ReadOnly))
        return QStringList();
    // Each record ends in a line feed, so without the skip the list would end with an empty entry.
    return QString::fromLatin1(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace meltra
