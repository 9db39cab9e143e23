#pragma once

// The user's settings of one logging session.

#include "session/sessiontiming.h"

#include <QString>

class QDataStream;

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
