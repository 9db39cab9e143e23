#include "tourdata.h"

#include "ipc/ipcendpoints.h"
#include "kova/kovastructures.h"
#include "model/buffers/modelbuffer.h"
#include "model/buffers/modeldefaults.h"
#include "model/measurementreading.h"
#include "support/instrumentrig.h"
#include "support/temproot.h"

#include <QMutexLocker>

#include <cmath>

namespace nivra_tour {

namespace {

using DspConfigBuffer = model::ModelBuffer<KOVA_DSP_CONFIG>;
using ProbeConfigBuffer = model::ModelBuffer<KOVA_DSP_PROBE_CONFIG>;
using LiveDataBuffer = model::ModelBuffer<KOVA_METERS_ENERGY>;

template <class Buffer, class T>
Buffer* bindBuffer(const T& initial, ipc::IPC_MSG request, ipc::IPC_MSG event, ipc::IpcClient* client)
{
    Buffer* buffer = Buffer::createInstance();
    buffer->setData(initial);
    buffer->initializeIpc(request, {request}, {event}, client);
    return buffer;
}

} // namespace

TourData::TourData(nivra_test::InstrumentRig& rig) : m_rig(rig), m_client(true) { }

TourData::~TourData()
{
    LiveDataBuffer::reset();
    ProbeConfigBuffer::reset();
    DspConfigBuffer::reset();
}

bool TourData::bind(int timeoutMs)
{
    m_client.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                             ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA).c_str(),
                             ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    bindBuffer<DspConfigBuffer>(DEFAULT_DSP_CONFIG, ipc::IPC_MSG_GET_DSP_CONFIG,
                                ipc::IPC_MSG_EVENT_DSP_CONFIG_CHANGED, &m_client);
    bindBuffer<ProbeConfigBuffer>(DEFAULT_DSP_PROBE_CONFIG, ipc::IPC_MSG_GET_DSP_PROBE_INFO,
                                  ipc::IPC_MSG_EVENT_CURRENT_PROBE_CHANGED, &m_client);
    LiveDataBuffer* live = bindBuffer<LiveDataBuffer>(DEFAULT_METERS_ENERGY, ipc::IPC_MSG_GET_MEASUREMENT,
                                                      ipc::IPC_MSG_EVENT_LIVE_DATA, &m_client);
    m_power.ensureReadingsCreated();
    m_fundamental.ensureReadingsCreated();
    // The simulator's loads draw power on every phase once it measures.
    return nivra_test::waitFor(
        [&] {
            refresh();
            const model::MeasurementReading* total = m_power.getReading(model::READING_kW_Total);
            return live->getData().timestamp.seconds != 0 && total && std::isfinite(total->getValue()) &&
                   total->getValue() != 0.0f;
        },
        timeoutMs);
}

void TourData::refresh()
{
    const KOVA_DSP_CONFIG dspConfig = DspConfigBuffer::getInstance()->getData();
    const KOVA_DSP_PROBE_CONFIG probeConfig = ProbeConfigBuffer::getInstance()->getData();
    const KOVA_METERS_ENERGY live = LiveDataBuffer::getInstance()->getData();
    for (model::MeasurementReadingContainer* container :
         {static_cast<model::MeasurementReadingContainer*>(&m_power),
          static_cast<model::MeasurementReadingContainer*>(&m_fundamental)}) {
        QMutexLocker lock(&container->mutex());
        container->updateRanges(dspConfig, &probeConfig);
        container->updateValues(live);
    }
}

bool TourData::controlSimulator(const QString& line)
{
    return m_rig.controlSimulator(line);
}

} // namespace nivra_tour
