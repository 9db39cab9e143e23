// Fuzz entry point of the DSP link's frame parser: the input is fed in
// deliveries of varying size, each followed by receive passes as the bridge
// runs them. A completed frame must be whole and checked, and a pass must
// never grow the buffer or loop forever.
#include "kova/kovamessagearm.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t chunk = 1 + data[0] % 97;
    QByteArray buffer;
    for (size_t at = 1; at < size; at += chunk) {
        const size_t n = (size - at < chunk) ? size - at : chunk;
        buffer.append(reinterpret_cast<const char*>(data + at), int(n));
        kova::KovaMessageArm codec(&buffer);
        for (int guard = 0;; ++guard) {
            if (guard > int(size) + 2)
                std::abort();
            const int before = buffer.size();
            const int r = codec.parse();
            if (buffer.size() > before)
                std::abort();
            if (r != 1)
                break;
            // A pass may drop bytes before the frame it completes.
            const int parsed = buffer.size();
            const uint16_t length = codec.getMessageLength();
            if (length < 14 || length > buffer.size() || !codec.isCrcValid())
                std::abort();
            if (kova::KOVA_MESSAGE_DATA_SIZE[codec.getMessageId()] + 14 != length)
                std::abort();
            codec.consumeMessage();
            if (buffer.size() != parsed - length)
                std::abort();
        }
    }
    return 0;
}
