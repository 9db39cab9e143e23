// The logging-session record: defaults, setters, time windows and its
// stream image, which every program must read byte for byte.
#include "session/loggingsession.h"

#include "nivra/datastreamversion.h"
#include "session/sessionclock.h"
#include "support/sessiontestclock.h"

#include <gtest/gtest.h>

#include <QDataStream>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <limits>

using namespace session;

namespace {

// Gives the image the other tests compare. The stream version is pinned, because QDataStream
// encodes some types differently from version to version and the sizes and hex below would not
// hold.
QByteArray streamOf(const LoggingSession& s)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(nivra::DATA_STREAM_VERSION);
    out << s;
    return bytes;
}

// Adds nothing to its base, which supplies the fixed clock and the setNow that tests use to move
// it. Without a fixed clock the literal start and elapsed times expected here would change from
// run to run.
class SessionFixture : public session_test::FixedClockFixture
{
};

} // namespace

TEST_F(SessionFixture, NewSessionDefaultsAndStreamSize)
{
    const LoggingSession s;
    EXPECT_EQ(s.getState(), SESSION_STATE_IDLE);
    // Empty and null are told apart on purpose: QDataStream writes an empty string as length 0 and
    // a null one as FFFFFFFF, so swapping them changes the image even though both show no text.
    EXPECT_FALSE(s.getName().isNull());
    EXPECT_TRUE(s.getName().isEmpty());
    EXPECT_TRUE(s.getDescription().isNull());
    EXPECT_TRUE(s.getConfigName().isNull());
    EXPECT_FLOAT_EQ(s.getEnergyCost(), 0.1f);
    EXPECT_EQ(s.getDspConfig().trendInterval, 60u);
    EXPECT_EQ(s.getDspConfig().demandInterval, 300u);
    EXPECT_EQ(s.getDurationOption(), DURATION_OPTION_1_WEEK);
    EXPECT_EQ(s.getPlannedStartTime(), QDateTime(QDate(2024, 3, 5), QTime(10, 0, 2), Qt::UTC));
    EXPECT_EQ(s.getPlannedEndTime(), s.getPlannedStartTime().addDays(7));
    EXPECT_FALSE(s.hasRecords());

    const QByteArray bytes = streamOf(s);
    ASSERT_EQ(bytes.size(), 4952);
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("00000000"));               // empty name
    // At this precision setting QDataStream widens a float to eight bytes, so the cost fills
    // offsets 4 to 11, right after the four-byte name length.
    EXPECT_EQ(bytes.mid(4, 8), QByteArray::fromHex("3FB99999A0000000"));     // 0.1f as a double
    EXPECT_EQ(bytes.mid(48, 8), QByteArray::fromHex("FFFFFFFFFFFFFFFF"));    // null description, name
}

TEST_F(SessionFixture, StreamRoundTripIsByteForByte)
{
    kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
    dsp.trendInterval = 10;
    dsp.demandInterval = 900;
    dsp.studyType = 2;
    LoggingSession s(QStringLiteral("ES.001"), QStringLiteral("Main feeder"), DURATION_OPTION_1_DAY, 0, dsp,
                     kova::DEFAULT_DSP_PROBE_CONFIG, nivra_system::DEFAULT_INSTRUMENT_CONFIG);
    // The constructor leaves the configuration name null even when given a name, while setName
    // fills in both.
    EXPECT_TRUE(s.getConfigName().isNull());
    s.setEnergyCost(0.25f);
    s.prepareForStart();
    s.getMetaTrendEnergyForUpdate().recordCount = 12;
    s.getMetaSessionData().storedByteCount = 4242;

    const QByteArray bytes = streamOf(s);
    // Strings travel as UTF-16, two bytes a character: 6 for the name and 11 for the description
    // add 12 + 22 to 4952, giving 4986. The four-byte length of the description replaces its null
    // marker, so it adds nothing.
    EXPECT_EQ(bytes.size(), 4952 + 2 * 6 + 2 * 11);

    LoggingSession back;
    QDataStream in(bytes);
    in.setVersion(nivra::DATA_STREAM_VERSION);
    in >> back;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    // Streaming the result again compares every streamed field at once, including those without a
    // getter check below.
    EXPECT_EQ(streamOf(back), bytes);
    EXPECT_EQ(back.getName(), QStringLiteral("ES.001"));
    EXPECT_TRUE(back.isPending());
    EXPECT_EQ(back.getTrendRecordCount(), 12u);
    EXPECT_TRUE(back.hasRecords());
    EXPECT_TRUE(back.isLoadStudy());
    EXPECT_TRUE(kova::toQDateTime(back.getDspConfig().timestamp) == back.getPlannedStartTime());

    LoggingSession copy;
    copy.copyFrom(back);
    EXPECT_EQ(streamOf(copy), bytes);

    // A stream cut in the raw part reads what there is and reports it.
    LoggingSession cut;
    // The name sits at the front of the image, so losing the last 100 bytes leaves it readable
    // while the status still reports the short read.
    QDataStream shortIn(bytes.left(bytes.size() - 100));
    shortIn.setVersion(nivra::DATA_STREAM_VERSION);
    shortIn >> cut;
    EXPECT_NE(shortIn.status(), QDataStream::Ok);
    EXPECT_EQ(cut.getName(), QStringLiteral("ES.001"));
}

