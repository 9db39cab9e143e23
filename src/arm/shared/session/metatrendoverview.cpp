/*
 * Turns trend records into the three-channel samples of the overview and supplies the arithmetic
 * for merging them into points. A sample is filled according to the study type in the record,
 * added to an accumulator with a weight, and finally divided by the weights summed per channel.
 * NaN means "no value" throughout, so gaps and unused channels drop out of the averages instead of
 * pulling them towards zero.
 */
#include "session/metatrendoverview.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace storage {

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Folds the two ends of the power-factor scale together (-0.95 and +0.95
// become -0.05 and +0.05) so that averaging across the sign change stays
// near 1; the map is its own inverse.
float foldPowerFactor(float x)
{
    if (std::isnan(x))
        return x;
    const float sign = x < 0.0f ? -1.0f : 1.0f;
    // With -0.90 and +0.98 the folded values are -0.10 and +0.02, their mean is -0.04, and folding
    // that back gives -0.96. A plain mean would give 0.04.
    return sign * (1.0f - std::fabs(x));
}

void fillNaN(kova::KOVA_MIN_MAX_AVG& t)
{
    t.min = NaN;
    t.max = NaN;
    t.avg = NaN;
}

} // namespace

// Only pointers into the record are kept, so the record must outlive this object. The virtual
// resetSample() already resolves to this class here, which it would not do inside the base
// constructor.
MetaTrendOverview::MetaTrendOverview(session::META_TREND_OVERVIEW* record, QObject* parent)
    : QObject(parent), MetaTrendOverviewDecimation(&record->buffer), m_studyType(&record->studyType)
{
    resetSample(emptySample);
    reset(STUDY_TYPE_ENERGY);
}

void MetaTrendOverview::reset(unsigned studyType)
{
    *m_studyType = studyType;
    session::TREND_OVERVIEW_BUFFER& b = *m_buffer;
    for (auto& point : b.points)
        resetSample(point);
    b.lastEnd = kova::DEFAULT_NIVRA_DATE_TIME;
    resetSample(b.accumulator);
    resetCounters(b.counters);
    b.count = 0;
    resetRange();
}

// The empty sample is NaN in each channel, and both addSample() and incrementCounters() skip such
// channels, so the span adds neither value nor weight to an average.
void MetaTrendOverview::addEmptySpan(const kova::KOVA_DATE_TIME& from, const kova::KOVA_DATE_TIME& to,
                                     nivra::IntervalSec interval)
{
    m_buffer->lastEnd = from;
    addSpan(from, to, interval, emptySample);
}

void MetaTrendOverview::resetSample(session::TREND_OVERVIEW_POINT& s)
{
    for (auto& channel : s)
        fillNaN(channel);
}

// Applies to the power factor channel of an energy study only; since the fold is its own inverse,
// the same call converts in both directions.
void MetaTrendOverview::convertSample(session::TREND_OVERVIEW_POINT& s)
{
    if (*m_studyType != STUDY_TYPE_ENERGY)
        return;
    s[1].min = foldPowerFactor(s[1].min);
    s[1].max = foldPowerFactor(s[1].max);
    s[1].avg = foldPowerFactor(s[1].avg);
}

// The record's average goes into min, max and avg alike, so the extremes of an overview point are
// those of the record averages, not of the minima and maxima within the records.
void MetaTrendOverview::setSample(session::TREND_OVERVIEW_POINT& s, const kova::KOVA_TREND_ENERGY& raw)
{
    auto take = [](kova::KOVA_MIN_MAX_AVG& channel, float value) {
        channel.min = value;
        channel.max = value;
        channel.avg = value;
    };
    switch (*m_studyType) {
    case STUDY_TYPE_ENERGY:
        take(s[0], raw.power[session::POWER_ACTIVE][3].avg);
        take(s[1], raw.power[session::TREND_POWER_FACTOR_GROUP][3].avg);
        fillNaN(s[2]);
        break;
    case STUDY_TYPE_LOAD:
        take(s[0], raw.current[0].avg);
        take(s[1], raw.current[1].avg);
        take(s[2], raw.current[2].avg);
        break;
    case 0:
    case 3:
        // A record without a usable study type is taken as an energy study;
        // this sample itself stays empty.
        reset(STUDY_TYPE_ENERGY);
        break;
    default:
        break;
    }
}

// Until averageSample() runs, acc.avg holds a weighted sum. Values 10 and 40 with weights 60 and
// 30 give 600 + 1200 = 1800; divided by the counter of 90 that is an average of 20, with min 10
// and max 40.
void MetaTrendOverview::addSample(session::TREND_OVERVIEW_POINT& acc, const session::TREND_OVERVIEW_POINT& s,
                                  float weight)
{
    for (int i = 0; i < session::TREND_OVERVIEW_CHANNEL_COUNT; ++i) {
        const kova::KOVA_MIN_MAX_AVG& in = s[i];
        kova::KOVA_MIN_MAX_AVG& out = acc[i];
        if (std::isnan(in.avg))
            continue;
        // The first value has to replace the NaN, because adding to NaN would stay NaN.
        if (std::isnan(out.avg)) {
            out.min = in.min;
            out.max = in.max;
            out.avg = in.avg * weight;
            continue;
        }
        // Comparisons with NaN are false, so an unset bound must be tested for explicitly or it
        // would never be filled.
        if (std::isnan(out.min) || in.min < out.min)
            out.min = in.min;
        if (std::isnan(out.max) || in.max > out.max)
            out.max = in.max;
        out.avg += weight * in.avg;
    }
}

// Divides in place, so it may run only once per accumulation. A channel without weight is left
// alone, which avoids a division by zero and keeps its NaN.
void MetaTrendOverview::averageSample(session::TREND_OVERVIEW_POINT& acc, const session::TREND_OVERVIEW_COUNTERS& c)
{
    for (int i = 0; i < session::TREND_OVERVIEW_CHANNEL_COUNT; ++i) {
        if (c[i] > 0.0f && std::isfinite(acc[i].avg))
            acc[i].avg /= c[i];
    }
}

void MetaTrendOverview::copySample(session::TREND_OVERVIEW_POINT& dst, const session::TREND_OVERVIEW_POINT& src)
{
    // The point is a plain array, which cannot be assigned.
    std::memcpy(dst, src, sizeof(session::TREND_OVERVIEW_POINT));
}

void MetaTrendOverview::resetMinMax(WITHOUT_MIN_MAX_POSITIONS&)
{
}

void MetaTrendOverview::setMinMax(WITHOUT_MIN_MAX_POSITIONS&, int, const session::TREND_OVERVIEW_POINT&) { }

void MetaTrendOverview::resetCounters(session::TREND_OVERVIEW_COUNTERS& c)
{
    for (auto& counter : c)
        counter = 0.0f;
}

// Weights are summed per channel: if a channel has a value for weight 60 and NaN for weight 30,
// its divisor stays 60.
void MetaTrendOverview::incrementCounters(session::TREND_OVERVIEW_COUNTERS& c, const session::TREND_OVERVIEW_POINT& s,
                                          float weight)
{
    for (int i = 0; i < session::TREND_OVERVIEW_CHANNEL_COUNT; ++i) {
        if (std::isfinite(s[i].avg) && std::isfinite(weight))
            c[i] += weight;
    }
}

} // namespace storage
