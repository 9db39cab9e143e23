// The DSP's records: layouts, conversion of hand-made big-endian images of
// the link, raw stream images and the date-time helpers.
#include "kova/kovastructures.h"

#include "nivra/datastreamversion.h"
#include "support/recordimage.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>

#include <cstring>

using nivra_test::imageOf;

namespace {

// A big-endian image as the DSP puts it on the link, written byte by byte.
class LinkImage
{
public:
    // Shifts put the most significant byte first whatever the host's byte order: 0x11223344
    // becomes 11 22 33 44. Returning the object lets a record be written as one chain in field
    // order.
    LinkImage& u32(uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            m_bytes.append(static_cast<char>((v >> shift) & 0xFF));
        return *this;
    }
    // Negative 16-bit fields are passed as their two's complement bits, for example 0xFFFE for -2.
    LinkImage& u16(uint16_t v)
    {
        m_bytes.append(static_cast<char>(v >> 8));
        m_bytes.append(static_cast<char>(v & 0xFF));
        return *this;
    }
    // Sends the bit pattern of the float, not its converted value: 1.0f is 0x3F800000 and goes out
    // as 3F 80 00 00.
    LinkImage& f32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    // For text and for bytes that must keep their order.
    LinkImage& raw(const QByteArray& bytes)
    {
        m_bytes.append(bytes);
        return *this;
    }
    const QByteArray& bytes() const { return m_bytes; }

    // Lays the image over a record without converting anything, so multi-byte fields are still in
    // link order until swapByteOrder() has run. The image must be exactly as long as the record,
    // which also catches a chain that misses a field.
    template <class T>
    T as() const
    {
        T value;
        EXPECT_EQ(static_cast<std::size_t>(m_bytes.size()), sizeof(T));
        std::memcpy(&value, m_bytes.constData(), sizeof(T));
        return value;
    }

private:
    QByteArray m_bytes;
};

// Reads four bytes at a byte offset in host order; memcpy avoids alignment and aliasing trouble on
// records of any type.
uint32_t u32At(const void* record, int offset)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const char*>(record) + offset, 4);
    return v;
}

// A record made only of 4-byte fields, numbered k = 0, 1, ... in link order.
template <class T>
void expectAllFourByteFieldsConverted()
{
    LinkImage image;
    const int fields = sizeof(T) / 4;
    // The top byte of field k is k + 1 and the lowest is k, so no value reads the same backwards
    // and each names its place: field 1 is 0x02000001 and would read 0x01000002 if left
    // unconverted. The largest record has 169 fields, so the top byte does not overflow.
    for (int k = 0; k < fields; ++k)
        image.u32(0x01000000u * static_cast<uint32_t>(k + 1) + static_cast<uint32_t>(k));
    T record = image.as<T>();
    kova::swapByteOrder(record);
    // A failed ASSERT returns only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    for (int k = 0; k < fields; ++k)
        ASSERT_EQ(u32At(&record, 4 * k), 0x01000000u * static_cast<uint32_t>(k + 1) + static_cast<uint32_t>(k))
            << "field " << k;
    // Converting the host record again must restore the link bytes exactly.
    kova::swapByteOrder(record);
    EXPECT_EQ(imageOf(record), image.bytes());
}

// Converting twice gives back the bytes, whatever they were.
template <class T>
void expectSelfInverse()
{
    QByteArray bytes(sizeof(T), 0);
    // The pattern 3, 10, 17 and so on repeats only after 256 bytes, so the bytes within one field
    // all differ and a lost or doubled swap is visible.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    T record;
    std::memcpy(&record, bytes.constData(), sizeof(T));
    // The outer call works on what the inner one returns, so swapByteOrder() has to hand back a
    // reference to its argument; a returned copy would leave the record converted only once.
    kova::swapByteOrder(kova::swapByteOrder(record));
    // The comparison is on bytes, because arbitrary bits in a float field may form a NaN, which
    // never equals itself.
    EXPECT_EQ(imageOf(record), bytes) << sizeof(T);
}

} // namespace