TEST_F(SessionFixture, SettersAndStateQueries)
{
    LoggingSession s;
    s.setName(QStringLiteral("LS.007"));
    EXPECT_EQ(s.getName(), QStringLiteral("LS.007"));
    EXPECT_EQ(s.getConfigName(), QStringLiteral("LS.007"));

    kova::KOVA_DSP_PROBE_CONFIG probe = kova::DEFAULT_DSP_PROBE_CONFIG;
    // The serial differs in each pass, so a set that was ignored would leave the previous one and
    // fail. The session stays in the done state afterwards, and the checks below run on it that
    // way.
    for (int state : {SESSION_STATE_IDLE, SESSION_STATE_PENDING, SESSION_STATE_DONE}) {
        s.getMetaSessionData().state = state;
        probe.probe[0].serial = 100u + static_cast<uint32_t>(state);
        s.setProbeConfig(probe);
        EXPECT_EQ(s.getProbeConfig().probe[0].serial, probe.probe[0].serial);
    }

    kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
    dsp.studyType = 2;
    // Ten is the boundary itself and belongs to the upper group.
    dsp.nominalVoltage = 10.0f;
    s.setDspConfig(dsp);
    EXPECT_TRUE(s.isLoadStudyFromTen());
    EXPECT_FALSE(s.isLoadStudyBelowTen());
    for (uint16_t topology = 0; topology <= 12; ++topology) {
        dsp.topology = topology;
        s.setDspConfig(dsp);
        const bool delta = topology == 2 || topology == 6 || topology == 7 || topology == 9 || topology == 12;
        EXPECT_EQ(s.isTopologyInSet(), delta) << topology;
    }

    // Unset intervals have no next boundary instead of a division by zero.
    EXPECT_EQ(s.getSecondsToNextInterval(), 0);

    EXPECT_EQ(sessionStateName(2), QStringLiteral("SESSION_STATE_ACTIVE"));
    EXPECT_EQ(sessionStateName(9), QStringLiteral("Uknown session state"));
}

TEST_F(SessionFixture, RecordWindowToleranceAndElapsedTime)
{
    LoggingSession s;
    s.setTiming(SessionTiming(QDateTime(QDate(2024, 3, 6), QTime(0, 0), Qt::UTC), DURATION_OPTION_1_HOUR, 60, 300,
                              0));
    const kova::KOVA_DATE_TIME start = session::toKovaDateTime(s.getPlannedStartTime());
    const kova::KOVA_DATE_TIME end = session::toKovaDateTime(s.getPlannedEndTime());
    // Works in 64-bit microseconds so that a negative shift borrows from the seconds: 100 s and 0
    // us moved by -500 ms becomes 99 s and 500000 us.
    auto shift = [](kova::KOVA_DATE_TIME t, int ms) {
        const qint64 us = qint64(t.seconds) * 1000000 + t.microseconds + qint64(ms) * 1000;
        return kova::KOVA_DATE_TIME{static_cast<uint32_t>(us / 1000000), static_cast<uint32_t>(us % 1000000)};
    };
    // The tolerance is 500 ms at either end and includes the limit; one millisecond more puts the
    // record outside.
    EXPECT_TRUE(s.isWithinSession(shift(start, -500), end));
    EXPECT_FALSE(s.isWithinSession(shift(start, -501), end));
    EXPECT_TRUE(s.isWithinSession(start, shift(end, 500)));
    EXPECT_FALSE(s.isWithinSession(start, shift(end, 501)));

    setNow(QDateTime(QDate(2024, 3, 6), QTime(0, 10), Qt::UTC));
    EXPECT_EQ(s.getElapsedSeconds(), 0); // idle
    s.getMetaSessionData().state = SESSION_STATE_ACTIVE;
    EXPECT_EQ(s.getElapsedSeconds(), 600);
    // At 600 s a 60 s boundary has just been reached, and the count is 60 - 0 - 1 = 59, not 0 or
    // 60.
    EXPECT_EQ(s.getSecondsToNextInterval(), 59);
    // Once done, elapsed time comes from the stored start and end, no longer from the clock, which
    // still stands at ten past.
    s.getMetaSessionData().start = start;
    s.getMetaSessionData().end = kova::KOVA_DATE_TIME{start.seconds + 42, 0u};
    s.markDone();
    EXPECT_EQ(s.getElapsedSeconds(), 42);
}

