/*
 * Builds the fixed probe record from one constexpr helper, so that the four entries differ only in
 * their serial number.
 */
#include "meltra/emulatedprobeconfig.h"

namespace meltra {

namespace {

constexpr kova::KOVA_DSP_PROBE emulatedProbe(uint32_t serial)
{
    return kova::KOVA_DSP_PROBE{{'E', 'm', 'u', 'l', 'a', 't', 'e', 'd'}, serial, 0, 3, 0.5f};
}

} // namespace

const kova::KOVA_DSP_PROBE_CONFIG EMULATED_DSP_PROBE_CONFIG = {
    {emulatedProbe(1000), emulatedProbe(1001), emulatedProbe(1002), emulatedProbe(1003)}};

} // namespace meltra
