#pragma once

// The model buffers the GUI mirrors from the services, by the names its
// screens use.

#include "ipc/networkinterfacestatus.h"
#include "kova/kovastructures.h"
#include "model/buffers/modelbuffer.h"
#include "model/buffers/modelcircularbuffer.h"
#include "model/buffers/modelclassbuffer.h"
#include "records/batterystatus.h"
#include "session/loggingsession.h"
#include "system/instrumentconfig.h"
#include "thread/lockguard.h"

namespace nivra_ui {

using DspConfigBuffer = model::ModelBuffer<KOVA_DSP_CONFIG>;
using ProbeConfigBuffer = model::ModelBuffer<KOVA_DSP_PROBE_CONFIG>;
using LiveReadingsBuffer = model::ModelBuffer<KOVA_METERS_ENERGY>;
using LiveTrendBuffer = model::ModelCircularBuffer<KOVA_METERS_ENERGY, &model::getLiveDataTimestamp>;
using LoggingSessionBuffer = model::ModelClassBuffer<session::LoggingSession>;
using BatteryStatusBuffer = model::ModelBuffer<nivra_system::BATTERY_STATUS>;
using InstrumentConfigBuffer = model::ModelBuffer<nivra_system::INSTRUMENT_CONFIG>;
using ConnectionVerificationBuffer = model::ModelBuffer<KOVA_RES_GET_CONNECTION_VERIFICATION>;
using NetworkInterfaceBuffer = model::ModelClassBuffer<ipc::NetworkInterfaceStatus>;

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