// A session read back with its end before its start (a clock set back, or
// damaged data) has a negative elapsed time; with an interval from damaged
// data too, the seconds to the next boundary lie beyond an int.
TEST_F(SessionFixture, SecondsToNextIntervalOfASessionEndedBeforeItsStart)
{
    // The expected values follow interval - elapsed % interval - 1. For 42 that is 60 - 42 - 1 =
    // 17; for -30 the remainder keeps its sign, so 60 + 30 - 1 = 89. The last row gives
    // 2771747658, above the int maximum, and is held at that maximum.
    const struct
    {
        uint32_t interval;
        uint32_t startSeconds;
        uint32_t endSeconds;
        int elapsed;
        int toNext;
    } cases[] = {
        {60, 1000, 1042, 42, 17},
        {60, 1030, 1000, -30, 89},
        {1442840576u, 1442840576u, 113933493u, -1328907083, std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases) {
        LoggingSession s;
        s.setTiming(
            SessionTiming(QDateTime(QDate(2024, 3, 6), QTime(0, 0), Qt::UTC), DURATION_OPTION_1_HOUR, 60, 300, 0));
        kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
        dsp.trendInterval = c.interval;
        // Both intervals get the same value, so the result does not depend on which one sets the
        // next boundary.
        dsp.demandInterval = c.interval;
        s.setDspConfig(dsp);
        s.getMetaSessionData().start = kova::KOVA_DATE_TIME{c.startSeconds, 0u};
        s.getMetaSessionData().end = kova::KOVA_DATE_TIME{c.endSeconds, 0u};
        s.markDone();
        EXPECT_EQ(s.getElapsedSeconds(), c.elapsed) << c.interval;
        EXPECT_EQ(s.getSecondsToNextInterval(), c.toNext) << c.interval;
    }
}

TEST_F(SessionFixture, ModificationRecordsStream)
{
    SESSION_MODIFICATION_DATA mod{QStringLiteral("ES.002"), QStringLiteral("new"), 0.3f};
    SESSION_OVERVIEW_MODIFICATION_DATA ov;
    ov.name = QStringLiteral("ES.002");
    // A non-zero pattern in every byte makes any part that is not carried across show up in the
    // memcmp.
    std::memset(&ov.overview, 0x11, sizeof(ov.overview));
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(nivra::DATA_STREAM_VERSION);
        out << mod << ov;
    }
    SESSION_MODIFICATION_DATA mod2;
    SESSION_OVERVIEW_MODIFICATION_DATA ov2;
    // Both records share one stream, so the first must read exactly the bytes it wrote or the
    // second starts at the wrong place.
    QDataStream in(bytes);
    in.setVersion(nivra::DATA_STREAM_VERSION);
    in >> mod2 >> ov2;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(mod2.description, QStringLiteral("new"));
    EXPECT_FLOAT_EQ(mod2.energyCost, 0.3f);
    EXPECT_EQ(0, std::memcmp(&ov2.overview, &ov.overview, sizeof(ov.overview)));
}

TEST_F(SessionFixture, AuxSensorUnitsAndTimeZoneComeFromTheSessionsConfiguration)
{
    LoggingSession s;
    nivra_system::INSTRUMENT_CONFIG config = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    std::wcsncpy(config.aux.customSensors[2].unit, L"kPa", 8);
    // A type of 2 selects customSensors[2], whose unit was set above; the negative type is
    // resolved by getAuxSensor, which also supplies the expected text.
    config.aux.auxType[0] = static_cast<nivra_system::AUX_TYPE>(2);
    config.aux.auxType[1] = static_cast<nivra_system::AUX_TYPE>(-2);
    // A time zone that fills its whole field has no terminator to stop at.
    for (wchar_t& c : config.timeZone)
        c = L'x';
    s.setInstrumentConfig(config);
    EXPECT_EQ(s.getAux1SensorUnit(), QStringLiteral("kPa"));
    EXPECT_EQ(s.getAux2SensorUnit(),
              nivra_system::wideFieldText(nivra_system::getAuxSensor(&config.aux, -2)->unit));
    // The text ends at the field's 64 characters.
    EXPECT_EQ(s.getTimeZone(), QString(64, QLatin1Char('x')));
}
