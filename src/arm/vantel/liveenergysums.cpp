/*
 * Keeps running energy sums, fed from the live readings buffer, with ranges taken from the DSP and
 * probe configuration buffers. Input is copied out of those buffers before the object's own mutex
 * is taken.
 */
#include "vantel/liveenergysums.h"

#include "model/buffers/buffertable.h"
#include "model/readings/energyreadings.h"
#include "views/guibuffers.h"

#include <QMutexLocker>

namespace nivra_ui {

LiveEnergySums::LiveEnergySums() : m_readings(new model::EnergyReadings) { }

// Defined here because the unique_ptr needs the complete EnergyReadings, which the header only
// declares.
LiveEnergySums::~LiveEnergySums() = default;

void LiveEnergySums::update()
{
    kova::KOVA_METERS_ENERGY record{};
    {
        // Covers lookup and copy together; without a buffer the sums stay unchanged.
        thread::LockGuard guard(LiveReadingsBuffer::getClassLock());
        const LiveReadingsBuffer* live = LiveReadingsBuffer::getInstance();
        if (!live)
            return;
        record = live->getData();
    }
    QMutexLocker locker(&m_mutex);
    m_readings->updateValues(record);
}

void LiveEnergySums::updateRanges()
{
    const kova::KOVA_DSP_CONFIG config = model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
    const kova::KOVA_DSP_PROBE_CONFIG probes =
        model::BufferTable::snapshot<ProbeConfigBuffer>(kova::DEFAULT_DSP_PROBE_CONFIG);
    QMutexLocker locker(&m_mutex);
    m_readings->updateRanges(config, &probes);
}

void LiveEnergySums::reset()
{
    QMutexLocker locker(&m_mutex);
    m_readings->reset();
}

} // namespace nivra_ui
