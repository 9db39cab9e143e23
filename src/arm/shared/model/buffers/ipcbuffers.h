#pragma once

// The buffers that mirror what the services answer and publish, under one
// name in every program. Each holds the answer record of its request in
// the catalogue ("ipc/ipccatalogue.h"); BufferTable::mirror() binds it to
// that request and to the events that replace its answer.

#include "ipc/ipcpayload.h"
#include "model/buffers/answerbuffer.h"
#include "model/buffers/modelcircularbuffer.h"
#include "session/loggingsession.h"

namespace model {

using DspConfigBuffer = AnswerBuffer<ipc::IPC_MSG_GET_DSP_CONFIG>;
using ProbeConfigBuffer = AnswerBuffer<ipc::IPC_MSG_GET_DSP_PROBE_INFO>;
using DeviceInfoBuffer = AnswerBuffer<ipc::IPC_MSG_GET_DEVICE_INFO>;
using LiveReadingsBuffer = AnswerBuffer<ipc::IPC_MSG_GET_MEASUREMENT>;
using LoggingSessionBuffer = AnswerBuffer<ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS>;
using BatteryStatusBuffer = AnswerBuffer<ipc::IPC_MSG_GET_BATTERY_STATUS>;
using InstrumentConfigBuffer = AnswerBuffer<ipc::IPC_MSG_GET_INSTRUMENT_CONFIG>;
using ConnectionVerificationBuffer = AnswerBuffer<ipc::IPC_MSG_GET_CONNECTION_VERIFICATION>;
using NetworkInterfaceBuffer = AnswerBuffer<ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS>;

// The ring of the latest live records, fed by the live-data event.
using LiveTrendBuffer = ModelCircularBuffer<ipc::Message<ipc::IPC_MSG_EVENT_LIVE_DATA>::Payload, &getLiveDataTimestamp>;

} // namespace model
