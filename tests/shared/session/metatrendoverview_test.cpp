// Decimation of trend records into the 320-point overview: slot boundaries
// and their tolerance, gaps, overlaps, ramps, long ranges and the
// power-factor folding of energy studies.
#include "session/metatrendoverview.h"

#include "nivra/datastreamversion.h"

#include <gtest/gtest.h>

#include <QDataStream>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Stands for a missing value; it never equals itself, so the tests look for it with std::isnan.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
const kova::KOVA_DATE_TIME BASE{400000000u, 0u};

// Takes a non-negative offset from BASE and splits it into whole seconds and microseconds:
// at(9949) is BASE plus 9 s and 949000 us. A negative remainder would wrap in the unsigned cast.
kova::KOVA_DATE_TIME at(int64_t ms)
{
    return kova::KOVA_DATE_TIME{static_cast<uint32_t>(BASE.seconds + ms / 1000),
                                static_cast<uint32_t>((ms % 1000) * 1000)};
}

// Only averages are filled and the memset leaves each min and max at 0. The extremes the tests
// expect in a point therefore come from sample averages. The three currents differ by factor, so a
// mixed-up channel shows.
kova::KOVA_TREND_ENERGY record(float power, float pf = 0.5f)
{
    kova::KOVA_TREND_ENERGY r;
    std::memset(&r, 0, sizeof(r));
    r.power[session::POWER_ACTIVE][3].avg = power;
    r.power[session::TREND_POWER_FACTOR_GROUP][3].avg = pf;
    r.current[0].avg = power;
    r.current[1].avg = power * 2;
    r.current[2].avg = power * 3;
    return r;
}

class OverviewFixture : public ::testing::Test
{
protected:
    // Tests also call this in mid-test to start again with an empty record. The record is made
    // first because the overview works on it through a raw pointer. 3200 s over 320 points gives
    // slots of 10 s.
    void SetUp() override
    {
        rec = std::make_unique<session::META_TREND_OVERVIEW>();
        ov = std::make_unique<storage::MetaTrendOverview>(rec.get());
        ov->setRange(BASE, 3200, 10);
    }

    void feed(int64_t fromMs, int64_t toMs, float power, float pf = 0.5f, uint32_t interval = 10)
    {
        ov->decimateSample(record(power, pf), at(fromMs), at(toMs), interval);
    }

    // Counts closed points only; what belongs to the slot still open sits in the accumulator and
    // counters.
    int count() const { return rec->buffer.count; }
    const kova::KOVA_MIN_MAX_AVG& point(int i, int channel = 0) const { return rec->buffer.points[i][channel]; }

    // Declared before the overview that points into it, so it is destroyed after it.
    std::unique_ptr<session::META_TREND_OVERVIEW> rec;
    std::unique_ptr<storage::MetaTrendOverview> ov;
};

} // namespace

TEST_F(OverviewFixture, SlotBoundaryTolerance)
{
    struct Case {
        int64_t endMs;
        int expectedCount;
    };
    // With 10 s slots a point closes once a sample ends within 50 ms of the boundary: 9949 ms
    // leaves it open, 9950 ms closes it. The second boundary behaves alike at 19949 and 19950 ms.
    // 35000 ms closes three and stays inside the fourth.
    const Case cases[] = {{9949, 0}, {9950, 1}, {10000, 1}, {19949, 1}, {19950, 2}, {35000, 3}};
    for (const Case& c : cases) {
        SetUp();
        feed(0, c.endMs, 5.0f);
        EXPECT_EQ(count(), c.expectedCount) << "end " << c.endMs;
    }
}

TEST_F(OverviewFixture, OneLongSampleClosesSeveralPointsWithOneValue)
{
    feed(0, 35000, 7.0f);
    ASSERT_EQ(count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(point(i).avg, 7.0f);
        EXPECT_FLOAT_EQ(point(i).min, 7.0f);
    }
    // The sample reaches 5 s into the fourth slot, yet that remainder is not carried over: the
    // open slot starts empty, with no weight.
    EXPECT_TRUE(std::isnan(rec->buffer.accumulator[0].avg));
    EXPECT_EQ(rec->buffer.counters[0], 0.0f);
}

