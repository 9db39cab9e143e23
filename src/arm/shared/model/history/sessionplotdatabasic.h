#pragma once

// The points of a session's history chart: per plotted reading one
// minimum, maximum and average (a point), the weights behind the averages
// (the counters) and, per reading, the overall extremes with the point where
// each occurred. All three are fixed-size records without heap data, so
// copying a point never allocates.

#include "kova/kovastructures.h"
#include "model/measurementenums.h"
#include "model/readingvalues.h"

namespace model {

class SessionPlotCounters;

class SessionPlotData
{
public:
    virtual ~SessionPlotData() = default;

    virtual void copyFrom(const SessionPlotData& other) = 0;
    virtual void reset() = 0;
    virtual const kova::KOVA_MIN_MAX_AVG& getValue(READING reading) const = 0;
    virtual void setFromTrend(const kova::KOVA_TREND_ENERGY& record) = 0;
    virtual void setAvgMinMax(const SessionPlotData& other) = 0;
    virtual void incrementAvg(const SessionPlotData& other, float weight) = 0;
    virtual void divideAvg(const SessionPlotCounters& counters) = 0;
    virtual void convertPowerFactors() = 0;
};

class SessionPlotCounters
{
public:
    virtual ~SessionPlotCounters() = default;

    virtual void clear() = 0;
    virtual void increment(const SessionPlotData& point, float weight) = 0;
};

// One side of an extreme. `value` counts infinities, `finiteValue` does not.
struct SessionPlotExtreme
{
    int position;
    float finiteValue;
    float value;
    SYMBOL symbol;
};

struct SessionPlotMinMaxEntry
{
    SessionPlotExtreme min;
    SessionPlotExtreme max;
};

class SessionPlotMinMax
{
public:
    virtual ~SessionPlotMinMax() = default;

    virtual void reset() = 0;
    virtual SessionPlotMinMaxEntry& getEntry(READING reading) = 0;
    virtual void set(int position, const SessionPlotData& point) = 0;
};

// Plotted readings in the order of the entries of every plot record.
constexpr int SESSION_PLOT_ENTRY_COUNT = 58;

// Entry index of a reading, -1 for a reading that is not plotted.
int sessionPlotEntryIndex(READING reading);

class SessionPlotDataBasic : public SessionPlotData
{
public:
    // A triple and, for the signed power factors, the symbols of its
    // minimum and maximum.
    struct Entry
    {
        kova::KOVA_MIN_MAX_AVG value;
        SYMBOL minSymbol;
        SYMBOL maxSymbol;
    };

    SessionPlotDataBasic();

    void copyFrom(const SessionPlotData& other) override;
    void reset() override;
    const kova::KOVA_MIN_MAX_AVG& getValue(READING reading) const override;
    void setFromTrend(const kova::KOVA_TREND_ENERGY& record) override;
    void setAvgMinMax(const SessionPlotData& other) override;
    void incrementAvg(const SessionPlotData& other, float weight) override;
    // incrementAvg() and then setAvgMinMax() in one pass over the entries
    // (each entry's steps in that order, so the same result): the history
    // does both for every record it folds in.
    void accumulate(const SessionPlotDataBasic& other, float weight);
    void divideAvg(const SessionPlotCounters& counters) override;
    void convertPowerFactors() override;

    const Entry& entry(int index) const { return m_entries[index]; }
    Entry& entry(int index) { return m_entries[index]; }

private:
    Entry m_entries[SESSION_PLOT_ENTRY_COUNT];
};

class SessionPlotCountersBasic : public SessionPlotCounters
{
public:
    SessionPlotCountersBasic();

    void clear() override;
    void increment(const SessionPlotData& point, float weight) override;

    float counter(int index) const { return m_counters[index]; }

private:
    float m_counters[SESSION_PLOT_ENTRY_COUNT];
};

class SessionPlotMinMaxBasic : public SessionPlotMinMax
{
public:
    SessionPlotMinMaxBasic();

    void reset() override;
    // For a reading that is not plotted: a shared entry, reset on every call.
    SessionPlotMinMaxEntry& getEntry(READING reading) override;
    // For a reading that is not plotted: a shared unset entry that is never
    // written, so readers on several threads may use it.
    const SessionPlotMinMaxEntry& getEntry(READING reading) const;
    void set(int position, const SessionPlotData& point) override;

private:
    SessionPlotMinMaxEntry m_entries[SESSION_PLOT_ENTRY_COUNT];
};

} // namespace model