// Records are copied to and from payloads as whole blocks, so padding or a resized field would
// break the link. The sizes match the payload table; the 224-byte calibration block travels with
// one extra 4-byte field, which makes 228.
TEST(KovaStructures, SizesOfTheLinkRecords)
{
    EXPECT_EQ(sizeof(kova::KOVA_DATE_TIME), 8u);
    EXPECT_EQ(sizeof(kova::KOVA_DSP_STATUS), 96u);
    EXPECT_EQ(sizeof(kova::KOVA_DSP_CONFIG), 136u);
    EXPECT_EQ(sizeof(kova::KOVA_DSP_PROBE_CONFIG), 176u);
    EXPECT_EQ(sizeof(kova::KOVA_METERS_ENERGY), 232u);
    EXPECT_EQ(sizeof(kova::KOVA_TREND_ENERGY), 676u);
    EXPECT_EQ(sizeof(kova::KOVA_DEMAND_ENERGY), 100u);
    EXPECT_EQ(sizeof(kova::KOVA_RES_GET_DEVICE_INFO), 36u);
    EXPECT_EQ(sizeof(kova::KOVA_REQ_SET_DEVICE_INFO), 32u);
    EXPECT_EQ(sizeof(kova::KOVA_CALIBRATION_FACTORS), 224u);
    EXPECT_EQ(sizeof(kova::KOVA_REQ_SET_CALIBRATION_FACTORS), 228u);
    EXPECT_EQ(sizeof(kova::KOVA_RES_GET_CALIBRATION_FACTORS), 228u);
    EXPECT_EQ(sizeof(kova::KOVA_RES_GET_CONNECTION_VERIFICATION), 28u);
}

TEST(KovaStructures, DspConfigFromLinkImage)
{
    LinkImage image;
    // The chain follows the record's layout: the named fields fill bytes 0 to 99 and the raw tail
    // bytes 100 to 135.
    image.u32(378691200).u32(123456)         // timestamp
        .u16(9).u16(5)                       // topology, live interval
        .u32(60).u32(300)                    // trend, demand interval
        .u16(2).u16(0).u16(1)                // voltage mapping
        .u16(3).u16(1).u16(0)                // probe per input
        .f32(230.0f).f32(50.0f)
        .f32(1.5f).f32(2.5f).f32(3.5f)
        .f32(10.0f).f32(20.0f).f32(30.0f)
        .f32(0.5f).f32(-1.25f).f32(2.0f).f32(4.0f)
        .u16(0xFFFF).u16(0xFFFE).u16(7)
        .u16(0xFFFF).u16(0).u16(1)
        .u16(1).u16(0).u16(1)
        .u16(2)
        .raw(QByteArray(36, '\xAA'));
    kova::KOVA_DSP_CONFIG config = image.as<kova::KOVA_DSP_CONFIG>();
    // Fields may be read, and getProbeIndexOfInput() called, only after this conversion.
    kova::swapByteOrder(config);
    EXPECT_EQ(config.timestamp.seconds, 378691200u);
    EXPECT_EQ(config.timestamp.microseconds, 123456u);
    EXPECT_EQ(config.topology, 9);
    EXPECT_EQ(config.liveInterval, 5);
    EXPECT_EQ(config.trendInterval, 60u);
    EXPECT_EQ(config.demandInterval, 300u);
    EXPECT_EQ(config.voltageMapping[0], 2);
    EXPECT_EQ(config.voltageMapping[2], 1);
    EXPECT_EQ(config.probeIndex[0], 3);
    EXPECT_EQ(config.probeIndex[1], 1);
    EXPECT_EQ(config.nominalVoltage, 230.0f);
    EXPECT_EQ(config.nominalFrequency, 50.0f);
    EXPECT_EQ(config.voltageScale[1], 2.5f);
    EXPECT_EQ(config.currentScale[2], 30.0f);
    EXPECT_EQ(config.aux1Gain, 0.5f);
    EXPECT_EQ(config.aux1Offset, -1.25f);
    EXPECT_EQ(config.aux2Gain, 2.0f);
    EXPECT_EQ(config.aux2Offset, 4.0f);
    // 0xFFFF must come out as -1, so these fields have to be signed 16-bit values.
    EXPECT_EQ(config.rangeSelection[0], -1);
    EXPECT_EQ(config.rangeSelection[1], -2);
    EXPECT_EQ(config.rangeSelection[2], 7);
    EXPECT_EQ(config.currentRange[0], -1);
    EXPECT_EQ(config.currentRange[2], 1);
    EXPECT_EQ(config.currentPolarity[0], 1);
    EXPECT_EQ(config.currentPolarity[1], 0);
    EXPECT_EQ(config.studyType, 2);
    EXPECT_EQ(imageOf(config).mid(100), QByteArray(36, '\xAA'));
    // The probe index of an input is looked up in probeIndex, here {3, 1, 0}: input 0 gives 3 and
    // input 2 gives 0. Inputs outside 0 to 2 give KOVA_NO_PROBE_INDEX instead of reading past the
    // array.
    EXPECT_EQ(kova::getProbeIndexOfInput(0, config), 3);
    EXPECT_EQ(kova::getProbeIndexOfInput(2, config), 0);
    EXPECT_EQ(kova::getProbeIndexOfInput(3, config), kova::KOVA_NO_PROBE_INDEX);
    EXPECT_EQ(kova::getProbeIndexOfInput(-1, config), kova::KOVA_NO_PROBE_INDEX);
    kova::swapByteOrder(config);
    EXPECT_EQ(imageOf(config), image.bytes());
}

