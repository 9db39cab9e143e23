#pragma once

#include "model/measurementenums.h"

#include <QMap>
#include <QRecursiveMutex>

#include <initializer_list>

namespace kova {
struct KOVA_DSP_CONFIG;
struct KOVA_DSP_PROBE_CONFIG;
struct KOVA_METERS_ENERGY;
struct KOVA_RES_GET_CONNECTION_VERIFICATION;
} // namespace kova

namespace model {

class MeasurementReading;
class MeasurementReadingGroup;

// Owns the readings of one screen area, keyed by READING, and turns DSP
// records into their values and DSP configurations into their ranges. Each
// concrete container creates its readings on its first update and declares
// its reading groups after these members.
class MeasurementReadingContainer
{
public:
    MeasurementReadingContainer();
    virtual ~MeasurementReadingContainer();

    MeasurementReadingContainer(const MeasurementReadingContainer&) = delete;
    MeasurementReadingContainer& operator=(const MeasurementReadingContainer&) = delete;

    virtual void createReadings() = 0;
    // Each container takes its values from one kind of DSP record: the live
    // containers from the live record, the verification readings from the
    // verification result; it overrides that form, the other does nothing.
    virtual void updateValues(const kova::KOVA_METERS_ENERGY& record);
    virtual void updateValues(const kova::KOVA_RES_GET_CONNECTION_VERIFICATION& record);
    virtual void updateRanges(const kova::KOVA_DSP_CONFIG& configuration,
                              const kova::KOVA_DSP_PROBE_CONFIG* probes) = 0;

    // Null when the container does not hold the reading.
    MeasurementReading* getReading(READING reading) const;
    const QMap<READING, MeasurementReading*>& readings() const { return m_readings; }
    QRecursiveMutex& mutex() const { return m_mutex; }
    bool isCreated() const { return m_created; }

    void createAndInsertReading(READING reading);
    void updateReadingValue(READING reading, float value);
    void updateReadingValueAndSymbol(READING reading, float value, SYMBOL symbol);
    void updateReadingRange(READING reading, float range);

    // Runs createReadings() once: on the first update, or when the owner
    // wants the readings before that.
    void ensureReadingsCreated();

protected:
    // Every key's range from the catalogue's full-scale ranges.
    void updateAllRangesFromCatalogue(const kova::KOVA_DSP_CONFIG& configuration,
                                      const kova::KOVA_DSP_PROBE_CONFIG* probes);
    // Puts those of `members` that the container holds into `group`; the
    // others are skipped.
    void fillGroup(MeasurementReadingGroup& group, std::initializer_list<READING> members);

    bool m_created;

private:
    // The reading when the container is created and holds it (mutex held).
    MeasurementReading* findCreated(READING reading) const;

    QMap<READING, MeasurementReading*> m_readings;
    mutable QRecursiveMutex m_mutex;
};

} // namespace model
