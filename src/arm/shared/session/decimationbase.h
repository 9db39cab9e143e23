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
//
// A range is either fixed (the planned length of a session) or growing (a
// session without an end): a growing range starts at one sample interval
// per slot and doubles, merging neighbouring points pairwise, whenever the
// samples reach its last slot. Its length then follows from the last end
// alone, so a record read back resumes at the range it was left at.

#include "nivra/intervalmsec.h"
#include "nivra/logging.h"
#include "session/kovadatetimearithmetic.h"
#include "session/sessionstructures.h"

#include <QDateTime>

#include <algorithm>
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
    // A growing range stops doubling here (some 35000 years), far beyond
    // any time stamp, so that its milliseconds always fit 64 bits.
    static constexpr int64_t MAX_GROWING_RANGE_SECONDS = int64_t(1) << 40;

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
        growRange(true);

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

    void setRange(const kova::KOVA_DATE_TIME& begin, int64_t seconds, int32_t interval)
    {
        rangeBegin = begin;
        rangeSeconds = seconds;
        intervalSeconds = interval;
        growing = false;
    }
    // A range without an end from `begin`: one slot per sample interval
    // (a missing interval counts as one second) until the samples outgrow
    // it. On a record read back, the range it had grown to.
    void setGrowingRange(const kova::KOVA_DATE_TIME& begin, uint32_t interval)
    {
        const int32_t slot = interval == 0 ? 1 : static_cast<int32_t>(std::min<uint32_t>(interval, INT32_MAX));
        setRange(begin, int64_t(slot) * BUFFER_SAMPLE_COUNT, slot);
        growing = true;
        growRange(false);
    }
    // The range of a stored trend: from its start, the whole seconds up to
    // its end, at its interval (a missing interval counts as one second).
    void setTrendRange(const kova::KOVA_DATE_TIME& start, const kova::KOVA_DATE_TIME& end, uint32_t interval)
    {
        const kova::KOVA_DATE_TIME span = end - start;
        setRange(start, int64_t(span.seconds), interval == 0 ? 1 : static_cast<int32_t>(interval));
    }
    kova::KOVA_DATE_TIME getRangeBegin() const { return rangeBegin; }
    int64_t getRangeSeconds() const { return rangeSeconds; }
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
        growing = false;
    }

    void setBuffer(Buffer* buffer) { m_buffer = buffer; }

    DecimatedSampleType emptySample;
    Buffer* m_buffer;
    MinMaxIndexType minMax;
    kova::KOVA_DATE_TIME rangeBegin = kova::DEFAULT_NIVRA_DATE_TIME;
    int64_t rangeSeconds = 0;
    int32_t intervalSeconds = 0;
    bool growing = false;

private:
    // A growing range doubles while the last end reaches its last slot;
    // with `mergePoints` the points closed so far merge pairwise into the
    // doubled slots (a record read back already holds them merged).
    void growRange(bool mergePoints)
    {
        while (growing && rangeSeconds > 0 && rangeSeconds <= MAX_GROWING_RANGE_SECONDS / 2 &&
               elapsedMs() >= boundaryMs(BUFFER_SAMPLE_COUNT - 1) - BOUNDARY_TOLERANCE_MS) {
            if (mergePoints)
                mergePointPairs();
            rangeSeconds *= 2;
        }
    }

    // Points 2k and 2k + 1 become point k, both counted as whole slots. An
    // odd last point joins the open point, weighed as one whole slot of
    // samples at the nominal interval, as the doubled slot it starts is
    // still open.
    void mergePointPairs()
    {
        Buffer& b = *m_buffer;
        const int closed = std::clamp<int>(b.count, 0, BUFFER_SAMPLE_COUNT);
        const int kept = closed / 2;
        for (int k = 0; k < kept; ++k) {
            DecimatedSampleType merged;
            DecimationCounterType weights;
            resetSample(merged);
            resetCounters(weights);
            foldPoint(merged, weights, b.points[2 * k], 1.0f);
            foldPoint(merged, weights, b.points[2 * k + 1], 1.0f);
            averageSample(merged, weights);
            convertSample(merged);
            copySample(b.points[k], merged);
        }
        if (closed % 2 == 1) {
            const float slotWeight = static_cast<float>(rangeSeconds) / BUFFER_SAMPLE_COUNT /
                                     static_cast<float>(std::max<int32_t>(intervalSeconds, 1));
            foldPoint(b.accumulator, b.counters, b.points[closed - 1], slotWeight);
        }
        for (int i = kept; i < BUFFER_SAMPLE_COUNT; ++i)
            copySample(b.points[i], emptySample);
        b.count = kept;
        resetMinMax(minMax);
        for (int k = 0; k < kept; ++k)
            setMinMax(minMax, k, b.points[k]);
    }

    // Adds a closed point (on the point scale) to an open one (on the
    // accumulation scale).
    void foldPoint(DecimatedSampleType& open, DecimationCounterType& weights, const DecimatedSampleType& point,
                   float weight)
    {
        DecimatedSampleType s;
        copySample(s, point);
        convertSample(s);
        addSample(open, s, weight);
        incrementCounters(weights, s, weight);
    }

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
