#pragma once

// The model buffers the GUI mirrors from the services, under the names
// every program uses ("model/buffers/ipcbuffers.h").

#include "model/buffers/ipcbuffers.h"
#include "system/instrumentconfig.h"
#include "thread/lockguard.h"

namespace nivra_ui {

using model::BatteryStatusBuffer;
using model::ConnectionVerificationBuffer;
using model::DspConfigBuffer;
using model::InstrumentConfigBuffer;
using model::LiveReadingsBuffer;
using model::LiveTrendBuffer;
using model::LoggingSessionBuffer;
using model::NetworkInterfaceBuffer;
using model::ProbeConfigBuffer;

// A copy of the active session taken under its buffer's lock (the empty
// session while there is no buffer): the session is a QObject, so the
// buffer table's snapshot cannot copy it.
inline void copyActiveSession(session::LoggingSession& into)
{
    thread::LockGuard guard(LoggingSessionBuffer::getClassLock());
    if (const LoggingSessionBuffer* buffer = LoggingSessionBuffer::getInstance())
        into.copyFrom(buffer->getData());
    else
        into.reset();
}

// Whether a start or stop sent from here still waits for the acquisition
// service's answer.
inline bool isSessionChangeUnanswered()
{
    thread::LockGuard guard(LoggingSessionBuffer::getClassLock());
    const LoggingSessionBuffer* buffer = LoggingSessionBuffer::getInstance();
    return buffer && buffer->localChange && buffer->localChangeMessage == ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED;
}

// How many live samples the live trend keeps.
constexpr int LIVE_TREND_CAPACITY = 420;

} // namespace nivra_ui
