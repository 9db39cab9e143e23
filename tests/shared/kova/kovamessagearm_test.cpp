/*
 * Runs the link codec over byte buffers and checks both what it answers and what it leaves behind.
 * Helpers build whole frames, hand-made headers, garbage and single-bit damage; pass() then parses
 * and consumes as a receiver would and records each parse as a Step, so that a table of cases can
 * be compared. The codec works directly on the caller's QByteArray, so the bytes left by one pass
 * are the state the next one starts from. A completed frame stays in the buffer until it is
 * consumed.
 */
#include "kova/kovamessagearm.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <vector>

namespace {

// The payload size comes from the table, so id must be below 42 and the length field agrees with
// what the parser expects. This createMessage() form leaves the checksum to appendCrc(); id 9
// gives 12 + 96 + 2 = 110 bytes.
QByteArray frame(uint32_t id, uint32_t transaction, char fill = 0x11)
{
    QByteArray out;
    kova::KovaMessageArm codec(&out);
    const QByteArray payload(kova::KOVA_MESSAGE_DATA_SIZE[id], fill);
    codec.createMessage(id, transaction, payload.constData(), uint16_t(payload.size()), 0);
    codec.appendCrc();
    return out;
}

// A header as a peer might send it, with any length field and identifier.
QByteArray rawHeader(uint16_t length, uint32_t transaction, uint32_t id)
{
    // The length field counts the 4 id bytes plus the payload, not the checksum: 232 payload bytes
    // are announced as 236.
    QByteArray out;
    kova::KovaMessageArm codec(&out);
    out.append(char(0xCA)).append(char(0xFE));
    codec.appendWord(length);
    codec.appendWord(uint16_t(transaction >> 16));
    codec.appendWord(uint16_t(transaction));
    codec.appendWord(uint16_t(id >> 16));
    codec.appendWord(uint16_t(id));
    return out;
}

struct Step
{
    int result;
    int error;
    int messageId; // of a completed frame, else 0
    bool operator==(const Step& o) const
    {
        return result == o.result && error == o.error && messageId == o.messageId;
    }
};

void PrintTo(const Step& s, std::ostream* os)
{
    *os << "{" << s.result << "," << s.error << "," << s.messageId << "}";
}

// One receive pass as the bridge runs it: parse until it answers 0,
// consuming every completed frame.
std::vector<Step> pass(QByteArray& buffer)
{
    std::vector<Step> steps;
    kova::KovaMessageArm codec(&buffer);
    // The bound keeps a parser that never stops completing frames from hanging the test.
    for (int guard = 0; guard < 100; ++guard) {
        const int r = codec.parse();
        // The id has to be read before consumeMessage() takes the frame out of the buffer.
        steps.push_back({r, codec.getParserError(), r == 1 ? int(codec.getMessageId()) : 0});
        if (r != 1)
            break;
        codec.consumeMessage();
    }
    return steps;
}

QByteArray garbage(int n)
{
    // Only the digits 0x30 to 0x39 occur, so neither magic byte, 0xCA or 0xFE, can turn up by
    // chance.
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out.append(char(0x30 + i % 10));
    return out;
}

QByteArray flipBit(QByteArray bytes, int index)
{
    bytes[index] = char(bytes[index] ^ 0x04);
    return bytes;
}

struct Case
{
    const char* name;
    QByteArray first;             // the first delivery
    std::vector<Step> firstSteps; // the pass over it
    int keptAfterFirst;
    QByteArray second;            // appended before a second pass (may be empty)
    std::vector<Step> secondSteps;
};

} // namespace

TEST(KovaMessageArm, GoldenGetStatusRequest)
{
    QByteArray out;
    kova::KovaMessageArm codec(&out);
    // This form appends the checksum itself. Without payload the length field is 4, while
    // getMessageLength() counts the whole frame, 14 bytes.
    codec.createMessage(kova::KOVA_MSG_REQ_GET_STATUS, 1, false);
    EXPECT_EQ(out.toHex(' '), QByteArray("ca fe 00 04 00 00 00 01 00 00 00 08 74 22"));
    EXPECT_TRUE(codec.isRequest());
    EXPECT_EQ(codec.getTransactionId(), 1u);
    EXPECT_EQ(codec.getMessageLength(), 14);
}