// The record holds four entries of 44 bytes: 32 of model text, then serial, type, status and
// range. Only the first three are converted; the fourth keeps its link byte order, and code
// reading its numbers must allow for that.
TEST(KovaStructures, ProbeConfigConvertsOnlyTheChannelEntries)
{
    LinkImage image;
    for (int entry = 0; entry < 4; ++entry) {
        QByteArray model("MODEL-");
        model.append(static_cast<char>('A' + entry));
        // Zero padding fills the text to its fixed 32 bytes, so the numbers behind it start at
        // offset 32 of the entry.
        model.append(QByteArray(32 - model.size(), '\0'));
        image.raw(model).u32(0x00000102u).u16(static_cast<uint16_t>(-2 + entry)).u16(3).f32(1000.0f);
    }
    kova::KOVA_DSP_PROBE_CONFIG probes = image.as<kova::KOVA_DSP_PROBE_CONFIG>();
    kova::swapByteOrder(probes);
    const QByteArray converted = imageOf(probes);
    // The first serial, 0x00000102, now lies in little-endian host order. The fourth, at 3 * 44 +
    // 32 = 164, still has its bytes as sent.
    EXPECT_EQ(converted.mid(32, 4), QByteArray("\x02\x01\x00\x00", 4));
    EXPECT_EQ(converted.mid(164, 4), QByteArray("\x00\x00\x01\x02", 4));
    for (int entry = 0; entry < 3; ++entry) {
        EXPECT_EQ(probes.probe[entry].serial, 0x102u);
        EXPECT_EQ(probes.probe[entry].type, -2 + entry);
        EXPECT_EQ(probes.probe[entry].status, 3);
        EXPECT_EQ(probes.probe[entry].range, 1000.0f);
    }
    // Model text is a byte sequence and must not be swapped in any entry.
    for (int entry = 0; entry < 4; ++entry)
        EXPECT_EQ(converted.mid(44 * entry, 32), image.bytes().mid(44 * entry, 32));
    EXPECT_EQ(converted.mid(132), image.bytes().mid(132));
    kova::swapByteOrder(probes);
    EXPECT_EQ(imageOf(probes), image.bytes());
}

TEST(KovaStructures, RecordsOfFourByteFieldsFromLinkImages)
{
    // These types contain nothing but 4-byte fields, which the helper relies on. A record with a
    // 16-bit or text field needs a test of its own.
    ASSERT_NO_FATAL_FAILURE(expectAllFourByteFieldsConverted<kova::KOVA_METERS_ENERGY>());
    ASSERT_NO_FATAL_FAILURE(expectAllFourByteFieldsConverted<kova::KOVA_TREND_ENERGY>());
    ASSERT_NO_FATAL_FAILURE(expectAllFourByteFieldsConverted<kova::KOVA_DEMAND_ENERGY>());
    ASSERT_NO_FATAL_FAILURE(expectAllFourByteFieldsConverted<kova::KOVA_DATE_TIME>());
    ASSERT_NO_FATAL_FAILURE(expectAllFourByteFieldsConverted<kova::KOVA_MIN_MAX_AVG>());
    ASSERT_NO_FATAL_FAILURE(expectAllFourByteFieldsConverted<kova::KOVA_RES_SET_DEVICE_INFO>());
    ASSERT_NO_FATAL_FAILURE(expectAllFourByteFieldsConverted<kova::KOVA_RES_SET_CALIBRATION_FACTORS>());
    ASSERT_NO_FATAL_FAILURE(expectAllFourByteFieldsConverted<kova::KOVA_REQ_GET_CONNECTION_VERIFICATION>());
    ASSERT_NO_FATAL_FAILURE(expectAllFourByteFieldsConverted<kova::KOVA_REQ_GET_CALIBRATION_FACTORS>());
}

