// File times, data tables and the raw images of the statistics records.
#include "session/sessionstructures.h"

#include "nivra/datastreamversion.h"
#include "session/kovadatetimearithmetic.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDataStream>

#include <cmath>
#include <cstring>

namespace {

// Copies exactly size bytes, zeros and padding included, so layouts are compared as they lie in
// memory. Objects compared this way need every byte set, or padding could differ between equal
// values.
QByteArray bytesOf(const void* data, int size)
{
    return QByteArray(static_cast<const char*>(data), size);
}

} // namespace

TEST(FileTime, KnownValuesAndByteImage)
{
    // high and low are the halves of a count of 100 ns steps since 1601, while in counts seconds
    // and microseconds since 2000. The third case is the second plus half a second: 5000000 steps,
    // or 0x4C4B40, take low from 0x4DFB8000 to 0x4E47CB40.
    struct Case {
        kova::KOVA_DATE_TIME in;
        uint32_t high;
        uint32_t low;
    };
    const Case cases[] = {
        {{0u, 0u}, 0x01BF53EBu, 0x256D4000u},
        {kova::DEFAULT_NIVRA_DATE_TIME, 0x01CCC818u, 0x4DFB8000u},
        {{378691200u, 500000u}, 0x01CCC818u, 0x4E47CB40u},
    };
    for (const Case& c : cases) {
        const session::FILE_TIME ft = session::toFileTime(c.in);
        EXPECT_EQ(ft.high, c.high);
        EXPECT_EQ(ft.low, c.low);
        const kova::KOVA_DATE_TIME back = session::fromFileTime(ft);
        EXPECT_EQ(back.seconds, c.in.seconds);
        EXPECT_EQ(back.microseconds, c.in.microseconds);
    }
    const session::FILE_TIME zero = session::toFileTime(kova::KOVA_DATE_TIME{0u, 0u});
    // The high half comes first in memory and each half is little-endian, so 0x01BF53EB appears as
    // EB 53 BF 01. Swapping the two fields would pass the checks above and fail only here.
    EXPECT_EQ(bytesOf(&zero, 8), QByteArray::fromHex("EB53BF0100406D25"));
}

TEST(FileTime, RoundTripUpTo2038AndBefore2000GivesZero)
{
    for (uint32_t s = 0; s < kova::KOVA_MAX_SECONDS; s += 7777777u) {
        // The remainder keeps the microseconds below 1000000 even where the product wraps; s =
        // 7777777 gives 111101.
        const kova::KOVA_DATE_TIME t{s, (s * 13u) % 1000000u};
        const kova::KOVA_DATE_TIME back = session::fromFileTime(session::toFileTime(t));
        EXPECT_EQ(back.seconds, t.seconds);
        EXPECT_EQ(back.microseconds, t.microseconds);
    }
    // A zero file time lies in 1601, and unsigned seconds since 2000 cannot express that, so it
    // has to become zero instead of a wrapped, far later time.
    const kova::KOVA_DATE_TIME none = session::fromFileTime(session::FILE_TIME{0u, 0u});
    EXPECT_EQ(none.seconds, 0u);
    EXPECT_EQ(none.microseconds, 0u);
}

