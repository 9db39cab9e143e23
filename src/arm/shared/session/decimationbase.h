#pragma once

// Decimation of time-stamped samples into N points spread evenly over a
// time range. Each point holds, per channel, the extremes and the
// time-weighted average of the samples that ended in its slot. The subclass
// supplies the operations on its sample types; the whole algorithm (gaps,
// overlaps, weights, slot boundaries) lives here so that the recorded
// overview, the recomputed overview and the history plot agree exactly.
//
// The buffer that holds the points is not owned: it lies inside a record of
// the owner (the overview record, the history buffer), so a stored record
// carries the decimation state across processes and decimation resumes on a
// record read back from disk.

#include "nivra/intervalmsec.h"
#include "nivra/logging.h"
#include "session/kovadatetimearithmetic.h"
#include "session/sessionstructures.h"

#include <QDateTime>

#include <cmath>
#include <cstdint>

namespace model {

template <class RawSampleType, class DecimatedSampleType, class DecimationCounterType, class MinMaxIndexType,
          int BUFFER_SAMPLE_COUNT>
class DecimationBase
{
public:
    using Buffer = session::DECIMATION_BUFFER<DecimatedSampleType, DecimationCounterType, BUFFER_SAMPLE_COUNT>;
    static constexpr int POINT_COUNT = BUFFER_SAMPLE_COUNT;
    // A sample that ends this close before a slot boundary closes the slot.
    static constexpr int64_t BOUNDARY_TOLERANCE_MS = 50;

    virtual ~DecimationBase() = default;

    // One raw sample covering [begin, end] whose nominal length is `interval`.
    void decimateSample(const RawSampleType& sample, kova::KOVA_DATE_TIME begin, kova::KOVA_DATE_TIME end,
                        nivra::IntervalSec interval)
    {
        Buffer& b = *m_buffer;
        if (session::isLaterThan(b.lastEnd, kova::DEFAULT_NIVRA_DATE_TIME) && session::isLaterThan(begin, b.lastEnd))
            addSpan(b.lastEnd, begin, interval, emptySample);

        if (!session::isLaterThan(end, b.lastEnd)) {
            NLOG_WARN(nivra::loggers::DECIMATION, "Ignoring overlapping sample with end timestamp "
                                                      << formatTime(end) << ", last processed sample ended at "
                                                      << formatTime(b.lastEnd));
            return;
        }
        b.lastEnd = end;
        DecimatedSampleType converted;
        resetSample(converted);
        setSample(converted, sample);
        addSpan(begin, end, interval, converted);
    }

    // Adds one sample over [from, to]; with emptySample it only moves time on.
    void addSpan(kova::KOVA_DATE_TIME from, kova::KOVA_DATE_TIME to, qint64 intervalSeconds,
                 DecimatedSampleType& sample)
    {
        Buffer& b = *m_buffer;
        b.lastEnd = to;
        convertSample(sample);
        const kova::KOVA_DATE_TIME span = to - from;
        const float lengthUs = static_cast<float>(int64_t(span.seconds) * 1000000 + span.microseconds);
        const float weight = lengthUs / static_cast<float>(intervalSeconds * 1000000);
        addSample(b.accumulator, sample, weight);
        incrementCounters(b.counters, sample, weight);

        if (!isDue())
            return;
        averageSample(b.accumulator, b.counters);
        convertSample(b.accumulator);
        while (isDue()) {
            copySample(b.points[b.count], b.accumulator);
            ++b.count;
        }
        setMinMax(minMax, b.count - 1, b.accumulator);
        resetSample(b.accumulator);
        resetCounters(b.counters);
    }

    // End of slot `c` in milliseconds after rangeBegin (single precision, as
    // stored overviews were computed).
    int64_t boundaryMs(int c) const
    {
        const float rangeMs = static_cast<float>(int64_t(rangeSeconds) * 1000);
        return static_cast<int64_t>(
            std::floor(rangeMs * static_cast<float>(c + 1) / static_cast<float>(BUFFER_SAMPLE_COUNT)));
    }