TEST(KovaStructures, NamedFieldsOfLiveAndTrendRecords)
{
    LinkImage live;
    live.u32(100).u32(5).f32(50.0f);
    // Each float holds its own index, so an expected value below is the field's position:
    // current[0] is 6 and lies at 12 + 6 * 4 = 36. The 55 floats end at byte 232. Small whole
    // numbers are exact in a float, so plain equality works.
    for (int i = 0; i < 55; ++i)
        live.f32(static_cast<float>(i));
    kova::KOVA_METERS_ENERGY sample = live.as<kova::KOVA_METERS_ENERGY>();
    kova::swapByteOrder(sample);
    EXPECT_EQ(sample.timestamp.seconds, 100u);
    EXPECT_EQ(sample.frequency, 50.0f);
    EXPECT_EQ(sample.voltage[0], 0.0f);
    EXPECT_EQ(sample.current[0], 6.0f);
    EXPECT_EQ(sample.thd[0], 15.0f);
    EXPECT_EQ(sample.activePower[3], 24.0f);
    EXPECT_EQ(sample.displacementPowerFactor[0], 49.0f);
    EXPECT_EQ(sample.aux[1], 54.0f);

    LinkImage trend;
    // Two timestamps and the interval take 20 bytes, and 164 floats fill the rest up to 676.
    trend.u32(1).u32(2).u32(3).u32(4).u32(60);
    for (int i = 0; i < 164; ++i)
        trend.f32(static_cast<float>(i));
    kova::KOVA_TREND_ENERGY record = trend.as<kova::KOVA_TREND_ENERGY>();
    kova::swapByteOrder(record);
    EXPECT_EQ(record.end.microseconds, 4u);
    EXPECT_EQ(record.interval, 60u);
    // Each triple is stored as min, max, avg. Six voltage triples take positions 0 to 17, so
    // current[0].min is 18.
    EXPECT_EQ(record.voltage[0].max, 1.0f);
    EXPECT_EQ(record.current[0].min, 18.0f);
    EXPECT_EQ(record.frequency.avg, 47.0f);
    EXPECT_EQ(record.power[1][0].min, 60.0f);
    EXPECT_EQ(record.energy[0], 144.0f);
    EXPECT_EQ(record.consumedActiveEnergy, 156.0f);
    EXPECT_EQ(record.suppliedActiveEnergy, 157.0f);
    EXPECT_EQ(record.aux[1].avg, 163.0f);
}

