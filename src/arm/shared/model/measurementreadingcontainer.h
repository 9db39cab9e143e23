#pragma once

#include "measurementenums.h"

#include <QMap>
#include <QRecursiveMutex>

struct KOVA_DSP_CONFIG;
struct KOVA_DSP_PROBE_CONFIG;

namespace model {

class MeasurementReading;

// Owns the readings of one screen area, keyed by READING, and turns DSP
// records into their values and DSP configurations into their ranges. Each
// concrete container creates its readings on its first update and declares
// its reading groups after these members; the record its values come from is
// given by MeasurementReadingContainerT below.
class MeasurementReadingContainer
{
public:
    MeasurementReadingContainer();
    virtual ~MeasurementReadingContainer();

    MeasurementReadingContainer(const MeasurementReadingContainer&) = delete;
    MeasurementReadingContainer& operator=(const MeasurementReadingContainer&) = delete;

    virtual void createReadings() = 0;
    virtual void updateRanges(const KOVA_DSP_CONFIG& configuration, const KOVA_DSP_PROBE_CONFIG* probes) = 0;

    // Null when the container does not hold the reading.
    MeasurementReading* getReading(READING reading) const;
    const QMap<READING, MeasurementReading*>& readings() const { return m_readings; }
    QRecursiveMutex& mutex() const { return m_mutex; }
    bool isCreated() const { return m_created; }

    void createAndInsertReading(READING reading);
    void updateReadingValue(READING reading, float value);
    void updateReadingValueAndSymbol(READING reading, float value, SYMBOL symbol);
    void updateReadingRange(READING reading, float range);

protected:
    // Runs createReadings() once, on the first update.
    void ensureReadingsCreated();
    // Every key's range from the catalogue's full-scale ranges.
    void updateAllRangesFromCatalogue(const KOVA_DSP_CONFIG& configuration, const KOVA_DSP_PROBE_CONFIG* probes);

    bool m_created;

private:
    // The reading when the container is created and holds it (mutex held).
    MeasurementReading* findCreated(READING reading) const;

    QMap<READING, MeasurementReading*> m_readings;
    mutable QRecursiveMutex m_mutex;
};

// A container fed by one kind of DSP record: the live record for the meter
// screens, the verification result for the connection check.
template <class Record>
class MeasurementReadingContainerT : public MeasurementReadingContainer
{
public:
    virtual void updateValues(const Record& record) = 0;
};

} // namespace model
