/*
 * Stores session statistics in an array of maps, one per kind, and picks the map from the
 * CONTAINER argument through selectMap(). A subclass inserts its readings in createReadings(),
 * then writes values, times and symbols per kind, while a range goes to each map that holds the
 * quantity. Inserting comes first, since an update only changes readings it finds. Lookups and
 * updates lock one recursive mutex, which callers can also hold through mutex() to group several
 * calls.
 */
#pragma once

#include "model/measured.h"
#include "model/measurementreading.h"
#include "model/measurementreadingtimestamped.h"
#include "model/minmaxavgreadingcontainerbase.h"
#include "nivra/logging.h"

#include <QMap>
#include <QMutexLocker>
#include <QRecursiveMutex>

#include <cstdlib>
#include <iomanip>
#include <limits>

namespace kova {
struct KOVA_DSP_CONFIG;
struct KOVA_DSP_PROBE_CONFIG;
} // namespace kova

namespace model {

// Holds the readings of a session's statistics record: one map per kind of
// statistic, keyed by quantity. The subclass decides which readings exist
// and fills them from `DataStruct`.
template <class DataStruct>
class MinMaxAvgReadingContainer : public MinMaxAvgReadingContainerBase
{
public:
    // Indexes 0 to 8 match CONTAINER_MIN to CONTAINER_TOP_NEGATIVE_3. CONTAINER_VALUE is 9 and
    // needs no map of its own.
    static constexpr int MAP_COUNT = 9;

    MinMaxAvgReadingContainer() = default;
    ~MinMaxAvgReadingContainer() override;

    // The maps own raw pointers, so a copy would delete the same readings a second time.
    MinMaxAvgReadingContainer(const MinMaxAvgReadingContainer&) = delete;
    MinMaxAvgReadingContainer& operator=(const MinMaxAvgReadingContainer&) = delete;

    void ensureReadingsCreated() override
    {
        if (m_created)
            return;
        // Set first, so a call from inside createReadings() does nothing.
        m_created = true;
        createReadings();
    }

    // The mutex covers the lookup only. A caller that goes on to read several properties together
    // can hold mutex() around the whole sequence.
    MeasurementReading* getReading(READING reading, CONTAINER container) const override
    {
        QMutexLocker lock(&m_mutex);
        const QMap<READING, MeasurementReading*>* map = selectMap(container);
        return map != nullptr ? map->value(reading, nullptr) : nullptr;
    }

    virtual void createReadings() = 0;
    virtual void updateValues(const DataStruct& data) = 0;
    virtual void updateRanges(const kova::KOVA_DSP_CONFIG& configuration,
                              const kova::KOVA_DSP_PROBE_CONFIG* probes) = 0;

    QRecursiveMutex& mutex() const { return m_mutex; }
    bool isCreated() const { return m_created; }

    void createAndInsertReading(READING reading, CONTAINER container);
    void updateReadingValue(READING reading, float value, CONTAINER container);
    void updateReadingValue(READING reading, float value, const kova::KOVA_DATE_TIME& time, CONTAINER container);
    void updateReadingSymbol(READING reading, SYMBOL symbol, CONTAINER container);
    // Sets the range of the quantity's readings in every map that holds it.
    void updateReadingRange(READING reading, float range);

protected:
    // Every reading's range from the catalogue's full-scale ranges.
    void updateAllReadingRanges(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes);

private:
    const QMap<READING, MeasurementReading*>* selectMap(CONTAINER container) const
    {
        // Tested before the bounds, because 9 would fail the check below and give null.
        if (container == CONTAINER_VALUE)
            return &m_maps[CONTAINER_AVG];
        if (container < 0 || container >= MAP_COUNT)
            return nullptr;
        return &m_maps[container];
    }
    QMap<READING, MeasurementReading*>* selectMap(CONTAINER container)
    {
        // Reuses the const lookup. Casting const away is allowed here because this overload runs
        // on a non-const object, so its maps are not const either.
        return const_cast<QMap<READING, MeasurementReading*>*>(
            static_cast<const MinMaxAvgReadingContainer*>(this)->selectMap(container));
    }
    // The reading, or null after logging that it was not found when `what`.
    MeasurementReading* findForUpdate(READING reading, CONTAINER container, const char* what);

