#pragma once

// The model buffers the GUI mirrors from the services, by the names its
// screens use.

#include "hal/batterystatus.h"
#include "ipc/networkinterfacestatus.h"
#include "kova/kovastructures.h"
#include "model/buffers/modelbuffer.h"
#include "model/buffers/modelcircularbuffer.h"
#include "model/buffers/modelclassbuffer.h"
#include "session/loggingsession.h"
#include "system/instrumentconfig.h"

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

// How many live samples the live trend keeps.
constexpr int LIVE_TREND_CAPACITY = 420;

} // namespace nivra_ui
