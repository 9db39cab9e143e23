#pragma once

// The DSP configuration, the instrument configuration and the clock backup,
// kept across restarts in "status-manager.config" in the configuration
// directory. The DSP link service is the file's only writer; the GUI reads
// it once at start.

#include "kova/kovastructures.h"
#include "system/instrumentconfig.h"

#include <QDateTime>
#include <QString>

namespace nivra_system {

struct CONFIGURATION
{
    kova::KOVA_DSP_CONFIG dspConfig;
    INSTRUMENT_CONFIG instrumentConfig;
    QDateTime backupTime; // last stamped save
    // Run-time flag of the DSP recovery; never stored, never loaded.
    bool dspRecoveryFlag = false;
};

class ConfigurationHandler
{
public:
    static const QString FILE_NAME;             // "status-manager.config"
    static constexpr int32_t FILE_MAGIC = 47806;    // 0xBABE
    static constexpr int32_t FILE_FORMAT_VERSION = 16;
    static constexpr int FILE_SIZE = 1073;

    // The file's path as callers build it: the configuration directory and
    // FILE_NAME.
    static QString defaultPath();

    // True when the whole file was read. On false the record is left exactly
    // as it was: a missing, short or damaged file is never half-applied, and
    // the caller falls back to the defaults.
    static bool loadConfiguration(QString file, CONFIGURATION& configuration);
    // The same for a file image already in memory; `file` names it in logs.
    static bool readConfiguration(const QByteArray& image, const QString& file, CONFIGURATION& configuration);
    // Replaces the file atomically; false when it could not be written
    // completely (the old file then stays).
    static bool saveConfiguration(QString file, const CONFIGURATION& configuration);
};

void setDefaultConfiguration(CONFIGURATION& configuration);
// Stamps the record with the current UTC time.
void setConfigurationTimestamp(CONFIGURATION& configuration);

} // namespace nivra_system
