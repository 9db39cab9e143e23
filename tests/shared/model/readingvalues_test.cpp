/*
 * Checks the free functions that take single readings out of a live record, derive power-factor
 * signs and symbols, and accumulate minima, maxima and averages. Records are filled by byte
 * offset, so the lookup tests pin down the binary layout: a moved field breaks them even if the
 * code still compiles. NaN means unknown throughout, and much of the checking concerns how it,
 * infinities and signed zeros pass through merging, summing and dividing.
 */
#include "kova/kovastructures.h"
#include "model/readingvalues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace model;

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// Writes a float at a byte offset, which must leave room for four bytes inside the record. memcpy
// does this without aliasing trouble.
void put(kova::KOVA_METERS_ENERGY& record, int offset, float value)
{
    std::memcpy(reinterpret_cast<char*>(&record) + offset, &value, sizeof value);
}

// A record whose float at byte offset o holds o itself, so each reading
// shows where its value came from.
kova::KOVA_METERS_ENERGY offsetRecord()
{
    kova::KOVA_METERS_ENERGY record = {};
    // Starts at 8, where the first float read below, the frequency, lies; the bytes before stay 0.
    // Offsets this small are exact as floats, so they can be compared with ==.
    for (int offset = 8; offset < int(sizeof record); offset += 4)
        put(record, offset, float(offset));
    return record;
}

// Equality that also accepts NaN against NaN, which == never does. It does not tell 0 from -0.
bool sameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