TEST(DataTables, TrendAndDemandTablesCarryTheRecordFromByte16)
{
    kova::KOVA_TREND_ENERGY trend;
    // A non-zero pattern in every byte makes lost or shifted data show up. The two times are set
    // afterwards because 0x5A5A5A5A microseconds is far above 999999 and would not be a valid time
    // to convert.
    std::memset(&trend, 0x5A, sizeof(trend));
    trend.begin = kova::KOVA_DATE_TIME{378691200u, 0u};
    trend.end = kova::KOVA_DATE_TIME{378691260u, 250000u};
    const session::TREND_TABLE table = session::toTrendTable(trend);
    const QByteArray image = bytesOf(&table, sizeof(table));
    // Two little-endian 16-bit words: 0x0040, then the table size 0x02A8, which is 680 bytes.
    EXPECT_EQ(image.left(4), QByteArray::fromHex("4000A802"));
    // The table spends 4 header bytes and two 8-byte file times before the shared part, the record
    // only its two 8-byte times. Byte 20 of the one therefore matches byte 16 of the other.
    EXPECT_EQ(image.mid(20), bytesOf(&trend, sizeof(trend)).mid(16));
    const kova::KOVA_TREND_ENERGY back = session::fromTrendTable(table);
    EXPECT_EQ(0, std::memcmp(&back, &trend, sizeof(trend)));

    kova::KOVA_DEMAND_ENERGY demand;
    std::memset(&demand, 0x33, sizeof(demand));
    demand.begin = kova::KOVA_DATE_TIME{400000000u, 0u};
    demand.end = kova::KOVA_DATE_TIME{400000900u, 0u};
    const session::DEMAND_TABLE dt = session::toDemandTable(demand);
    // The demand table starts with 0x0041 and its own size, 0x0068 or 104 bytes.
    EXPECT_EQ(bytesOf(&dt, 4), QByteArray::fromHex("41006800"));
    const kova::KOVA_DEMAND_ENERGY dback = session::fromDemandTable(dt);
    EXPECT_EQ(0, std::memcmp(&dback, &demand, sizeof(demand)));
}

TEST(MetaRecords, DefaultsAreUnsetTimesNaNAndSymbolOne)
{
    const session::META_TREND_ENERGY& t = session::DEFAULT_META_TREND_ENERGY;
    EXPECT_TRUE(t.start == kova::DEFAULT_NIVRA_DATE_TIME);
    EXPECT_EQ(t.recordCount, 0u);
    // NaN compares unequal even to itself, so unset extremes need isnan. Energy sums start at 0.0
    // instead, because adding to NaN would stay NaN.
    EXPECT_TRUE(std::isnan(t.voltage[0].min));
    EXPECT_TRUE(t.voltage[0].minTime == kova::DEFAULT_NIVRA_DATE_TIME);
    EXPECT_TRUE(std::isnan(t.power[2].topPositive[1].value));
    EXPECT_EQ(t.powerFactor[3].minSymbol, 1);
    EXPECT_EQ(t.displacementPowerFactor[0].maxSymbol, 1);
    EXPECT_EQ(t.activeEnergy.value[3], 0.0f);
    EXPECT_TRUE(std::isnan(t.activeEnergy.acc[3].value));
    EXPECT_EQ(session::DEFAULT_META_DEMAND_ENERGY.energy, 0.0f);
    EXPECT_TRUE(std::isnan(session::DEFAULT_META_DEMAND_ENERGY.maxDemand.value));
    EXPECT_EQ(session::DEFAULT_META_SESSION_DATA.state, 0);
    EXPECT_EQ(session::DEFAULT_META_SESSION_DATA.name[0], 0);
}

TEST(MetaRecords, SessionNameIsUtf16CutTo126)
{
    session::META_SESSION_DATA data = session::DEFAULT_META_SESSION_DATA;
    session::setMetaSessionName(data, QStringLiteral("ES.001"));
    const QByteArray image = bytesOf(&data, sizeof(data));
    // The name starts at byte 24: six UTF-16 units, low byte first, and a zero unit make 14 bytes.
    // With 128 units the field ends at 24 + 256 = 280, the end of the record.
    EXPECT_EQ(image.mid(24, 14), QByteArray::fromHex("450053002E0030003000310000 00").replace(' ', ""));
    EXPECT_EQ(image.mid(38), QByteArray(280 - 38, '\0'));

    // Of 200 characters 126 are kept, which leaves the last two of the 128 units zero, so the name
    // stays terminated.
    session::setMetaSessionName(data, QString(200, QLatin1Char('z')));
    EXPECT_EQ(session::metaSessionName(data).size(), 126);
    EXPECT_EQ(data.name[126], 0);
    EXPECT_EQ(data.name[127], 0);
}

