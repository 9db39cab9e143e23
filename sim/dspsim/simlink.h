#pragma once

// The simulator's own view of the link (kept apart from meltra's codec so
// that each checks the other): frames with CRC-16/ARC, and the splitting of
// what meltra writes into request frames and acknowledgement tokens.

#include <cstdint>
#include <string>
#include <vector>

namespace dspsim {

using Bytes = std::string;

uint16_t crc16Arc(const uint8_t* data, size_t size);

// A whole frame around `payload`.
Bytes buildFrame(uint32_t messageId, uint32_t transactionId, const Bytes& payload);

// Payload size of an identifier, -1 outside the table.
int payloadSize(uint32_t messageId);

struct Request
{
    uint32_t messageId;
    uint32_t transactionId;
    Bytes payload;
};

// Collects meltra's bytes: FE ED and DE AD between frames are counted, frames
// with a good CRC become requests, anything else is skipped byte by byte.
class LinkReader
{
public:
    void feed(const char* data, size_t size);
    bool next(Request& request);

    unsigned acks = 0;
    unsigned nacks = 0;
    unsigned badFrames = 0;
    unsigned skippedBytes = 0;

private:
    Bytes m_buffer;
};

} // namespace dspsim
