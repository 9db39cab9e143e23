/*
 * Converts the DSP's records between link and host byte order in place, streams the two
 * configurations as raw images, and does the arithmetic on DSP clock times. Records of plain
 * consecutive fields are swapped from a list of field widths, the others field by field, with
 * nested records going through their own overload. A record carries no mark of its present order,
 * so the caller must swap exactly once per crossing of the link. The date-time and probe helpers
 * expect host order.
 */
#include "kova/kovastructures.h"

#include "nivra/rawrecordstream.h"

#include <QDataStream>
#include <QDateTime>
#include <QList>

#include <algorithm>

namespace kova {

namespace {

// Works on single bytes, so a float in foreign order is never loaded as a float: 12 34 56 78
// becomes 78 56 34 12.
void reverseBytes(void* field, int width)
{
    auto* bytes = static_cast<uint8_t*>(field);
    std::reverse(bytes, bytes + width);
}

// The untyped pointer hides the field's size from the compiler; the caller must pass a field of
// exactly four bytes, integer or float.
void swap4(void* field)
{
    reverseBytes(field, 4);
}

void swap2(void* field)
{
    reverseBytes(field, 2);
}

// Takes the width from the element type, so it fits one-dimensional arrays. Given a
// two-dimensional one, T would be a whole row and its bytes would be reversed as one block;
// callers therefore loop over the rows.
template <class T, std::size_t N>
void swapEach(T (&fields)[N])
{
    for (T& field : fields)
        reverseBytes(&field, sizeof(T));
}

// Reverses consecutive fields of the given widths, starting at the first byte
// of the record; bytes after the last listed field stay as they are.
template <class Structure>
Structure& swapFieldsByteOrder(Structure& value, const QList<int>& widths)
{
    auto* bytes = reinterpret_cast<uint8_t*>(&value);
    std::size_t position = 0;
    for (int width : widths) {
        // Tests where a field starts, not where it ends, so the widths of a list must not add up
        // to more than the record's size.
        if (position >= sizeof(Structure))
            break;
        reverseBytes(bytes + position, width);
        position += static_cast<std::size_t>(width);
    }
    return value;
}

// Builds the list part for an array field: repeated(2, 3) gives {2, 2, 2}.
QList<int> repeated(int width, int count)
{
    QList<int> widths;
    for (int i = 0; i < count; ++i)
        widths << width;
    return widths;
}

// The model text before the serial number is a byte string and stays as it is.
void swapProbe(KOVA_DSP_PROBE& probe)
{
    swap4(&probe.serial);
    swap2(&probe.type);
    swap2(&probe.status);
    swap4(&probe.range);
}

} // namespace

KOVA_DATE_TIME& swapByteOrder(KOVA_DATE_TIME& value)
{
    return swapFieldsByteOrder(value, {4, 4});
}

KOVA_MIN_MAX_AVG& swapByteOrder(KOVA_MIN_MAX_AVG& value)
{
    swap4(&value.min);
    swap4(&value.max);
    swap4(&value.avg);
    return value;
}

// The record holds only char arrays, which have no byte order to change.
KOVA_DSP_STATUS& swapByteOrder(KOVA_DSP_STATUS& value)
{
    return value;
}

KOVA_DSP_CONFIG& swapByteOrder(KOVA_DSP_CONFIG& value)
{
    // The widths follow the field order and add up to 100, so the swap stops right before
    // reserved100. A field added, moved or resized before that offset needs the same change here.
    static const QList<int> widths = QList<int>{4, 4, 2, 2, 4, 4} + repeated(2, 3) + repeated(2, 3)
        + QList<int>{4, 4} + repeated(4, 3) + repeated(4, 3) + repeated(4, 4) + repeated(2, 3)
        + repeated(2, 3) + repeated(2, 3) + QList<int>{2};
    return swapFieldsByteOrder(value, widths);
}

// The fourth probe entry is not a channel's probe and keeps the DSP's bytes.
KOVA_DSP_PROBE_CONFIG& swapByteOrder(KOVA_DSP_PROBE_CONFIG& value)
{
    for (int i = 0; i < 3; ++i)
        swapProbe(value.probe[i]);
    return value;
}

KOVA_METERS_ENERGY& swapByteOrder(KOVA_METERS_ENERGY& value)
{
    // All fields are four bytes wide: 58 times 4 is the record's 232 bytes.
    static const QList<int> widths = repeated(4, 58);
    return swapFieldsByteOrder(value, widths);
}

// Covers all 676 bytes; each field must be swapped once, as a second swap would undo the first.
KOVA_TREND_ENERGY& swapByteOrder(KOVA_TREND_ENERGY& value)
{
    swapByteOrder(value.begin);
    swapByteOrder(value.end);
    swap4(&value.interval);
    for (KOVA_MIN_MAX_AVG& triple : value.voltage)
        swapByteOrder(triple);
    for (KOVA_MIN_MAX_AVG& triple : value.current)
        swapByteOrder(triple);
    for (KOVA_MIN_MAX_AVG& triple : value.thd)
        swapByteOrder(triple);
    swapByteOrder(value.frequency);
    for (auto& group : value.power)
        for (KOVA_MIN_MAX_AVG& triple : group)
            swapByteOrder(triple);
    swapEach(value.energy);
    swap4(&value.consumedActiveEnergy);
    swap4(&value.suppliedActiveEnergy);
    for (KOVA_MIN_MAX_AVG& triple : value.aux)
        swapByteOrder(triple);
    return value;
}

KOVA_DEMAND_ENERGY& swapByteOrder(KOVA_DEMAND_ENERGY& value)
{
    // 25 fields of four bytes make up the 100 bytes.
    static const QList<int> widths = repeated(4, 25);
    return swapFieldsByteOrder(value, widths);
}

KOVA_RES_GET_DEVICE_INFO& swapByteOrder(KOVA_RES_GET_DEVICE_INFO& value)
{
    // Adds up to 36 bytes; the last 4 is the status, which the set request below does not have.
    static const QList<int> widths = QList<int>{4, 4, 2, 2} + repeated(2, 9) + QList<int>{2, 4};
    return swapFieldsByteOrder(value, widths);
}

KOVA_REQ_SET_DEVICE_INFO& swapByteOrder(KOVA_REQ_SET_DEVICE_INFO& value)
{
    static const QList<int> widths = QList<int>{4, 4, 2, 2} + repeated(2, 9) + QList<int>{2};
    return swapFieldsByteOrder(value, widths);
}

KOVA_RES_SET_DEVICE_INFO& swapByteOrder(KOVA_RES_SET_DEVICE_INFO& value)
{
    swap4(&value.status);
    return value;
}

KOVA_RES_SET_CALIBRATION_FACTORS& swapByteOrder(KOVA_RES_SET_CALIBRATION_FACTORS& value)
{
    swap4(&value.status);
    return value;
}

KOVA_REQ_GET_CONNECTION_VERIFICATION& swapByteOrder(KOVA_REQ_GET_CONNECTION_VERIFICATION& value)
{
    swap4(&value.mode);
    return value;
}

KOVA_REQ_GET_CALIBRATION_FACTORS& swapByteOrder(KOVA_REQ_GET_CALIBRATION_FACTORS& value)
{
    swap4(&value.readMode);
    return value;
}

// Goes by field name, which lets it pass over raw212 between words152 and word222.
KOVA_CALIBRATION_FACTORS& swapByteOrder(KOVA_CALIBRATION_FACTORS& value)
{
    swap4(&value.word0);
    swapEach(value.words4);
    for (auto& group : value.groups16)
        swapEach(group);
    for (auto& group : value.groups64)
        swapEach(group);
    swapEach(value.words112);
    swapEach(value.words120);
    swapEach(value.words152);
    swap2(&value.word222);
    return value;
}

// The factor block's own overload does the rest, so raw212 stays unconverted here too.
KOVA_REQ_SET_CALIBRATION_FACTORS& swapByteOrder(KOVA_REQ_SET_CALIBRATION_FACTORS& value)
{
    swap4(&value.writeMode);
    swapByteOrder(value.factors);
    return value;
}

KOVA_RES_GET_CALIBRATION_FACTORS& swapByteOrder(KOVA_RES_GET_CALIBRATION_FACTORS& value)
{
    swapByteOrder(value.factors);
    swap4(&value.status);
    return value;
}

KOVA_RES_GET_CONNECTION_VERIFICATION& swapByteOrder(KOVA_RES_GET_CONNECTION_VERIFICATION& value)
{
    static const QList<int> widths = repeated(2, 14);
    return swapFieldsByteOrder(value, widths);
}

// Swaps nothing itself: the record must already be in host order, not as it came from the link.
QDataStream& operator<<(QDataStream& stream, const KOVA_DSP_CONFIG& config)
{
    return nivra::writeRawRecord(stream, config);
}

QDataStream& operator>>(QDataStream& stream, KOVA_DSP_CONFIG& config)
{
    return nivra::readRawRecord(stream, config, "KOVA_DSP_CONFIG");
}

QDataStream& operator<<(QDataStream& stream, const KOVA_DSP_PROBE_CONFIG& config)
{
    return nivra::writeRawRecord(stream, config);
}

QDataStream& operator>>(QDataStream& stream, KOVA_DSP_PROBE_CONFIG& config)
{
    return nivra::readRawRecord(stream, config, "KOVA_DSP_PROBE_CONFIG");
}

// The last second is included, the microsecond limit is not: 999999 passes, 1000000 fails. An
// all-zero record is valid and means the start of 2000.
bool isValidKovaDateTime(const KOVA_DATE_TIME& value)
{
    return value.seconds <= KOVA_MAX_SECONDS && value.microseconds < 1000000u;
}

// The largest valid time gives 2146003199, which still fits a signed 32-bit number.
uint toUnixTime(const KOVA_DATE_TIME& value)
{
    return value.seconds + KOVA_EPOCH_UNIX_SECONDS;
}

// A time before 2000 wraps to a large number, 946684799 to 4294967295, which isValidKovaDateTime()
// rejects.
uint fromUnixTime(uint unixTime)
{
    return unixTime - KOVA_EPOCH_UNIX_SECONDS;
}

QDateTime toQDateTime(const KOVA_DATE_TIME& value)
{
    // Widened to 64 bits before the multiplication, which would overflow 32 bits. Parts of a
    // millisecond are cut off: {1, 1999} gives 946684801001.
    const qint64 msecs = static_cast<qint64>(toUnixTime(value)) * 1000
        + static_cast<qint64>(static_cast<double>(value.microseconds) / 1000.0);
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

// QDateTime holds milliseconds, so the microseconds become a multiple of 1000 and a round trip
// loses the finer digits.
void fromQDateTime(KOVA_DATE_TIME& value, const QDateTime& dateTime)
{
    value.seconds = fromUnixTime(static_cast<uint>(dateTime.toSecsSinceEpoch()));
    value.microseconds = static_cast<uint32_t>(dateTime.toUTC().time().msec()) * 1000u;
}

// Counts from a to b, negative when b is earlier: {10, 900000} to {11, 100000} gives 200000.
int32_t usecsBetween(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b)
{
    // Unsigned arithmetic wraps like the 32-bit signed result is meant to.
    const uint32_t difference = (b.seconds - a.seconds) * 1000000u + b.microseconds - a.microseconds;
    return static_cast<int32_t>(difference);
}

int32_t secsBetween(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b)
{
    const int32_t seconds = static_cast<int32_t>(b.seconds - a.seconds);
    const int32_t micros = static_cast<int32_t>(b.microseconds) - static_cast<int32_t>(a.microseconds);
    // Integer division truncates toward zero, so microseconds count only once they make up a full
    // second.
    return seconds + micros / 1000000;
}

// Compares the fields instead of a difference, so the range limit of usecsBetween() does not
// apply.
bool operator<(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b)
{
    if (a.seconds != b.seconds)
        return a.seconds < b.seconds;
    return a.microseconds < b.microseconds;
}

bool operator==(const KOVA_DATE_TIME& a, const KOVA_DATE_TIME& b)
{
    return a.seconds == b.seconds && a.microseconds == b.microseconds;
}

uint16_t getProbeIndexOfInput(int input, KOVA_DSP_CONFIG config)
{
    // An input that does not exist uses no probe: answer an index outside the
    // probe array.
    if (input < 0 || input > 2)
        return KOVA_NO_PROBE_INDEX;
    // The configured index is returned unchecked; probeAt() answers null for one outside the probe
    // array, KOVA_NO_PROBE_INDEX included.
    return config.probeIndex[input];
}

} // namespace kova
