// The framing of the PC's requests on any byte stream, both ways of
// recovering from a framing error.
#include "engine/paldoframing.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (bool resynchronise : {false, true}) {
        brisko::paldo_framing::RequestParser parser(resynchronise);
        // In two pieces, as a stream arrives.
        const size_t half = size / 2;
        uint8_t record[brisko::paldo_framing::RECORD_SIZE];
        for (const auto& piece : {std::make_pair(data, half), std::make_pair(data + half, size - half)}) {
            parser.append(reinterpret_cast<const char*>(piece.first), piece.second);
            for (;;) {
                const auto result = parser.next(record);
                if (result == brisko::paldo_framing::RequestParser::REQUEST) {
                    if (record[0] != brisko::paldo_framing::MAGIC_FIRST ||
                        record[1] != brisko::paldo_framing::MAGIC_SECOND)
                        __builtin_trap();
                    continue;
                }
                if (result == brisko::paldo_framing::RequestParser::FRAMING_ERROR && resynchronise)
                    __builtin_trap();
                break;
            }
        }
    }
    return 0;
}