TEST_F(OverviewFixture, RampAveragesTenSamplesPerPoint)
{
    // One-second samples numbered by their start put the values 10c to 10c + 9 into slot c. For c
    // = 100 these are 1000 to 1009, with mean 1004.5.
    for (int i = 0; i < 3200; ++i)
        feed(int64_t(i) * 1000, int64_t(i + 1) * 1000, float(i), 0.5f, 1);
    ASSERT_EQ(count(), 320);
    for (int c : {0, 1, 100, 319}) {
        EXPECT_FLOAT_EQ(point(c).avg, 10.0f * c + 4.5f) << c;
        EXPECT_FLOAT_EQ(point(c).min, 10.0f * c) << c;
        EXPECT_FLOAT_EQ(point(c).max, 10.0f * c + 9.0f) << c;
    }
    // Full: later samples only change the open point and the last end.
    feed(3200000, 3210000, 1.0f);
    // The count must stay at 320, as a further point would lie behind the end of the array.
    EXPECT_EQ(count(), 320);
    EXPECT_TRUE(rec->buffer.lastEnd == at(3210000));
    EXPECT_FLOAT_EQ(rec->buffer.accumulator[0].avg, 1.0f);
}

TEST_F(OverviewFixture, GapLeavesEmptyPoints)
{
    // Nothing covers 10 s to 40 s, so slots 1 to 3 close as NaN rather than repeating the value
    // before the gap. The sample up to 50 s then closes slot 4, which keeps each point at its
    // place in time.
    feed(0, 10000, 1.0f);
    feed(40000, 50000, 2.0f);
    ASSERT_EQ(count(), 5);
    EXPECT_FLOAT_EQ(point(0).avg, 1.0f);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(std::isnan(point(i).avg)) << i;
    EXPECT_FLOAT_EQ(point(4).avg, 2.0f);
}

TEST_F(OverviewFixture, OverlappingSampleIsDropped)
{
    feed(0, 5000, 1.0f);
    feed(1000, 5000, 100.0f); // same end: dropped
    EXPECT_FLOAT_EQ(rec->buffer.accumulator[0].avg, 0.5f); // 1.0 weighted 5/10
    // One microsecond past the last end is enough for a sample to be taken, although it begins a
    // second before that end. The end decides, not the begin.
    const kova::KOVA_DATE_TIME end{at(5000).seconds, 1u};
    ov->decimateSample(record(3.0f), at(4000), end, 10);
    EXPECT_TRUE(rec->buffer.lastEnd == end);
    // Asks only that weight was added to the half slot already there, not how much.
    EXPECT_GT(rec->buffer.counters[0], 0.5f);
}

TEST_F(OverviewFixture, SampleBeforeTheRangeCountsAsElapsedZero)
{
    // The sample ends 10 s before BASE. Unsigned subtraction would turn that into a huge elapsed
    // time and close the whole range at once.
    ov->decimateSample(record(1.0f), kova::KOVA_DATE_TIME{BASE.seconds - 20, 0u},
                       kova::KOVA_DATE_TIME{BASE.seconds - 10, 0u}, 10);
    EXPECT_EQ(count(), 0);
    SetUp();
    // In a range of no length all slot boundaries lie at zero, so the first sample closes all 320
    // points with its value.
    ov->setRange(BASE, 0, 10);
    feed(0, 1000, 4.0f);
    EXPECT_EQ(count(), 320);
    EXPECT_FLOAT_EQ(point(319).min, 4.0f);
}

TEST_F(OverviewFixture, RangesLongerThan24DaysOr68YearsSpreadEvenly)
{
    // Milliseconds beyond 32 bits, then seconds beyond them too.
    for (const int64_t seconds : {int64_t(3000000), int64_t(3000000000)}) {
        SetUp();
        ov->setRange(BASE, seconds, 60);
        // Half a slot past the middle: single-precision boundaries of so
        // long a range lie a fraction of a second off.
        feed(0, seconds * 500 + seconds * 1000 / 640, 1.0f, 0.5f, 60);
        // For 3000000 s a slot lasts 9375 s. The first sample ends 4687.5 s past the middle, which
        // closes 160 slots and leaves the next one half full.
        EXPECT_EQ(count(), 160) << seconds;
        feed(seconds * 500 + seconds * 1000 / 640, seconds * 1000, 2.0f, 0.5f, 60);
        EXPECT_EQ(count(), 320) << seconds;
    }
}