TEST(ReadingValues, PowerFactorSymbols)
{
    // The symbol needs a magnitude strictly between 0.005 and 0.995: 0.0051 and 0.9949 get one,
    // 0.005 and 0.995 are resistive. The second number then chooses, positive for inductive and
    // negative for capacitive, while the sign of the power factor itself plays no part: -0.5 with
    // 0.3 is inductive. Zero, NaN or infinity in the sign, or a power factor that is not finite,
    // gives resistive.
    struct Case {
        float pf, sign;
        SYMBOL expected;
    } cases[] = {
        {0.8f, 0.9f, SYMBOL_INDUCTIVE},
        {0.8f, -0.9f, SYMBOL_CAPACITIVE},
        {0.8f, 0.0f, SYMBOL_RESISTIVE},
        {0.8f, -0.0f, SYMBOL_RESISTIVE},
        {-0.5f, 0.3f, SYMBOL_INDUCTIVE},
        {-0.5f, -0.3f, SYMBOL_CAPACITIVE},
        {0.0051f, 1.0f, SYMBOL_INDUCTIVE},
        {0.9949f, -1.0f, SYMBOL_CAPACITIVE},
        {0.995f, 1.0f, SYMBOL_RESISTIVE},
        {-0.995f, 1.0f, SYMBOL_RESISTIVE},
        {1.0f, 1.0f, SYMBOL_RESISTIVE},
        {0.005f, 1.0f, SYMBOL_RESISTIVE},
        {-0.005f, -1.0f, SYMBOL_RESISTIVE},
        {0.0f, 1.0f, SYMBOL_RESISTIVE},
        {NaN, 1.0f, SYMBOL_RESISTIVE},
        {0.8f, NaN, SYMBOL_RESISTIVE},
        {0.8f, INF, SYMBOL_RESISTIVE},
        {INF, 1.0f, SYMBOL_RESISTIVE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getPowerFactorSymbol(c.pf, c.sign), c.expected) << c.pf << " " << c.sign;
}

TEST(ReadingValues, ValuesComeFromTheirPlaceInTheLiveRecord)
{
    const kova::KOVA_METERS_ENERGY record = offsetRecord();
    // Phases lie four bytes apart with the total after C, so kW_Total is at 96 + 3 * 4 = 108. The
    // IC, FR and CMB variants of a power factor share one field, for example 156 for the total.
    // They come out positive here because every active power in this record is positive.
    struct Case {
        READING reading;
        float expected; // the byte offset, NaN where the record carries none
    } cases[] = {
        {READING_FREQ, 8},          {READING_V_AN, 12},          {READING_V_CA, 32},
        {READING_I_A, 36},          {READING_I_C, 44},           {READING_THD_V_A, 72},
        {READING_THD_I_C, 92},      {READING_AUX_1, 224},        {READING_AUX_2, 228},
        {READING_kW_A, 96},         {READING_kW_Total, 108},     {READING_kVA_A, 112},
        {READING_kvar_Total, 140},  {READING_PF_IC_A, 144},      {READING_PF_IC_Total, 156},
        {READING_PF_FR_B, 148},     {READING_PF_CMB_Total, 156}, {READING_kW_F0_A, 160},
        {READING_kvar_F0_Total, 204}, {READING_DPF_IC_F0_B, 212}, {READING_DPF_FR_F0_Total, 220},
        {READING_DPF_CMB_F0_A, 208}, {READING_I_N, NaN},          {READING_UNBALANCE_V, NaN},
        {READING_UNBALANCE_I, NaN}, {READING_ACTIVE_ENERGY_A, NaN}, {READING_SUPPLIED_ACTIVE_ENERGY, NaN},
        {READING_GUARD, NaN},       {READING(-3), NaN},
    };
    // Also covers readings a live record does not carry and numbers outside the valid range, such
    // as -3; both must give NaN.
    for (const Case& c : cases)
        EXPECT_TRUE(sameFloat(getReadingValue(c.reading, record), c.expected))
            << readingName(c.reading).toStdString() << " gave " << getReadingValue(c.reading, record);
}

TEST(ReadingValues, PowerFactorsTakeTheSignOfTheActivePower)
{
    kova::KOVA_METERS_ENERGY record = {};
    // Offset 148 is the power factor of phase B and 100 the active power of the same phase.
    put(record, 148, 0.7f);
    put(record, 100, -1200.0f);
    EXPECT_FLOAT_EQ(getReadingValue(READING_PF_FR_B, record), -0.7f);
    EXPECT_FLOAT_EQ(getReadingValue(READING_PF_CMB_B, record), -0.7f);
    // The IC variant returns the field as stored, unaffected by the negative power.
    EXPECT_FLOAT_EQ(getReadingValue(READING_PF_IC_B, record), 0.7f);

    // The FR and CMB variants combine the magnitude of the power factor with the sign of the
    // power, so -0.7 at 1200 W becomes 0.7. Because the sign bit is copied and not found by
    // comparing with 0, -0 and a NaN with its sign bit set both give a negative result.
    struct Case {
        float pf, power, expected;
    } cases[] = {
        {-0.7f, 1200.0f, 0.7f},
        {0.7f, -0.0f, -0.7f}, // the sign bit itself counts
        {0.7f, 0.0f, 0.7f},
        {0.7f, -NaN, -0.7f},
    };
    for (const Case& c : cases) {
        // Displacement power factor of phase C, at 208 + 2 * 4; its sign comes from the
        // fundamental active power of that phase, at 160 + 2 * 4 = 168.
        put(record, 216, c.pf);
        put(record, 168, c.power);
        EXPECT_FLOAT_EQ(getReadingValue(READING_DPF_FR_F0_C, record), c.expected) << c.pf << " " << c.power;
        EXPECT_FLOAT_EQ(getReadingValue(READING_DPF_CMB_F0_C, record), c.expected);
        EXPECT_FLOAT_EQ(getReadingValue(READING_DPF_IC_F0_C, record), c.pf);
    }
}

TEST(ReadingValues, SymbolsOfPowerFactorReadings)
{
    kova::KOVA_METERS_ENERGY record = {};
    put(record, 156, 0.8f);  // power factor, total
    put(record, 220, -0.9f); // displacement power factor, total
    put(record, 144, 0.8f);
    put(record, 208, 0.9f);
    // The magnitude is that of the reading, 0.8, but the sign comes from the displacement power
    // factor of the same phase, -0.9: capacitive although 0.8 is positive.
    EXPECT_EQ(getReadingSymbol(READING_PF_IC_Total, record), SYMBOL_CAPACITIVE);
    EXPECT_EQ(getReadingSymbol(READING_PF_FR_Total, record), SYMBOL_CAPACITIVE);
    EXPECT_EQ(getReadingSymbol(READING_DPF_CMB_F0_Total, record), SYMBOL_CAPACITIVE);
    // Phase A has 0.9 at offset 208, hence inductive; the negative total does not affect it.
    EXPECT_EQ(getReadingSymbol(READING_PF_CMB_A, record), SYMBOL_INDUCTIVE);
    EXPECT_EQ(getReadingSymbol(READING_DPF_IC_F0_A, record), SYMBOL_INDUCTIVE);
    EXPECT_EQ(getReadingSymbol(READING_PF_FR_B, record), SYMBOL_RESISTIVE); // zeros
    // Readings other than power factors have no symbol of their own and report resistive.
    EXPECT_EQ(getReadingSymbol(READING_kW_A, record), SYMBOL_RESISTIVE);
    EXPECT_EQ(getReadingSymbol(READING_GUARD, record), SYMBOL_RESISTIVE);
}

TEST(ReadingValues, MinMaxAvgMerging)
{
    // A source without average is skipped whole, so the first row keeps min 1 although 0.5 is
    // smaller. Otherwise the smaller min and larger max win, a NaN on one side yields to the
    // other, and the target's average is left alone: {NaN, NaN, NaN} with {0.5, 4, 2} ends as
    // {0.5, 4, NaN}.
    struct Case {
        kova::KOVA_MIN_MAX_AVG target, source, expected;
    } cases[] = {
        {{1, 5, 3}, {0.5f, 4, NaN}, {1, 5, 3}},
        {{1, 5, 3}, {0.5f, 4, 2}, {0.5f, 5, 3}},
        {{1, 5, 3}, {2, 6, 2}, {1, 6, 3}},
        {{NaN, NaN, NaN}, {0.5f, 4, 2}, {0.5f, 4, NaN}},
        {{NaN, 5, 3}, {0.5f, NaN, 2}, {0.5f, 5, 3}},
        {{NaN, NaN, 3}, {NaN, NaN, 2}, {NaN, NaN, 3}},
    };
    for (const Case& c : cases) {
        // Merging changes its first argument, so a copy is used and the table stays constant.
        kova::KOVA_MIN_MAX_AVG t = c.target;
        mergeMinMax(t, c.source);
        EXPECT_TRUE(sameFloat(t.min, c.expected.min)) << t.min;
        EXPECT_TRUE(sameFloat(t.max, c.expected.max)) << t.max;
        EXPECT_TRUE(sameFloat(t.avg, c.expected.avg)) << t.avg;
    }

    kova::KOVA_MIN_MAX_AVG record = {1, 2, 3};
    clearMinMaxAvg(record);
    EXPECT_TRUE(std::isnan(record.min) && std::isnan(record.max) && std::isnan(record.avg));
    // Only the source's average counts: 4 fills all three fields, and its 1 and 9 are ignored.
    setMinMaxAvgFromAvg(record, kova::KOVA_MIN_MAX_AVG{1, 9, 4});
    EXPECT_TRUE(record.min == 4 && record.max == 4 && record.avg == 4);
}

TEST(ReadingValues, MinMaxMergingWithSymbols)
{
    MIN_MAX_AVG_WITH_SYMBOLS target = {0.5f, 0.9f, 0.7f, SYMBOL_INDUCTIVE, SYMBOL_INDUCTIVE};
    // Equal values keep the target's symbols; strictly better ones bring theirs.
    mergeMinMaxWithSymbols(target, {0.5f, 0.95f, 0.8f, SYMBOL_CAPACITIVE, SYMBOL_CAPACITIVE});
    // A tie at 0.5 leaves the inductive symbol in place, while 0.95 beats 0.9 and brings its
    // capacitive one.
    EXPECT_EQ(target.min, 0.5f);
    EXPECT_EQ(target.minSymbol, SYMBOL_INDUCTIVE);
    EXPECT_EQ(target.max, 0.95f);
    EXPECT_EQ(target.maxSymbol, SYMBOL_CAPACITIVE);
    // A source without average changes nothing.
    mergeMinMaxWithSymbols(target, {0.1f, 1.0f, NaN, SYMBOL_RESISTIVE, SYMBOL_RESISTIVE});
    // 0.1 would have been a new minimum, had the source's average been known.
    EXPECT_EQ(target.min, 0.5f);
    EXPECT_EQ(target.maxSymbol, SYMBOL_CAPACITIVE);

    MIN_MAX_AVG_WITH_SYMBOLS empty;
    // Needed before the first merge: NaN lets the first source win, where leftover numbers could
    // keep it out.
    clearMinMaxAvgWithSymbols(empty);
    EXPECT_TRUE(std::isnan(empty.min) && std::isnan(empty.avg));
    EXPECT_EQ(empty.minSymbol, SYMBOL_RESISTIVE);
    EXPECT_EQ(empty.maxSymbol, SYMBOL_RESISTIVE);
    mergeMinMaxWithSymbols(empty, {0.2f, 0.3f, 0.25f, SYMBOL_CAPACITIVE, SYMBOL_INDUCTIVE});
    EXPECT_EQ(empty.min, 0.2f);
    EXPECT_EQ(empty.max, 0.3f);
    // Merging does not fill the average; that has to be computed separately.
    EXPECT_TRUE(std::isnan(empty.avg));
    EXPECT_EQ(empty.minSymbol, SYMBOL_CAPACITIVE);
    EXPECT_EQ(empty.maxSymbol, SYMBOL_INDUCTIVE);

    // A target minimum without value takes the source's along with its symbol.
    MIN_MAX_AVG_WITH_SYMBOLS partial = {NaN, 0.9f, 0.7f, SYMBOL_RESISTIVE, SYMBOL_INDUCTIVE};
    // Each side is decided by itself: the minimum is taken over, but 0.8 does not beat 0.9, so the
    // maximum and its symbol stay.
    mergeMinMaxWithSymbols(partial, {0.6f, 0.8f, 0.7f, SYMBOL_CAPACITIVE, SYMBOL_CAPACITIVE});
    EXPECT_EQ(partial.min, 0.6f);
    EXPECT_EQ(partial.minSymbol, SYMBOL_CAPACITIVE);
    EXPECT_EQ(partial.max, 0.9f);
    EXPECT_EQ(partial.maxSymbol, SYMBOL_INDUCTIVE);

    MIN_MAX_AVG_WITH_SYMBOLS fromAvg;
    // The first record's average becomes all three values, and the second's supplies the sign for
    // both symbols: 0.8 with -0.9 is capacitive. The other fields of either record are not used.
    setMinMaxAvgFromAvgWithSymbols(fromAvg, kova::KOVA_MIN_MAX_AVG{0, 1, 0.8f}, kova::KOVA_MIN_MAX_AVG{0, 0, -0.9f});
    EXPECT_TRUE(fromAvg.min == 0.8f && fromAvg.max == 0.8f && fromAvg.avg == 0.8f);
    EXPECT_EQ(fromAvg.minSymbol, SYMBOL_CAPACITIVE);
    EXPECT_EQ(fromAvg.maxSymbol, SYMBOL_CAPACITIVE);
}

TEST(ReadingValues, AverageSumsAndCounters)
{
    // A NaN sum means nothing added yet and is replaced by the first known value; a NaN addend is
    // skipped. Once infinite, the sum stays as it is: INF and -INF give INF, where plain addition
    // would give NaN.
    struct SumCase {
        float sum, x, expected;
    } sums[] = {
        {NaN, 2, 2}, {NaN, NaN, NaN}, {NaN, INF, INF}, {3, NaN, 3}, {3, 2, 5},
        {3, INF, INF}, {3, -INF, -INF}, {INF, 2, INF}, {INF, -INF, INF}, {-INF, NaN, -INF},
    };
    for (const SumCase& c : sums) {
        float sum = c.sum;
        addToAvgSum(sum, c.x);
        EXPECT_TRUE(sameFloat(sum, c.expected)) << c.sum << " + " << c.x << " gave " << sum;
    }

    // An infinite sum passes through even with a count of 0. A finite one needs a finite count
    // other than 0: 10 / 4 = 2.5, but 10 over 0, NaN or INF gives NaN.
    struct DivideCase {
        float sum, count, expected;
    } divisions[] = {
        {10, 0, NaN}, {10, 4, 2.5f}, {INF, 4, INF}, {NaN, 4, NaN}, {10, NaN, NaN}, {10, INF, NaN}, {-INF, 0, -INF},
    };
    for (const DivideCase& c : divisions)
        EXPECT_TRUE(sameFloat(divideAvgSum(c.sum, c.count), c.expected)) << c.sum << " / " << c.count;

    // The last argument is added only if both it and the value are finite. The first call gives 1
    // + 0.5 = 1.5, and the three after it change nothing, so that time without a usable value does
    // not dilute an average.
    float counter = 1.0f;
    addToCounter(counter, 5.0f, 0.5f);
    addToCounter(counter, NaN, 0.5f);
    addToCounter(counter, 5.0f, INF);
    addToCounter(counter, -INF, 1.0f);
    EXPECT_EQ(counter, 1.5f);
}
