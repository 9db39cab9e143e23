#pragma once

// The user's settings of one logging session.

#include "session/sessiontiming.h"

#include <QString>

class QDataStream;

namespace session {

struct SESSION_CONFIG
{
    float energyCost;
    session::SessionTiming timing;
    QString description;
    QString name;
};

extern const SESSION_CONFIG DEFAULT_SESSION_CONFIG;

QDataStream& operator<<(QDataStream& stream, const SESSION_CONFIG& config);
QDataStream& operator>>(QDataStream& stream, SESSION_CONFIG& config);

// The longest description and name of a session that the transfer tables
// keep (and that the largest configuration file is sized for).
constexpr int MAX_SESSION_DESCRIPTION_LENGTH = 127;
constexpr int MAX_SESSION_NAME_LENGTH = 31;

} // namespace session