TEST(KovaMessageArm, CrcIsArc)
{
    QByteArray scratch;
    kova::KovaMessageArm codec(&scratch);
    // 0xBB3D is the well-known check value of CRC-16/ARC for these nine digits; empty input leaves
    // the initial value 0.
    EXPECT_EQ(codec.calculateCrc("123456789", 9), 0xBB3D);
    EXPECT_EQ(codec.calculateCrc("", 0), 0);
}

TEST(KovaMessageArm, ReceivePassesOverEdgeCases)
{
    const QByteArray status = frame(kova::KOVA_MSG_RES_GET_STATUS, 7);
    const QByteArray live = frame(kova::KOVA_MSG_EVT_LIVE_DATA, 0, 0x42);
    const QByteArray request = frame(kova::KOVA_MSG_REQ_GET_STATUS, 3);

    // id 9 whose length field claims 232 payload bytes, with a correct CRC.
    QByteArray wrongSize = rawHeader(236, 1, kova::KOVA_MSG_RES_GET_STATUS) + QByteArray(232, 0);
    {
        kova::KovaMessageArm codec(&wrongSize);
        // The argument is evaluated before appendWord() grows the buffer, so the checksum covers
        // the 12 + 232 = 244 bytes built so far.
        codec.appendWord(codec.calculateCrc(wrongSize.constData(), uint16_t(wrongSize.size())));
    }
    QByteArray oneByteEvent = rawHeader(5, 1, 2) + QByteArray(1, 0);
    {
        kova::KovaMessageArm codec(&oneByteEvent);
        codec.appendWord(codec.calculateCrc(oneByteEvent.constData(), uint16_t(oneByteEvent.size())));
    }

    // In these steps error 1 marks an incomplete frame, 2 dropped bytes (even if a frame follows
    // them), 3 a bad checksum and 4 a frame completed without a drop. Where no frame is recognised
    // the last 12 bytes stay, since a header may begin there: 20 garbage bytes plus one magic byte
    // shrink from 21 to 12, and after 13 more bytes the 11 garbage bytes go and the frame
    // completes. A bad checksum removes its frame and ends the pass, so a good frame behind it
    // waits for the next pass.
    const std::vector<Case> cases = {
        {"empty buffer", {}, {{0, 0, 0}}, 0, {}, {}},
        {"12 bytes without header are kept", garbage(12), {{0, 0, 0}}, 12, {}, {}},
        {"13 bytes without header lose one", garbage(13), {{0, 2, 0}}, 12, {}, {}},
        {"garbage then a whole frame", garbage(3) + status, {{1, 2, 9}, {0, 0, 0}}, 0, {}, {}},
        {"two frames in one delivery", request + status, {{1, 4, 8}, {1, 4, 9}, {0, 0, 0}}, 0, {}, {}},
        {"split after the header", live.left(40), {{0, 1, 0}}, 40, live.mid(40), {{1, 4, 1}, {0, 0, 0}}},
        {"split inside the header", live.left(7), {{0, 0, 0}}, 7, live.mid(7), {{1, 4, 1}, {0, 0, 0}}},
        {"split before the CRC", live.left(live.size() - 1), {{0, 1, 0}}, live.size() - 1, live.right(1),
         {{1, 4, 1}, {0, 0, 0}}},
        {"flipped payload bit, good frame behind", flipBit(status, 30) + request, {{0, 3, 0}}, request.size(),
         {}, {{1, 4, 8}, {0, 0, 0}}},
        {"flipped CRC bit", flipBit(request, 13), {{0, 3, 0}}, 0, {}, {}},
        {"size disagreeing with the table", wrongSize, {{0, 2, 0}}, 12, {}, {}},
        {"one-byte event is never recognised", oneByteEvent, {{0, 2, 0}}, 12, {}, {}},
        {"garbage in front of an incomplete frame", garbage(5) + live.left(20), {{0, 2, 0}}, 20, live.mid(20),
         {{1, 4, 1}, {0, 0, 0}}},
        {"magic split across deliveries", garbage(20) + request.left(1), {{0, 2, 0}}, 12, request.mid(1),
         {{1, 2, 8}, {0, 0, 0}}},
        {"frame joined with the start of the next", status + live.left(30), {{1, 4, 9}, {0, 1, 0}}, 30,
         live.mid(30), {{1, 4, 1}, {0, 0, 0}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray buffer = c.first;
        EXPECT_EQ(pass(buffer), c.firstSteps);
        EXPECT_EQ(buffer.size(), c.keptAfterFirst);
        // No second steps means a single pass; an empty second delivery with steps still parses
        // again what was kept.
        if (!c.secondSteps.empty()) {
            buffer += c.second;
            EXPECT_EQ(pass(buffer), c.secondSteps);
            EXPECT_TRUE(buffer.isEmpty());
        }
    }
}

TEST(KovaMessageArm, CompletedFrameWaitsForConsume)
{
    QByteArray buffer = frame(kova::KOVA_MSG_RES_GET_CONFIG, 0x01020304) + frame(kova::KOVA_MSG_EVT_PROBE_CHANGED, 0);
    kova::KovaMessageArm codec(&buffer);
    ASSERT_EQ(codec.parse(), 1);
    EXPECT_TRUE(codec.isResponse());
    EXPECT_FALSE(codec.isEvent());
    EXPECT_EQ(codec.getTransactionId(), 0x01020304u);
    EXPECT_EQ(codec.getDataSize(), 136);
    EXPECT_EQ(codec.parse(), 0); // not consumed yet
    EXPECT_EQ(codec.getParserError(), kova::KovaMessage::PARSER_NO_ERROR);
    codec.consumeMessage();
    ASSERT_EQ(codec.parse(), 1);
    EXPECT_TRUE(codec.isEvent());
    EXPECT_EQ(codec.getMessageId(), kova::KOVA_MSG_EVT_PROBE_CHANGED);
}

TEST(KovaMessageArm, AccessorsOnShortOrForeignBuffers)
{
    const QByteArray full = frame(kova::KOVA_MSG_RES_GET_DEVICE_INFO, 5);
    QByteArray eleven = full.left(11);
    QByteArray twelve = full.left(12);
    QByteArray foreign = garbage(40);
    kova::KovaMessageArm a(&eleven), b(&twelve), c(&foreign);
    // The id occupies bytes 8 to 11, so a buffer of 11 bytes is one short and the accessor answers
    // 0.
    EXPECT_EQ(a.readMessageId(), 0u);
    EXPECT_EQ(a.readTransactionId(), 5u); // 8 bytes are enough for it
    EXPECT_EQ(b.readMessageId(), uint32_t(kova::KOVA_MSG_RES_GET_DEVICE_INFO));
    EXPECT_FALSE(b.isValidMessage()); // payload missing
    EXPECT_EQ(b.getMessageLength(), 0);
    EXPECT_EQ(c.readMessageId(), 0u);
    EXPECT_EQ(c.readDataSize(), 0);
    EXPECT_EQ(c.readTransactionId(), 0u);
    EXPECT_FALSE(c.isEvent() || c.isRequest() || c.isResponse());
    // Ids 0 and 42 lie just outside the valid range 1 to 41.
    EXPECT_EQ(kova::KovaMessage::kindOf(0), 0);
    EXPECT_EQ(kova::KovaMessage::kindOf(42), 0);
}

TEST(KovaMessageArm, CreateMessageAppendsOrReplaces)
{
    QByteArray out("xx");
    kova::KovaMessageArm codec(&out);
    const kova::KOVA_MSG id = kova::KOVA_MSG_REQ_GET_CONNECTION_VERIFICATION;
    const char payload[4] = {0, 0, 0, 1};
    codec.createMessage(id, 9, payload, 4, 1);
    // A last argument of 1 appends: 2 old bytes, 12 of header, 4 of payload. With 0 the next call
    // replaces everything, and the checksum brings the 16 bytes to 18.
    EXPECT_EQ(out.size(), 2 + 16);
    codec.createMessage(id, 9, payload, 4, 0);
    codec.appendCrc();
    EXPECT_EQ(out.size(), 18);
    EXPECT_EQ(out.mid(12, 4), QByteArray(payload, 4));
    EXPECT_TRUE(codec.isCrcValid());
}

TEST(KovaMessageArm, OversizedBufferIsWorkedThroughWithoutLosingFrames)
{
    // More than the 16-bit window of garbage with a frame at its end: the
    // garbage goes in steps, the frame survives.
    const QByteArray status = frame(kova::KOVA_MSG_RES_GET_STATUS, 2);
    QByteArray buffer = garbage(40000) + status;
    std::vector<Step> last;
    for (int i = 0; i < 5 && !buffer.isEmpty(); ++i)
        last = pass(buffer);
    EXPECT_TRUE(buffer.isEmpty());
    ASSERT_FALSE(last.empty());
    // The loop ends with the pass that empties the buffer, so its first step must be the frame
    // itself.
    EXPECT_EQ(last.front().messageId, 9);
}