// A session without an end: a slot per sample at first, then slots that
// double whenever the samples reach the last one, so that the closed points
// always span what was recorded and end as a fixed range of that length
// would. Power factors of both signs check that points merge on the
// averaging scale.
TEST_F(OverviewFixture, AGrowingRangeDoublesItsSlotsAsAFixedRangeOfItsLengthWouldHoldThem)
{
    // Every third sample is -0.9, the others lie between 0.8 and 0.849, so nearly each merge joins
    // both signs.
    const auto pf = [](int i) { return i % 3 == 0 ? -0.9f : 0.8f + 0.001f * float(i % 50); };
    ov->setGrowingRange(BASE, 1);
    EXPECT_EQ(ov->getRangeSeconds(), 320);
    auto fixedRecord = std::make_unique<session::META_TREND_OVERVIEW>();
    storage::MetaTrendOverview fixed(fixedRecord.get());
    // 1280 s is where the growing range arrives after 1000 samples: 320 s doubles to 640 s and
    // then to 1280 s, with slots of 4 s.
    fixed.setRange(BASE, 1280, 1);
    for (int i = 0; i < 1000; ++i) {
        feed(int64_t(i) * 1000, int64_t(i + 1) * 1000, float(i), pf(i), 1);
        fixed.decimateSample(record(float(i), pf(i)), at(int64_t(i) * 1000), at(int64_t(i + 1) * 1000), 1);
        // After 60 samples nothing has doubled yet, so each one-second sample is still a point of
        // its own.
        if (i == 59) {
            EXPECT_EQ(count(), 60);
            EXPECT_FLOAT_EQ(point(59).avg, 59.0f);
        }
    }
    EXPECT_EQ(ov->getRangeSeconds(), 1280);
    ASSERT_EQ(count(), 250);
    ASSERT_EQ(fixedRecord->buffer.count, 250);
    for (int c = 0; c < 250; ++c) {
        const auto& grown = rec->buffer.points[c];
        const auto& planned = fixedRecord->buffer.points[c];
        for (int channel = 0; channel < 2; ++channel) {
            // Averages merged in steps round differently from those summed in one go, hence the
            // tolerance; extremes are only picked, never summed.
            EXPECT_NEAR(grown[channel].avg, planned[channel].avg, 1e-4f) << c << " " << channel;
            EXPECT_FLOAT_EQ(grown[channel].min, planned[channel].min) << c << " " << channel;
            EXPECT_FLOAT_EQ(grown[channel].max, planned[channel].max) << c << " " << channel;
        }
    }
    // The first slot now holds samples 0 to 3, whose mean is 1.5. Entries behind the count must
    // read as NaN again after merging.
    EXPECT_FLOAT_EQ(point(0).avg, 1.5f);
    EXPECT_TRUE(std::isnan(point(250).avg));

    // A gap doubles it as often as it takes to hold the next sample: slots
    // of 32 s, up to the gap's end at 10000 s.
    feed(10000000, 10001000, 5.0f, 0.5f, 1);
    // Three doublings, 1280 to 2560 to 5120 to 10240 s, make room for an end at 10001 s. 312 slots
    // of 32 s are complete by then, and the first averages samples 0 to 31.
    EXPECT_EQ(ov->getRangeSeconds(), 10240);
    EXPECT_EQ(count(), 312);
    EXPECT_FLOAT_EQ(point(0).avg, 15.5f);
}

// The range of a record read back follows from its last end: decimation
// goes on there as if it had never stopped.
TEST_F(OverviewFixture, AGrowingRecordReadBackResumesAtItsRange)
{
    ov->setGrowingRange(BASE, 10);
    for (int i = 0; i < 700; ++i)
        feed(int64_t(i) * 10000, int64_t(i + 1) * 10000, float(i));
    // 700 samples of 10 s reach 7000 s, so the initial 3200 s has doubled twice.
    ASSERT_EQ(ov->getRangeSeconds(), 12800);

    auto readBack = std::make_unique<session::META_TREND_OVERVIEW>();
    // The overview is constructed before the contents are copied in, because its constructor
    // resets the record it is given. setGrowingRange afterwards must keep those contents and find
    // 12800 s from the last end alone.
    storage::MetaTrendOverview resumed(readBack.get());
    *readBack = *rec;
    resumed.setGrowingRange(BASE, 10);
    EXPECT_EQ(resumed.getRangeSeconds(), 12800);
    for (int i = 700; i < 1500; ++i) {
        feed(int64_t(i) * 10000, int64_t(i + 1) * 10000, float(i));
        resumed.decimateSample(record(float(i)), at(int64_t(i) * 10000), at(int64_t(i + 1) * 10000), 10);
    }
    EXPECT_EQ(ov->getRangeSeconds(), 25600);
    // Comparing bytes also covers the open accumulator and the empty points, where NaN would fail
    // an ordinary comparison.
    EXPECT_EQ(0, std::memcmp(readBack.get(), rec.get(), sizeof(*rec)));
    // A doubling halves 320 full points to 160, and closed points only increase until the next
    // one.
    EXPECT_GE(count(), 160);
}