    bool m_created = false;
    QMap<READING, MeasurementReading*> m_maps[MAP_COUNT];
    // Recursive because the update methods hold it while getReading() locks it again, and mutable
    // so that const methods can lock it.
    mutable QRecursiveMutex m_mutex;
};

// Deletes the readings of each map. The virtual destructor of MeasurementReading lets timestamped
// readings be deleted through the base pointer. An exception is logged and ends the process, as it
// must not leave a destructor.
template <class DataStruct>
MinMaxAvgReadingContainer<DataStruct>::~MinMaxAvgReadingContainer()
{
    try {
        for (QMap<READING, MeasurementReading*>& map : m_maps) {
            for (auto it = map.begin(); it != map.end(); ++it)
                delete it.value();
            map.clear();
        }
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

template <class DataStruct>
void MinMaxAvgReadingContainer<DataStruct>::createAndInsertReading(READING reading, CONTAINER container)
{
    QMutexLocker lock(&m_mutex);
    // A kind outside the enumeration, such as 10, gives null, and the request is dropped without a
    // log line.
    QMap<READING, MeasurementReading*>* map = selectMap(container);
    if (map == nullptr)
        return;
    // The existing reading is kept, since replacing its pointer would leak it. CONTAINER_AVG and
    // CONTAINER_VALUE share a map, so adding one quantity under both counts as a duplicate.
    if (map->contains(reading)) {
        NLOG_WARN(nivra::loggers::MINMAXAVG_CONTAINER,
                  "Reading " << readingName(reading) << " is already included, insert ignored.");
        return;
    }
    const MeasurementType& type = Measured::getReadingMeasurementType(reading);
    const MeasurementChannel& channel = Measured::getReadingMeasurementChannel(reading);
    // The lookups fall back to the first channel for values without one.
    if (Measured::getChannelId(reading) != channel.getId()) {
        NLOG_ERROR(nivra::loggers::MINMAXAVG_CONTAINER,
                   "Reading " << readingName(reading) << " has channel different from " << channel.getLabel() << ".");
        return;
    }
    // NaN marks the value as unknown until the first update.
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    // Averages and accumulated values carry no time of their own.
    if (map == &m_maps[CONTAINER_AVG])
        map->insert(reading, new MeasurementReading(type, channel, NaN));
    else
        map->insert(reading, new MeasurementReadingTimestamped(type, channel, NaN));
}

// Shared by the value and symbol updates, which hold the mutex around this call and their change.
// A kind without a map is logged in the same way as a missing reading.
template <class DataStruct>
MeasurementReading* MinMaxAvgReadingContainer<DataStruct>::findForUpdate(READING reading, CONTAINER container,
                                                                         const char* what)
{
    MeasurementReading* found = getReading(reading, container);
    if (found == nullptr)
        NLOG_ERROR(nivra::loggers::MINMAXAVG_CONTAINER, "Reading " << readingName(reading)
                                                                   << " was not found in the container when setting "
                                                                   << what << ".");
    return found;
}

template <class DataStruct>
void MinMaxAvgReadingContainer<DataStruct>::updateReadingValue(READING reading, float value, CONTAINER container)
{
    QMutexLocker lock(&m_mutex);
    if (MeasurementReading* found = findForUpdate(reading, container, "value"))
        found->setValue(value, true);
}

template <class DataStruct>
void MinMaxAvgReadingContainer<DataStruct>::updateReadingValue(READING reading, float value,
                                                               const kova::KOVA_DATE_TIME& time, CONTAINER container)
{
    QMutexLocker lock(&m_mutex);
    MeasurementReading* found = findForUpdate(reading, container, "value and timestamp");
    if (found == nullptr)
        return;
    found->setValue(value, true);
    // Readings in the average map have no timestamp, so the cast gives null there: the value is
    // kept and the time is dropped.
    if (auto* timestamped = dynamic_cast<MeasurementReadingTimestamped*>(found))
        timestamped->setTimestamp(time);
}

template <class DataStruct>
void MinMaxAvgReadingContainer<DataStruct>::updateReadingSymbol(READING reading, SYMBOL symbol, CONTAINER container)
{
    QMutexLocker lock(&m_mutex);
    if (MeasurementReading* found = findForUpdate(reading, container, "symbol"))
        found->setSymbol(symbol);
}

template <class DataStruct>
void MinMaxAvgReadingContainer<DataStruct>::updateReadingRange(READING reading, float range)
{
    QMutexLocker lock(&m_mutex);
    // Checked once before the loop, so a refused range gives one error line and not one per map.
    // NaN passes the comparison, and setRange() then ignores it.
    if (range <= 0.0f) {
        NLOG_ERROR(nivra::loggers::MINMAXAVG_CONTAINER, "Attemt to set zero or negative reading range ("
                                                            << std::fixed << std::setprecision(6) << range
                                                            << ") to reading " << readingName(reading)
                                                            << " was ignored.");
        return;
    }
    // Maps without this quantity are skipped silently, unlike in the value and symbol updates.
    for (QMap<READING, MeasurementReading*>& map : m_maps) {
        if (MeasurementReading* found = map.value(reading, nullptr))
            found->setRange(range);
    }
}

// Looks up the range for each key of each map. A quantity held as minimum, maximum and average is
// visited three times, and each visit sets the range in all three maps.
template <class DataStruct>
void MinMaxAvgReadingContainer<DataStruct>::updateAllReadingRanges(const kova::KOVA_DSP_CONFIG& configuration,
                                                                   const kova::KOVA_DSP_PROBE_CONFIG* probes)
{
    QMutexLocker lock(&m_mutex);
    for (const QMap<READING, MeasurementReading*>& map : m_maps) {
        // A separate list of keys, so the loop does not iterate over the map itself while readings
        // are updated.
        const QList<READING> keys = map.keys();
        for (READING reading : keys)
            updateReadingRange(reading, Measured::getReadingRange(reading, configuration, probes, true));
    }
}

} // namespace model
