// The framing of the PC's requests: records cut from a stream in any
// pieces, announced bytes skipped, errors closed or resynchronised.
#include "engine/paldoframing.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

namespace {

using brisko::paldo_framing::RequestParser;

// Builds 32-byte request records and runs them through a RequestParser, comparing the types that
// come out and the parser's last result with a table. One helper makes a record; another feeds a
// stream a byte at a time and drains the parser after each byte, so records are always split
// across appends. Each table row picks one error mode: a framing error either ends the run, or is
// passed over until the next good record.
QByteArray record(uint16_t type, uint32_t length = 0, char fill = 0)
{
    QByteArray bytes(32, fill);
    bytes[0] = char(0x0B);
    bytes[1] = char(0xBA);
    bytes[2] = char(type & 0xFF);
    bytes[3] = char(type >> 8);
    // Lowest byte first: a length of 5 becomes 05 00 00 00 in bytes 4 to 7.
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = char((length >> (8 * i)) & 0xFF);
    return bytes;
}

// The types parsed from `stream` fed byte by byte, and the last result.
QList<int> parse(const QByteArray& stream, bool resynchronise, RequestParser::Result& last)
{
    RequestParser parser(resynchronise);
    QList<int> types;
    uint8_t out[32];
    // An empty stream never enters the loop, so the caller's result needs a value here.
    last = RequestParser::NEED_MORE;
    for (char c : stream) {
        parser.append(&c, 1);
        while ((last = parser.next(out)) == RequestParser::REQUEST)
            types << (out[2] | (out[3] << 8));
        if (last == RequestParser::FRAMING_ERROR)
            break;
    }
    return types;
}

TEST(PaldoFraming, CutsRecordsSkipsAnnouncedBytesAndHandlesErrors)
{
    struct Case
    {
        const char* what;
        QByteArray stream;
        bool resynchronise;
        QList<int> types;
        RequestParser::Result last;
    };
    // The magic is right, so only the length, one over the limit, can be refused.
    const QByteArray tooLong = record(20, brisko::paldo_framing::MAX_FOLLOWING_BYTES + 1);
    // The announced bytes start with the magic, so a parser that did not skip them would see a new
    // record.
    const Case cases[] = {
        {"two records", record(40) + record(2), false, {40, 2}, RequestParser::NEED_MORE},
        {"announced bytes are dropped",
         record(43, 5) + QByteArray("\x0b\xba\x00\x00\x00", 5) + record(19),
         false,
         {43, 19},
         RequestParser::NEED_MORE},
        {"a half record waits", record(21).left(31), false, {}, RequestParser::NEED_MORE},
        {"wrong magic closes", "X" + record(40), false, {}, RequestParser::FRAMING_ERROR},
        {"too long closes", tooLong + record(40), false, {}, RequestParser::FRAMING_ERROR},
        {"wrong magic resyncs", "\x0b\x0bxyz" + record(40), true, {40}, RequestParser::NEED_MORE},
        {"too long resyncs", tooLong + record(40), true, {40}, RequestParser::NEED_MORE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RequestParser::Result last;
        EXPECT_EQ(c.types, parse(c.stream, c.resynchronise, last));
        EXPECT_EQ(c.last, last);
    }
}

} // namespace
