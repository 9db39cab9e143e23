#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace nivra_test {

// The run's services, programs and stand-ins, as the table that the run,
// its stages and its benchmark read gives them, in its order.
enum class Group { Programs, StandIns, All };
const std::vector<const char*>& servicesOf(Group group);

inline const std::vector<const char*>& SERVICES = servicesOf(Group::All);
inline const std::vector<const char*>& PROGRAMS = servicesOf(Group::Programs);
inline const std::vector<const char*>& STANDINS = servicesOf(Group::StandIns);

// The process ids of "run: started NAME (pid N)" lines, by name, in order.
QList<qint64> startedPids(const QByteArray& output, const QString& name);

} // namespace nivra_test
