// The empty forms of the records, checked byte by byte.
#include "model/buffers/modeldefaults.h"
#include "support/recordimage.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>
#include <cstring>

using nivra_test::imageOf;

namespace {

// Copies the bytes instead of casting the pointer, which would break the aliasing rules. The
// offset is in bytes, and offset + 4 must not exceed the size of the record.
template <class T>
float floatAt(const T& record, size_t offset)
{
    float value;
    std::memcpy(&value, reinterpret_cast<const char*>(&record) + offset, sizeof(value));
    return value;
}

// Reads the raw bits, because NaN compares unequal to everything including itself and could not be
// checked with EXPECT_EQ as a float.
template <class T>
uint32_t wordAt(const T& record, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, reinterpret_cast<const char*>(&record) + offset, sizeof(value));
    return value;
}

// Positive sign, all exponent bits and the top mantissa bit set. Comparing with it demands this
// exact pattern, so a NaN with another sign or payload fails.
const uint32_t QUIET_NAN_BITS = 0x7fc00000u;

} // namespace

TEST(ModelDefaults, MetersEnergyHasTheDefaultTimeAndUnknownValues)
{
    EXPECT_EQ(kova::toQDateTime(model::DEFAULT_METERS_ENERGY.timestamp),
              QDateTime(QDate(2012, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(wordAt(model::DEFAULT_METERS_ENERGY, 4), 0u);
    EXPECT_EQ(wordAt(model::DEFAULT_METERS_ENERGY, 8), 0u);
    // Everything after the first three words is unknown, without exception, up to the end of the
    // record.
    for (size_t offset = 12; offset < sizeof(kova::KOVA_METERS_ENERGY); offset += 4)
        EXPECT_EQ(wordAt(model::DEFAULT_METERS_ENERGY, offset), QUIET_NAN_BITS) << "offset " << offset;
}

TEST(ModelDefaults, TrendEnergyHasUnknownValuesAndZeroEnergies)
{
    // 378691200 s are 4383 days, the span from 2000-01-01 to 2012-01-01, the default date of the
    // test above.
    EXPECT_EQ(wordAt(model::DEFAULT_TREND_ENERGY, 0), 378691200u);
    EXPECT_EQ(wordAt(model::DEFAULT_TREND_ENERGY, 8), 378691200u);
    for (size_t offset : {4u, 12u, 16u})
        EXPECT_EQ(wordAt(model::DEFAULT_TREND_ENERGY, offset), 0u) << "offset " << offset;
    for (size_t offset = 20; offset < sizeof(kova::KOVA_TREND_ENERGY); offset += 4) {
        // The end is exclusive: 56 bytes, or 14 words from 596 to 648, are zero, and the words on
        // both sides are NaN.
        const bool zero = offset >= 596 && offset < 652;
        EXPECT_EQ(wordAt(model::DEFAULT_TREND_ENERGY, offset), zero ? 0u : QUIET_NAN_BITS) << "offset " << offset;
    }
    EXPECT_TRUE(std::isnan(floatAt(model::DEFAULT_TREND_ENERGY, 672)));
}

TEST(ModelDefaults, BatteryIsFullUntilReported)
{
    EXPECT_EQ(nivra_system::DEFAULT_BATTERY_STATUS.capacityPercent, 100);
    EXPECT_EQ(nivra_system::DEFAULT_BATTERY_STATUS.chargeState, 2);
    for (size_t offset : {0u, 4u, 32u, 40u, 72u, 76u, 80u})
        EXPECT_EQ(wordAt(nivra_system::DEFAULT_BATTERY_STATUS, offset), 0u) << "offset " << offset;
}

// The session records' empty forms, compared with an image built from their
// layout: date-times at the default time, unknown values NaN, counters zero.
namespace {

// Builds the expected bytes of a record. All bytes start as zero, so only fields with another
// default are written, and counters or durations need no call. Offsets count from the start of the
// record and are not checked against its size.
class Image
{
public:
    explicit Image(int size)
        : bytes(size, '\0')
    {
    }
    void word(int offset, uint32_t value) { std::memcpy(bytes.data() + offset, &value, sizeof(value)); }
    void nan(int offset) { word(offset, QUIET_NAN_BITS); }
    // Sets only the seconds; the second word of the eight-byte time stays zero.
    void date(int offset) { word(offset, kova::DEFAULT_NIVRA_DATE_TIME.seconds); }
    // An empty accumulation state: three zero durations and a NaN sum.
    void accumulator(int offset) { nan(offset + 24); }
    void sample(int offset)
    {
        nan(offset);
        date(offset + 4);
    }
    // 56 bytes: two times each followed by a value, a third value at 24, and an accumulation state
    // at 28 whose sum lies at 28 + 24 = 52.
    void minMaxAvg(int o)
    {
        date(o);
        nan(o + 8);
        date(o + 12);
        nan(o + 20);
        nan(o + 24);
        nan(o + 52);
    }
    // As minMaxAvg, but each of the two extremes is followed by one more word whose default is 1.
    // That makes it 64 bytes and moves the sum to 36 + 24 = 60.
    void minMaxAvgPf(int o)
    {
        date(o);
        nan(o + 8);
        word(o + 12, 1);
        date(o + 16);
        nan(o + 24);
        word(o + 28, 1);
        nan(o + 32);
        nan(o + 60);
    }
    // Six samples of 12 bytes reach 72, four values reach 88, and four accumulation states of 28
    // bytes end at 200.
    void topMinMaxAvg(int o)
    {
        for (int k = 0; k < 6; ++k)
            sample(o + 12 * k);
        for (int k = 0; k < 4; ++k) {
            nan(o + 72 + 4 * k);
            accumulator(o + 88 + 28 * k);
        }
    }

    QByteArray bytes;
};

} // namespace

TEST(ModelDefaults, SessionRecordsMatchTheirLayout)
{
    Image sample(12);
    sample.sample(0);
    EXPECT_EQ(imageOf(session::DEFAULT_SAMPLE), sample.bytes);

    Image mma(56);
    mma.minMaxAvg(0);
    EXPECT_EQ(imageOf(session::DEFAULT_META_MIN_MAX_AVG), mma.bytes);

    Image pf(64);
    pf.minMaxAvgPf(0);
    EXPECT_EQ(imageOf(session::DEFAULT_META_MIN_MAX_AVG_PF), pf.bytes);

    Image top(200);
    top.topMinMaxAvg(0);
    EXPECT_EQ(imageOf(session::DEFAULT_META_TOP_MIN_MAX_AVG), top.bytes);

    // The parts adjoin without gaps from offset 36: 36 + 16 * 56 = 932, + 6 * 200 = 2132, + 8 * 64
    // = 2644, + 3 * 128 = 3028, + 2 * 32 = 3092, + 4 * 56 = 3316. A field that changes size
    // therefore moves every offset after it.
    Image trend(3316);
    trend.date(0);
    trend.date(8);
    for (int k = 0; k < 16; ++k)
        trend.minMaxAvg(36 + 56 * k);
    for (int k = 0; k < 6; ++k)
        trend.topMinMaxAvg(932 + 200 * k);
    for (int k = 0; k < 8; ++k)
        trend.minMaxAvgPf(2132 + 64 * k);
    for (int block : {2644, 2772, 2900})
        for (int k = 0; k < 4; ++k)
            trend.accumulator(block + 16 + 28 * k);
    for (int block : {3028, 3060})
        trend.accumulator(block + 4);
    for (int k = 0; k < 4; ++k)
        trend.minMaxAvg(3092 + 56 * k);
    EXPECT_EQ(imageOf(session::DEFAULT_META_TREND_ENERGY), trend.bytes);

    Image demand(72);
    demand.date(0);
    demand.date(8);
    // The state ends at 32 + 28 = 60, where the closing sample of 12 bytes begins.
    demand.accumulator(32);
    demand.sample(60);
    EXPECT_EQ(imageOf(session::DEFAULT_META_DEMAND_ENERGY), demand.bytes);

    Image data(280);
    data.date(4);
    data.date(12);
    EXPECT_EQ(imageOf(session::DEFAULT_META_SESSION_DATA), data.bytes);
}

TEST(ModelDefaults, SessionConfigurationStartsEmpty)
{
    EXPECT_EQ(session::DEFAULT_SESSION_CONFIG.energyCost, 0.1f);
    // isNull is stricter than isEmpty: a string set to "" would fail here.
    EXPECT_TRUE(session::DEFAULT_SESSION_CONFIG.name.isNull());
    EXPECT_TRUE(session::DEFAULT_SESSION_CONFIG.description.isNull());
    EXPECT_EQ(session::DEFAULT_SESSION_CONFIG.timing.getDurationOption(), 6);
    EXPECT_EQ(session::DEFAULT_SESSION_CONFIG.timing.getTrendInterval(), 60);
    EXPECT_EQ(session::DEFAULT_SESSION_CONFIG.timing.getDemandInterval(), 300);
    EXPECT_EQ(session::DEFAULT_SESSION_CONFIG.timing.getPlannedStartTime(), kova::toQDateTime(kova::DEFAULT_NIVRA_DATE_TIME));
}
