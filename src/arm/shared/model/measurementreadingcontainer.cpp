/*
 * Creates a reading for each requested READING with its type and channel from the catalogue, keeps
 * it in a map, and routes later values, symbols and ranges to it. Updates find their target
 * through findCreated(), so ensureReadingsCreated() has to run first; before that they log an
 * error and change nothing. Range updates from the catalogue go through updateReadingRange() one
 * key at a time. The mutex is recursive because these methods call each other while holding it.
 */
#include "model/measurementreadingcontainer.h"

#include "model/measured.h"
#include "model/measurementreading.h"
#include "model/measurementreadinggroup.h"
#include "nivra/logging.h"

#include <QMutexLocker>

#include <cstdlib>
#include <iomanip>
#include <limits>

namespace model {

MeasurementReadingContainer::MeasurementReadingContainer() : m_created(false) {}

// The map owns its readings. Groups declared in a derived container are already destroyed here, so
// they never see the deleted pointers.
MeasurementReadingContainer::~MeasurementReadingContainer()
{
    try {
        for (auto it = m_readings.begin(); it != m_readings.end(); ++it)
            delete it.value();
        m_readings.clear();
    } catch (...) {
        // An exception must not leave a destructor, so it is logged before the process stops.
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

void MeasurementReadingContainer::updateValues(const kova::KOVA_METERS_ENERGY&) { }

void MeasurementReadingContainer::updateValues(const kova::KOVA_RES_GET_CONNECTION_VERIFICATION&) { }

MeasurementReading* MeasurementReadingContainer::getReading(READING reading) const
{
    QMutexLocker lock(&m_mutex);
    return m_readings.value(reading, nullptr);
}

// Returns null until m_created is set, even for a reading already in the map; getReading() has no
// such condition.
MeasurementReading* MeasurementReadingContainer::findCreated(READING reading) const
{
    return m_created ? m_readings.value(reading, nullptr) : nullptr;
}

void MeasurementReadingContainer::createAndInsertReading(READING reading)
{
    QMutexLocker lock(&m_mutex);
    // The first reading stays: inserting again would replace the pointer, leak the old object and
    // leave groups pointing to it.
    if (m_readings.contains(reading)) {
        NLOG_WARN(nivra::loggers::READING_CONTAINER,
                  "Reading " << readingName(reading) << " is already included, insert ignored.");
        return;
    }
    const MeasurementType& type = Measured::getReadingMeasurementType(reading);
    const MeasurementChannel& channel = Measured::getReadingMeasurementChannel(reading);
    // The lookups fall back to the first channel for values without one.
    if (Measured::getChannelId(reading) != channel.getId()) {
        // The reading is not created in this case, so later updates for it end in the "not found"
        // error.
        NLOG_ERROR(nivra::loggers::READING_CONTAINER,
                   "Reading " << readingName(reading) << " has channel different from " << channel.getLabel() << ".");
        return;
    }
    m_readings.insert(reading, new MeasurementReading(type, channel, std::numeric_limits<float>::quiet_NaN()));
}

void MeasurementReadingContainer::updateReadingValue(READING reading, float value)
{
    // The mutex covers only the lookup. The pointer stays valid after it, because readings leave
    // the map only in the destructor.
    MeasurementReading* found = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        found = findCreated(reading);
    }
    if (found == nullptr) {
        NLOG_ERROR(nivra::loggers::READING_CONTAINER,
                   "Reading " << readingName(reading) << " was not found in the container when setting value.");
        return;
    }
    found->setValue(value, true);
}

void MeasurementReadingContainer::updateReadingValueAndSymbol(READING reading, float value, SYMBOL symbol)
{
    // Held across both setters, so code that locks mutex() sees the value together with its
    // symbol.
    QMutexLocker lock(&m_mutex);
    MeasurementReading* found = findCreated(reading);
    if (found == nullptr) {
        NLOG_ERROR(nivra::loggers::READING_CONTAINER,
                   "Reading " << readingName(reading) << " was not found in the container when setting value.");
        return;
    }
    found->setValue(value, true);
    found->setSymbol(symbol);
}

void MeasurementReadingContainer::updateReadingRange(READING reading, float range)
{
    QMutexLocker lock(&m_mutex);
    MeasurementReading* found = findCreated(reading);
    if (found == nullptr) {
        NLOG_ERROR(nivra::loggers::READING_CONTAINER,
                   "Reading " << readingName(reading) << " was not found in the container when setting range.");
        return;
    }
    // NaN passes this test, since comparing it gives false, and is then ignored by setRange().
    if (range <= 0.0f) {
        NLOG_ERROR(nivra::loggers::READING_CONTAINER, "Attemt to set zero or negative reading range ("
                                                          << std::fixed << std::setprecision(6) << range
                                                          << ") to reading " << readingName(reading)
                                                          << " was ignored.");
        return;
    }
    found->setRange(range);
}

void MeasurementReadingContainer::ensureReadingsCreated()
{
    if (!m_created) {
        // Set before createReadings(), because fillGroup() called from there uses findCreated()
        // and would otherwise leave the groups empty.
        m_created = true;
        createReadings();
    }
}

void MeasurementReadingContainer::updateAllRangesFromCatalogue(const kova::KOVA_DSP_CONFIG& configuration,
                                                               const kova::KOVA_DSP_PROBE_CONFIG* probes)
{
    QMutexLocker lock(&m_mutex);
    const QList<READING> keys = m_readings.keys();
    for (READING reading : keys)
        updateReadingRange(reading, Measured::getReadingRange(reading, configuration, probes, true));
}

// Call it after the members have been inserted. The group receives plain pointers, and ownership
// stays with the container.
void MeasurementReadingContainer::fillGroup(MeasurementReadingGroup& group, std::initializer_list<READING> members)
{
    for (READING reading : members) {
        QMutexLocker lock(&m_mutex);
        if (MeasurementReading* found = findCreated(reading))
            group.insert(found);
    }
}

} // namespace model