TEST(KovaStructures, DeviceInfoAndConnectionCheckFromLinkImages)
{
    LinkImage info;
    info.u32(0x11223344u).u32(123456789u).u16(0x0506).u16(0x0708);
    for (uint16_t i = 0; i < 9; ++i)
        info.u16(static_cast<uint16_t>(0x100 + i));
    info.u16(0xBEEF);
    // The copy has to be taken here: the set request is the same 32 bytes without the status word
    // that the answer gets next.
    LinkImage request = info;
    // The status is signed; -5 travels as 0xFFFFFFFB.
    info.u32(static_cast<uint32_t>(-5));
    kova::KOVA_RES_GET_DEVICE_INFO answer = info.as<kova::KOVA_RES_GET_DEVICE_INFO>();
    kova::swapByteOrder(answer);
    EXPECT_EQ(answer.word0, 0x11223344u);
    EXPECT_EQ(answer.serialNumber, 123456789u);
    EXPECT_EQ(answer.word8, 0x0506);
    EXPECT_EQ(answer.word10, 0x0708);
    EXPECT_EQ(answer.reserved12[0], 0x100);
    EXPECT_EQ(answer.reserved12[8], 0x108);
    EXPECT_EQ(answer.reserved30, 0xBEEF);
    EXPECT_EQ(answer.status, -5);
    kova::KOVA_REQ_SET_DEVICE_INFO set = request.as<kova::KOVA_REQ_SET_DEVICE_INFO>();
    kova::swapByteOrder(set);
    EXPECT_EQ(set.serialNumber, 123456789u);
    EXPECT_EQ(set.reserved12[4], 0x104);
    EXPECT_EQ(set.reserved30, 0xBEEF);

    LinkImage check;
    // Both bytes of word i equal i, so a value tells its position and reads the same in either
    // byte order; this block pins the field layout.
    for (uint16_t i = 0; i < 14; ++i)
        check.u16(static_cast<uint16_t>(0x0100 * i + i));
    kova::KOVA_RES_GET_CONNECTION_VERIFICATION result = check.as<kova::KOVA_RES_GET_CONNECTION_VERIFICATION>();
    kova::swapByteOrder(result);
    EXPECT_EQ(result.voltageSequence, 0);
    EXPECT_EQ(result.currentSequence, 0x0101);
    EXPECT_EQ(result.voltageMappingStatus, 0x0202);
    EXPECT_EQ(result.voltageMapping[2], 0x0505);
    EXPECT_EQ(result.currentMappingStatus, 0x0606);
    EXPECT_EQ(result.currentMapping[0], 0x0707);
    EXPECT_EQ(result.polarityStatus, 0x0A0A);
    EXPECT_EQ(result.currentPolarity[2], 0x0D0D);
}

