/*
 * Reads the services table of the source tree once into name lists, all together or split by the
 * second field, and finds in a run's printed output the process ids of a service by such a name.
 */
#include "support/servicetable.h"

#include <QFile>
#include <QRegularExpression>

#include <string>

namespace nivra_test {

namespace {

struct ServiceTable
{
    ServiceTable()
    {
        QFile file(QStringLiteral(NIVRA_SOURCE_DIR "/sim/runit/services"));
        // Without the file every list stays empty; waitUntilAllStarted() fails on that.
        if (!file.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // A blank line gives one empty field and is passed over, as are comments and lines
            // with a name alone.
            if (fields.size() < 2 || fields[0].isEmpty() || fields[0].startsWith('#'))
                continue;
            names.push_back(fields[0].toStdString());
            programs.push_back(fields[1] == "program");
        }
        // Pointers are taken only once names has stopped growing: a push_back that reallocates
        // would leave those into moved strings dangling.
        for (size_t i = 0; i < names.size(); ++i) {
            all.push_back(names[i].c_str());
            (programs[i] ? programNames : standInNames).push_back(names[i].c_str());
        }
    }
    std::vector<std::string> names;
    std::vector<bool> programs;
    std::vector<const char*> all;
    std::vector<const char*> programNames;
    std::vector<const char*> standInNames;
};

} // namespace

const std::vector<const char*>& servicesOf(Group group)
{
    // Read at its first use, from whichever file's static set-up that is.
    static const ServiceTable table;
    switch (group) {
    case Group::Programs:
        return table.programNames;
    case Group::StandIns:
        return table.standInNames;
    case Group::All:
        break;
    }
    return table.all;
}

QList<qint64> startedPids(const QByteArray& output, const QString& name)
{
    QList<qint64> pids;
    const QRegularExpression started(QStringLiteral("run: started %1 \\(pid (\\d+)\\)").arg(name));
    auto match = started.globalMatch(QString::fromUtf8(output));
    while (match.hasNext())
        pids << match.next().captured(1).toLongLong();
    return pids;
}

} // namespace nivra_test