// Power factors are ordered and averaged by their distance from 1, with negative ones on the other
// side: -0.95 lies at -0.05 and 0.95 at 0.05. Their mean is 0, which reads back as 1.0, where a
// plain mean would give 0.
TEST_F(OverviewFixture, PowerFactorFoldingAcrossTheSignChange)
{
    feed(0, 5000, 1.0f, -0.95f);
    feed(5000, 10000, 1.0f, 0.95f);
    ASSERT_EQ(count(), 1);
    EXPECT_FLOAT_EQ(point(0, 1).min, -0.95f);
    EXPECT_FLOAT_EQ(point(0, 1).max, 0.95f);
    EXPECT_FLOAT_EQ(point(0, 1).avg, 1.0f);

    feed(10000, 15000, 1.0f, 0.5f);
    feed(15000, 20000, 1.0f, 0.9f);
    // On that scale 0.9 lies at 0.1 and 0.5 at 0.5, so the minimum is the numerically larger power
    // factor.
    EXPECT_FLOAT_EQ(point(1, 1).min, 0.9f);
    EXPECT_FLOAT_EQ(point(1, 1).max, 0.5f);

    feed(20000, 30000, 1.0f, 0.0f);
    // Zero is a real power factor and must not be taken for a missing one. Channel 2 stays empty
    // in this study.
    EXPECT_FLOAT_EQ(point(2, 1).avg, 0.0f);
    EXPECT_TRUE(std::isnan(point(2, 2).avg));
}

TEST_F(OverviewFixture, MissingAndInfiniteValues)
{
    feed(0, 10000, NaN, 0.8f);
    EXPECT_TRUE(std::isnan(point(0, 0).avg));
    EXPECT_FLOAT_EQ(point(0, 1).avg, 0.8f);

    feed(10000, 15000, std::numeric_limits<float>::infinity());
    // An infinite sample adds no weight, but it stays in the accumulator: the valid 2.0 in the
    // second half of the slot cannot bring the point back to a finite value.
    EXPECT_EQ(rec->buffer.counters[0], 0.0f);
    feed(15000, 20000, 2.0f);
    EXPECT_TRUE(std::isinf(point(1, 0).avg));
}

TEST_F(OverviewFixture, LoadStudyChannelsAndStreamRoundTrip)
{
    // Constructing an overview sets the record back to study type 1, whatever it held; reset(2)
    // then selects the study whose three channels are the phase currents.
    rec->studyType = 2;
    storage::MetaTrendOverview again(rec.get());
    EXPECT_EQ(rec->studyType, 1u);
    EXPECT_EQ(rec->buffer.count, 0);

    again.reset(2);
    again.setRange(BASE, 3200, 10);
    again.decimateSample(record(2.0f), at(0), at(10000), 10);
    EXPECT_FLOAT_EQ(rec->buffer.points[0][0].avg, 2.0f);
    EXPECT_FLOAT_EQ(rec->buffer.points[0][1].avg, 4.0f);
    EXPECT_FLOAT_EQ(rec->buffer.points[0][2].avg, 6.0f);

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(nivra::DATA_STREAM_VERSION);
    out << *rec;
    // 320 points of 3 channels with 3 four-byte floats take 11520 bytes, leaving 64 for the other
    // fields. A change here means stored records no longer read back.
    ASSERT_EQ(bytes.size(), 11584);
    session::META_TREND_OVERVIEW copy;
    QDataStream in(bytes);
    in >> copy;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(0, std::memcmp(&copy, rec.get(), sizeof(copy)));
}

TEST_F(OverviewFixture, DamagedCountNeverWritesOutsideTheBuffer)
{
    // Used as an index, -5 would write in front of the first point. Samples for the whole range
    // must leave such a count as it is.
    rec->buffer.count = -5;
    feed(0, 3200000, 1.0f);
    EXPECT_EQ(rec->buffer.count, -5);
}