TEST(MetaRecords, RawStreamsRoundTripAndShortReadsFail)
{
    session::META_TREND_ENERGY trend = session::DEFAULT_META_TREND_ENERGY;
    trend.recordCount = 7;
    session::META_DEMAND_ENERGY demand = session::DEFAULT_META_DEMAND_ENERGY;
    demand.recordCount = 3;
    session::META_SESSION_DATA data = session::DEFAULT_META_SESSION_DATA;
    data.storedByteCount = 1234;

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(nivra::DATA_STREAM_VERSION);
        out << trend << demand << data;
    }
    // The records follow each other as raw images without any length or marker between them, so
    // the sizes simply add up and a reader must take them in the same order.
    EXPECT_EQ(bytes.size(), 3316 + 72 + 280);
    EXPECT_EQ(bytes.left(3316), bytesOf(&trend, sizeof(trend)));

    session::META_TREND_ENERGY t2;
    session::META_DEMAND_ENERGY d2;
    session::META_SESSION_DATA s2;
    QDataStream in(bytes);
    in.setVersion(nivra::DATA_STREAM_VERSION);
    in >> t2 >> d2 >> s2;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    // The record holds NaN fields, so only a bytewise comparison can show that it came back
    // unchanged.
    EXPECT_EQ(0, std::memcmp(&t2, &trend, sizeof(trend)));
    EXPECT_EQ(d2.recordCount, 3u);
    EXPECT_EQ(s2.storedByteCount, 1234u);

    QDataStream shortIn(bytes.left(100));
    // 100 bytes are far fewer than the 3316 of this record, and the stream status is what reports
    // it.
    shortIn >> t2;
    EXPECT_NE(shortIn.status(), QDataStream::Ok);
}

TEST(KovaTimeArithmetic, DifferencesNeverNegativeAndCarry)
{
    const kova::KOVA_DATE_TIME a{10u, 900000u};
    const kova::KOVA_DATE_TIME b{3u, 200000u};
    // 900000 + 200000 microseconds carry one second: 10 + 3 + 1 = 14, with 100000 left.
    const kova::KOVA_DATE_TIME sum = a + b;
    EXPECT_EQ(sum.seconds, 14u);
    EXPECT_EQ(sum.microseconds, 100000u);
    // The seconds are unsigned, so subtracting a later time gives zero rather than a huge wrapped
    // value.
    const kova::KOVA_DATE_TIME diff = b - a;
    EXPECT_EQ(diff.seconds, 0u);
    EXPECT_EQ(diff.microseconds, 0u);
    // 11.1 s minus 10.9 s has to borrow a second for the microseconds: 1100000 - 900000 = 200000.
    const kova::KOVA_DATE_TIME d2 = kova::KOVA_DATE_TIME{11u, 100000u} - a;
    EXPECT_EQ(d2.seconds, 0u);
    EXPECT_EQ(d2.microseconds, 200000u);
    EXPECT_DOUBLE_EQ(session::secondsBetweenDouble(a, b), 7.7);

    const kova::KOVA_DATE_TIME later{400000000u, 0u};
    // The default time counts as unset. A plain minimum would pick it, since its 378691200 s are
    // below 400000000; it comes back only when both arguments are unset.
    EXPECT_TRUE(session::earliestValidTime(kova::DEFAULT_NIVRA_DATE_TIME, later) == later);
    EXPECT_TRUE(session::latestValidTime(later, kova::KOVA_DATE_TIME{0u, 0u}) == later);
    EXPECT_TRUE(session::earliestValidTime(kova::DEFAULT_NIVRA_DATE_TIME, kova::DEFAULT_NIVRA_DATE_TIME) ==
                kova::DEFAULT_NIVRA_DATE_TIME);
}
