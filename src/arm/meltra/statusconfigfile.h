#pragma once

#include "meltra/writeretry.h"
#include "system/configurationhandler.h"

#include <QString>

namespace meltra {

// The status configuration file and the configuration it holds: the DSP
// configuration, the instrument configuration, the backup time and the
// recovery flag. Not locked: its owner serialises the calls. A save that
// fails is repeated until the file holds the configuration.
class StatusConfigFile
{
public:
    // "%1/%2" of the configuration directory and the file name (so with two
    // slashes before the name). Made on first use, so that it never depends
    // on the order of static initialisation.
    static const QString& defaultPath();

    explicit StatusConfigFile(const QString& path = defaultPath());

    nivra_system::CONFIGURATION& configuration() { return m_configuration; }
    const nivra_system::CONFIGURATION& configuration() const { return m_configuration; }

    // Reads the file; a backup time the DSP cannot hold becomes the default
    // time. A missing or unreadable file is replaced by the defaults (a
    // missing one as a first start).
    void load();
    void save();
    // Stamps the backup time with the system time, then saves.
    void stampAndSave();
    void restoreDefaults();

private:
    QString m_path;
    nivra_system::CONFIGURATION m_configuration;
    WriteRetry m_write;
};

} // namespace meltra