TEST(KovaStructures, CalibrationFactorsKeepTheirRawBytes)
{
    LinkImage block;
    // 53 words fill bytes 0 to 211, ten raw bytes follow, and a 16-bit word at 222 completes the
    // 224 bytes.
    for (uint32_t k = 0; k < 53; ++k)
        block.u32(0xA0000000u + k);
    block.raw(QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", 10)).u16(0x1234);
    LinkImage get = block;
    get.u32(7);
    kova::KOVA_RES_GET_CALIBRATION_FACTORS answer = get.as<kova::KOVA_RES_GET_CALIBRATION_FACTORS>();
    kova::swapByteOrder(answer);
    // The factors come first in this answer, so word k lies at offset 4 * k of the whole record.
    for (int k = 0; k < 53; ++k)
        ASSERT_EQ(u32At(&answer, 4 * k), 0xA0000000u + static_cast<uint32_t>(k)) << k;
    EXPECT_EQ(answer.factors.words152[14], 0xA0000000u + 52);
    // These ten bytes are copied through in link order, while the words around them are converted.
    EXPECT_EQ(imageOf(answer).mid(212, 10), QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", 10));
    EXPECT_EQ(answer.factors.word222, 0x1234);
    EXPECT_EQ(answer.status, 7);

    LinkImage set;
    // The request carries its extra field in front of the factors, whereas the answer has its
    // status behind them.
    set.u32(3).raw(block.bytes());
    kova::KOVA_REQ_SET_CALIBRATION_FACTORS request = set.as<kova::KOVA_REQ_SET_CALIBRATION_FACTORS>();
    kova::swapByteOrder(request);
    EXPECT_EQ(request.writeMode, 3u);
    EXPECT_EQ(request.factors.word0, 0xA0000000u);
    // Groups of four words start at byte 64, which is word 16, so [2][3] is word 16 + 2 * 4 + 3 =
    // 27.
    EXPECT_EQ(request.factors.groups64[2][3], 0xA0000000u + 27);
    EXPECT_EQ(request.factors.word222, 0x1234);
}

// The same function serves for sending and receiving, which works only if a second call undoes the
// first. A new record type with a conversion belongs in this list.
TEST(KovaStructures, EveryConversionIsItsOwnInverse)
{
    expectSelfInverse<kova::KOVA_DATE_TIME>();
    expectSelfInverse<kova::KOVA_MIN_MAX_AVG>();
    expectSelfInverse<kova::KOVA_DSP_STATUS>();
    expectSelfInverse<kova::KOVA_DSP_CONFIG>();
    expectSelfInverse<kova::KOVA_DSP_PROBE_CONFIG>();
    expectSelfInverse<kova::KOVA_METERS_ENERGY>();
    expectSelfInverse<kova::KOVA_TREND_ENERGY>();
    expectSelfInverse<kova::KOVA_DEMAND_ENERGY>();
    expectSelfInverse<kova::KOVA_RES_GET_DEVICE_INFO>();
    expectSelfInverse<kova::KOVA_REQ_SET_DEVICE_INFO>();
    expectSelfInverse<kova::KOVA_RES_SET_DEVICE_INFO>();
    expectSelfInverse<kova::KOVA_RES_SET_CALIBRATION_FACTORS>();
    expectSelfInverse<kova::KOVA_REQ_GET_CONNECTION_VERIFICATION>();
    expectSelfInverse<kova::KOVA_REQ_GET_CALIBRATION_FACTORS>();
    expectSelfInverse<kova::KOVA_CALIBRATION_FACTORS>();
    expectSelfInverse<kova::KOVA_REQ_SET_CALIBRATION_FACTORS>();
    expectSelfInverse<kova::KOVA_RES_GET_CALIBRATION_FACTORS>();
    expectSelfInverse<kova::KOVA_RES_GET_CONNECTION_VERIFICATION>();
    // Equal bytes look the same after any swap, so this shows that the conversion neither clears
    // nor overwrites part of the status record.
    kova::KOVA_DSP_STATUS status;
    std::memset(&status, 'x', sizeof status);
    kova::swapByteOrder(status);
    EXPECT_EQ(imageOf(status), QByteArray(96, 'x'));
}

TEST(KovaStructures, DefaultRecords)
{
    // This image stays in host order; the checks on the tail from byte 100 on use it directly.
    const QByteArray config = imageOf(kova::DEFAULT_DSP_CONFIG);
    LinkImage expected; // written big-endian, compared after conversion
    expected.u32(0).u32(0).u16(1).u16(5).u32(0).u32(0)
        .u16(0).u16(1).u16(2).u16(0).u16(1).u16(2)
        .f32(115.0f).f32(60.0f)
        .f32(1.0f).f32(1.0f).f32(1.0f).f32(1.0f).f32(1.0f).f32(1.0f)
        .f32(1.0f).f32(0.0f).f32(1.0f).f32(0.0f)
        .u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF)
        .u16(0).u16(0).u16(1).u16(0);
    // Conversion works in place, so it runs on a copy of the default record.
    kova::KOVA_DSP_CONFIG host = kova::DEFAULT_DSP_CONFIG;
    kova::swapByteOrder(host);
    EXPECT_EQ(imageOf(host).left(100), expected.bytes());
    EXPECT_EQ(config.mid(100, 8), QByteArray(8, '\0'));
    // The tail is 8 zero bytes, a host-order 1.0f at 108, four 0xFF bytes and 20 zero bytes, 36 in
    // all.
    float one;
    std::memcpy(&one, config.constData() + 108, 4);
    EXPECT_EQ(one, 1.0f);
    EXPECT_EQ(config.mid(112, 4), QByteArray(4, '\xFF'));
    EXPECT_EQ(config.mid(116), QByteArray(20, '\0'));

    for (const kova::KOVA_DSP_PROBE& probe : kova::DEFAULT_DSP_PROBE_CONFIG.probe) {
        EXPECT_EQ(probe.type, -2);
        EXPECT_EQ(probe.serial, 0u);
        EXPECT_EQ(probe.status, 0);
        EXPECT_EQ(probe.range, 0.0f);
        // The explicit length makes the comparison cover all 32 bytes instead of ending at the
        // first zero.
        EXPECT_EQ(QByteArray(probe.model, 32), QByteArray(32, '\0'));
    }
    // Seconds count from 2000-01-01 UTC: twelve years with three leap days are 4383 days, and 4383
    // * 86400 = 378691200.
    EXPECT_EQ(kova::DEFAULT_NIVRA_DATE_TIME.seconds, 378691200u);
    EXPECT_EQ(kova::toQDateTime(kova::DEFAULT_NIVRA_DATE_TIME), QDateTime(QDate(2012, 1, 1), QTime(0, 0), Qt::UTC));
}

// probeAt() points into the record it is given, so the result lives only as long as that record.
// KOVA_NO_PROBE_INDEX also gives nullptr, so callers can pass on the result of
// getProbeIndexOfInput() and need only the null check.
TEST(KovaStructures, ProbeLookupOutsideTheArrayIsNoProbe)
{
    EXPECT_EQ(kova::probeAt(kova::DEFAULT_DSP_PROBE_CONFIG, 0), &kova::DEFAULT_DSP_PROBE_CONFIG.probe[0]);
    EXPECT_EQ(kova::probeAt(kova::DEFAULT_DSP_PROBE_CONFIG, 3), &kova::DEFAULT_DSP_PROBE_CONFIG.probe[3]);
    EXPECT_EQ(kova::probeAt(kova::DEFAULT_DSP_PROBE_CONFIG, 4), nullptr);
    EXPECT_EQ(kova::probeAt(kova::DEFAULT_DSP_PROBE_CONFIG, -1), nullptr);
    EXPECT_EQ(kova::probeAt(kova::DEFAULT_DSP_PROBE_CONFIG, kova::KOVA_NO_PROBE_INDEX), nullptr);
}

// The first invalid second, 1199318400, is 13881 days after 2000-01-01, that is 2038-01-02 UTC.
// Microseconds must stay below one million, and both conditions have to hold.
TEST(KovaDateTime, Validity)
{
    const struct {
        uint32_t seconds;
        uint32_t micros;
        bool valid;
    } cases[] = {{0, 0, true},
                 {1199318399u, 999999u, true},
                 {1199318400u, 0, false},
                 {1199318399u, 1000000u, false},
                 {0xFFFFFFFFu, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(kova::isValidKovaDateTime(kova::KOVA_DATE_TIME{c.seconds, c.micros}), c.valid)
            << c.seconds << " " << c.micros;
}

TEST(KovaDateTime, Conversions)
{
    // QDateTime resolves only milliseconds, so 1999 microseconds are cut to 1 ms, not rounded to
    // 2.
    EXPECT_EQ(kova::toQDateTime(kova::KOVA_DATE_TIME{0, 1999}),
              QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0, 1), Qt::UTC));
    // The two epochs lie 946684800 seconds apart, so record second 10 is Unix time 946684810.
    EXPECT_EQ(kova::toUnixTime(kova::KOVA_DATE_TIME{10, 0}), 946684810u);
    EXPECT_EQ(kova::fromUnixTime(946684810u), 10u);

    // Starting from nonzero values shows that both fields are overwritten.
    kova::KOVA_DATE_TIME value{1, 1};
    kova::fromQDateTime(value, QDateTime(QDate(2016, 2, 29), QTime(15, 44, 48, 250), Qt::UTC));
    EXPECT_EQ(value.seconds, 1456760688u - 946684800u);
    EXPECT_EQ(value.microseconds, 250000u);
    EXPECT_EQ(kova::toQDateTime(value), QDateTime(QDate(2016, 2, 29), QTime(15, 44, 48, 250), Qt::UTC));
    // The same instant in another zone gives the same record.
    kova::KOVA_DATE_TIME shifted{};
    // 17:44:48 at an offset of 7200 seconds is 15:44:48 UTC; the conversion must go by the
    // instant, not by the displayed clock time.
    kova::fromQDateTime(shifted, QDateTime(QDate(2016, 2, 29), QTime(17, 44, 48, 250), Qt::OffsetFromUTC, 7200));
    EXPECT_TRUE(shifted == value);
}

TEST(KovaDateTime, DifferencesAndOrder)
{
    const kova::KOVA_DATE_TIME a{10, 900000};
    const kova::KOVA_DATE_TIME b{12, 100000};
    // Seconds are subtracted first and the microsecond difference is divided on its own,
    // truncating towards zero: 2 + (-800000 / 1000000) = 2, although the gap is 1.2 s. Use
    // usecsBetween() where the fraction matters.
    EXPECT_EQ(kova::secsBetween(a, b), 2 + (100000 - 900000) / 1000000);
    EXPECT_EQ(kova::secsBetween(a, b), 2);
    EXPECT_EQ(kova::usecsBetween(a, b), 1200000);
    EXPECT_EQ(kova::usecsBetween(b, a), -1200000);
    EXPECT_EQ(kova::secsBetween(b, a), -2);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE((kova::KOVA_DATE_TIME{5, 1}) < (kova::KOVA_DATE_TIME{5, 2}));
    // The order is strict: equal values are not less than each other, as sorting and ordered
    // containers require.
    EXPECT_FALSE((kova::KOVA_DATE_TIME{5, 2}) < (kova::KOVA_DATE_TIME{5, 2}));
    // Seconds compare as unsigned; as signed numbers 0x80000000 would be negative and sort first.
    EXPECT_TRUE((kova::KOVA_DATE_TIME{0x7FFFFFFF, 0}) < (kova::KOVA_DATE_TIME{0x80000000u, 0}));
    EXPECT_TRUE((kova::KOVA_DATE_TIME{5, 2}) == (kova::KOVA_DATE_TIME{5, 2}));
    EXPECT_FALSE((kova::KOVA_DATE_TIME{5, 2}) == (kova::KOVA_DATE_TIME{5, 3}));
}

TEST(KovaStreams, RawImagesRoundTrip)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(nivra::DATA_STREAM_VERSION);
        kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
        // A value that differs from the default proves that the second record is really read back
        // from the stream.
        probes.probe[1].range = 3000.0f;
        out << kova::DEFAULT_DSP_CONFIG << probes;
    }
    // The records are written back to back as raw images, without length prefix or type tag, so
    // the reader must know their order and sizes.
    ASSERT_EQ(bytes.size(), 136 + 176);
    // The stream holds host byte order, unlike the link, so no swapByteOrder() belongs on this
    // path.
    EXPECT_EQ(bytes.left(136), imageOf(kova::DEFAULT_DSP_CONFIG));
    QDataStream in(bytes);
    in.setVersion(nivra::DATA_STREAM_VERSION);
    // Both targets start zeroed, so the values checked below can only come from the stream.
    kova::KOVA_DSP_CONFIG config{};
    kova::KOVA_DSP_PROBE_CONFIG probes{};
    in >> config >> probes;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(imageOf(config), imageOf(kova::DEFAULT_DSP_CONFIG));
    EXPECT_EQ(probes.probe[1].range, 3000.0f);
}

