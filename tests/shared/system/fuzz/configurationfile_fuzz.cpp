// Fuzz entry point of the configuration-file reader: any image is either
// taken whole or leaves the record exactly as it was.
#include "system/configurationhandler.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace nivra_system;
    CONFIGURATION configuration;
    setDefaultConfiguration(configuration);
    const QByteArray image(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (!ConfigurationHandler::readConfiguration(image, QStringLiteral("fuzz"), configuration)) {
        CONFIGURATION defaults;
        setDefaultConfiguration(defaults);
        if (std::memcmp(&configuration.dspConfig, &defaults.dspConfig, sizeof defaults.dspConfig) != 0
            || std::memcmp(&configuration.instrumentConfig, &defaults.instrumentConfig,
                           sizeof defaults.instrumentConfig)
                != 0
            || configuration.backupTime != defaults.backupTime)
            std::abort();
    }
    return 0;
}