    Buffer* buffer() const { return m_buffer; }
    const MinMaxIndexType& getMinMax() const { return minMax; }

    void setRange(const kova::KOVA_DATE_TIME& begin, int32_t seconds, int32_t interval)
    {
        rangeBegin = begin;
        rangeSeconds = seconds;
        intervalSeconds = interval;
    }
    // The range of a stored trend: from its start, the whole seconds up to
    // its end, at its interval (a missing interval counts as one second).
    void setTrendRange(const kova::KOVA_DATE_TIME& start, const kova::KOVA_DATE_TIME& end, uint32_t interval)
    {
        const kova::KOVA_DATE_TIME span = end - start;
        setRange(start, static_cast<int32_t>(span.seconds), interval == 0 ? 1 : static_cast<int32_t>(interval));
    }
    kova::KOVA_DATE_TIME getRangeBegin() const { return rangeBegin; }
    int32_t getRangeSeconds() const { return rangeSeconds; }
    int32_t getIntervalSeconds() const { return intervalSeconds; }

protected:
    explicit DecimationBase(Buffer* buffer)
        : m_buffer(buffer)
    {
    }

    virtual void resetSample(DecimatedSampleType& s) = 0;
    virtual void convertSample(DecimatedSampleType& s) = 0;
    virtual void setSample(DecimatedSampleType& s, const RawSampleType& raw) = 0;
    virtual void addSample(DecimatedSampleType& acc, const DecimatedSampleType& s, float weight) = 0;
    virtual void averageSample(DecimatedSampleType& acc, const DecimationCounterType& c) = 0;
    virtual void copySample(DecimatedSampleType& dst, const DecimatedSampleType& src) = 0;
    virtual void resetMinMax(MinMaxIndexType& m) = 0;
    virtual void setMinMax(MinMaxIndexType& m, int position, const DecimatedSampleType& point) = 0;
    virtual void resetCounters(DecimationCounterType& c) = 0;
    virtual void incrementCounters(DecimationCounterType& c, const DecimatedSampleType& s, float weight) = 0;

    // Owner's reset of the positions and the range (the subclass empties the
    // points, the open point and the counters itself).
    void resetRange()
    {
        resetMinMax(minMax);
        rangeBegin = kova::DEFAULT_NIVRA_DATE_TIME;
        rangeSeconds = 0;
        intervalSeconds = 0;
    }

    void setBuffer(Buffer* buffer) { m_buffer = buffer; }

    DecimatedSampleType emptySample;
    Buffer* m_buffer;
    MinMaxIndexType minMax;
    kova::KOVA_DATE_TIME rangeBegin = kova::DEFAULT_NIVRA_DATE_TIME;
    int32_t rangeSeconds = 0;
    int32_t intervalSeconds = 0;

private:
    // Milliseconds from rangeBegin to lastEnd at millisecond resolution, 0
    // when lastEnd lies before the range.
    int64_t elapsedMs() const
    {
        const kova::KOVA_DATE_TIME& end = m_buffer->lastEnd;
        const int64_t ms = (int64_t(end.seconds) - int64_t(rangeBegin.seconds)) * 1000 +
                           (int64_t(end.microseconds / 1000) - int64_t(rangeBegin.microseconds / 1000));
        return ms < 0 ? 0 : ms;
    }

    bool isDue() const
    {
        const int count = m_buffer->count;
        // A count outside 0..N (a damaged stored record) closes nothing, so
        // the points are never written outside the buffer.
        if (count < 0 || count >= BUFFER_SAMPLE_COUNT)
            return false;
        const int64_t elapsed = elapsedMs();
        const int64_t rangeMs = int64_t(rangeSeconds) * 1000;
        return elapsed >= rangeMs || elapsed >= boundaryMs(count) - BOUNDARY_TOLERANCE_MS;
    }

    static QString formatTime(const kova::KOVA_DATE_TIME& t)
    {
        return kova::toQDateTime(t).toString(QStringLiteral("dd-MM-yyyy hh:mm:ss.zzz"));
    }
};

} // namespace model
