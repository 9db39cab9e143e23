#pragma once

// "configuration.bin" of a session: the DSP, probe, instrument and session
// configuration as one data stream, replaced whole on every change.

#include "kova/kovastructures.h"
#include "session/sessionconfig.h"
#include "system/instrumentconfig.h"

#include <QString>

class QDataStream;

namespace session {

class ConfigurationFile
{
public:
    static bool writeStream(QDataStream& stream, const kova::KOVA_DSP_CONFIG& dspConfig,
                            const kova::KOVA_DSP_PROBE_CONFIG& probeConfig, const SESSION_CONFIG& sessionConfig,
                            const nivra_system::INSTRUMENT_CONFIG& instrumentConfig);
    // False on a short or damaged stream (logged).
    static bool readStream(QDataStream& stream, kova::KOVA_DSP_CONFIG& dspConfig,
                           kova::KOVA_DSP_PROBE_CONFIG& probeConfig, SESSION_CONFIG& sessionConfig,
                           nivra_system::INSTRUMENT_CONFIG& instrumentConfig);

    static bool store(const QString& path, const kova::KOVA_DSP_CONFIG& dspConfig,
                      const kova::KOVA_DSP_PROBE_CONFIG& probeConfig, const SESSION_CONFIG& sessionConfig,
                      const nivra_system::INSTRUMENT_CONFIG& instrumentConfig);
    static bool load(const QString& path, kova::KOVA_DSP_CONFIG& dspConfig, kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                     SESSION_CONFIG& sessionConfig, nivra_system::INSTRUMENT_CONFIG& instrumentConfig);

    // Bytes of the largest configuration file: longest description and name.
    static size_t maxSize();
};

} // namespace session
