// Frame parsing throughput over a mixed stream (good frames, garbage, frames
// with a bad CRC) in 64-byte deliveries, as the serial device hands them
// over, against one table-driven CRC-16/ARC pass over the same bytes: the
// least a checked parse has to do.
#include "kova/kovamessagearm.h"

#include "bench/ratioreporter.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Builds one complete frame with a payload of the size listed for its id, so the id must be a
// valid index into that table. The codec writes into the array through its pointer, and the CRC is
// added once the message is there.
QByteArray frame(uint32_t id, uint32_t transaction)
{
    QByteArray out;
    kova::KovaMessageArm codec(&out);
    const QByteArray payload(kova::KOVA_MESSAGE_DATA_SIZE[id], char(0x11 + id));
    codec.createMessage(id, transaction, payload.constData(), uint16_t(payload.size()), 0);
    codec.appendCrc();
    return out;
}

// Built once, on the first call, and then shared, so both benchmarks work on identical bytes. It
// holds 419 good frames (200 live, 200 status, 19 trend), 29 with a bad CRC and 40 runs of
// garbage.
const QByteArray& mixedStream()
{
    static const QByteArray stream = [] {
        QByteArray out;
        for (int i = 0; i < 200; ++i) {
            out += frame(kova::KOVA_MSG_EVT_LIVE_DATA, 0);
            out += frame(kova::KOVA_MSG_RES_GET_STATUS, uint32_t(i));
            if (i % 5 == 0)
                out += QByteArray(37, char(0x55)); // garbage
            if (i % 7 == 0) {
                QByteArray bad = frame(kova::KOVA_MSG_EVT_SESSION_DEMAND_DATA, 0);
                // Flipping one bit after the CRC was added makes the two disagree, since a CRC
                // detects any single-bit error.
                bad[20] = char(bad[20] ^ 1);
                out += bad;
            }
            if (i % 11 == 0)
                out += frame(kova::KOVA_MSG_EVT_SESSION_TREND_DATA, 0);
        }
        return out;
    }();
    return stream;
}

constexpr int DELIVERY = 64;

void BM_ParseMixedStream(benchmark::State& state)
{
    const QByteArray& stream = mixedStream();
    QByteArray payload;
    for (auto _ : state) {
        // A fresh buffer for each pass, so nothing left from the end of the stream carries over
        // into the next.
        QByteArray buffer;
        int frames = 0;
        for (int at = 0; at < stream.size(); at += DELIVERY) {
            // The last delivery may be shorter: 150 bytes would arrive as 64, 64 and 22.
            buffer.append(stream.constData() + at, std::min(DELIVERY, stream.size() - at));
            // The parser is made anew for each delivery, so an incomplete frame is carried over in
            // the buffer alone.
            kova::KovaMessageArm parser(&buffer);
            // One delivery can complete more than one frame, so parsing repeats until no whole
            // frame is reported.
            while (parser.parse() == 1) {
                payload.clear();
                // The payload is copied out before consumeMessage(), while the frame is still in
                // the buffer.
                payload.append(buffer.constData() + kova::KovaMessage::HEADER_SIZE, parser.getDataSize());
                ++frames;
                parser.consumeMessage();
            }
        }
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
}
BENCHMARK(BM_ParseMixedStream);

// Baseline: CRC-16/ARC a byte at a time from a 256-entry table over the
// whole stream.
uint16_t tableCrc(const uint8_t* p, int length)
{
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> t(256);
        for (int byte = 0; byte < 256; ++byte) {
            uint16_t crc = uint16_t(byte);
            // Eight steps, one per bit, with the polynomial 0x8005 in its bit-reversed form
            // 0xA001. Entry 1 goes through 0xA001 and 0xF001 and ends as 0xC0C1.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
            t[size_t(byte)] = crc;
        }
        return t;
    }();
    uint16_t crc = 0;
    // The low byte of the CRC, combined with the input byte, picks the entry. The single byte 0x01
    // gives 0xC0C1, and no input gives 0.
    for (int i = 0; i < length; ++i)
        crc = uint16_t((crc >> 8) ^ table[(crc ^ p[i]) & 0xFF]);
    return crc;
}

void BM_CrcOverMixedStream(benchmark::State& state)
{
    const QByteArray& stream = mixedStream();
    for (auto _ : state) {
        uint16_t crc = tableCrc(reinterpret_cast<const uint8_t*>(stream.constData()), stream.size());
        benchmark::DoNotOptimize(crc);
    }
    // Counts the same bytes per pass as the parser benchmark, so the two throughputs compare
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
}
BENCHMARK(BM_CrcOverMixedStream);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    nivra_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the benchmark functions exactly, as they are looked up by text.
    reporter.printRatio("BM_ParseMixedStream", "BM_CrcOverMixedStream",
                        "frame parsing / one table-driven CRC-16/ARC pass over the same bytes", 2.0);
    return nivra_bench::Goals::exitStatus();
}