TEST(KovaStreams, ShortReadIsLoggedAndReported)
{
    const struct {
        int available;
        bool probe;
        const char* line;
    } cases[] = {
        {100, false, "Could not load serialized structure \"KOVA_DSP_CONFIG\", read bytes: 100, expected bytes: 136"},
        {0, false, "Could not load serialized structure \"KOVA_DSP_CONFIG\", read bytes: 0, expected bytes: 136"},
        {175, true,
         "Could not load serialized structure \"KOVA_DSP_PROBE_CONFIG\", read bytes: 175, expected bytes: 176"},
    };
    for (const auto& c : cases) {
        const QByteArray bytes(c.available, '\x5A');
        QDataStream in(bytes);
        in.setVersion(nivra::DATA_STREAM_VERSION);
        // Capturing must begin before the read, because the error line is written to standard
        // output during it.
        testing::internal::CaptureStdout();
        // Default contents make it possible to tell bytes that arrived from bytes left alone.
        kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
        kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
        if (c.probe)
            in >> probes;
        else
            in >> config;
        // Ends the capture before the checks, so that their own failure messages reach the
        // console.
        const std::string output = testing::internal::GetCapturedStdout();
        // Only parts of the output are searched for, so timestamps or other layout around the
        // message do not matter.
        EXPECT_NE(output.find(c.line), std::string::npos) << output;
        EXPECT_NE(output.find("FATAL"), std::string::npos) << output;
        EXPECT_NE(output.find("serialization_logger"), std::string::npos) << output;
        // The failure also shows in the stream status, so a caller can detect it without the log.
        EXPECT_NE(in.status(), QDataStream::Ok);
        // A short read does not roll back: with 100 bytes available the record mixes 100 new bytes
        // with 36 old ones, so callers must check the status before using it. With 0 bytes it
        // stays entirely as it was.
        if (!c.probe) {
            // What arrived is in the record, the rest is as before.
            EXPECT_EQ(imageOf(config).left(c.available), bytes);
            EXPECT_EQ(imageOf(config).mid(c.available), imageOf(kova::DEFAULT_DSP_CONFIG).mid(c.available));
        }
    }
}
