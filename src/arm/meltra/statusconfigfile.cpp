/*
 * Keeps the status configuration in memory and mirrors it to a file. The constructor fills in
 * defaults, load replaces them with what the file holds or writes the defaults out, and every
 * saving path ends in save, which goes through the retrying writer. That writer calls back into
 * this object, so it reads the configuration as it is at the time of the write.
 */
#include "meltra/statusconfigfile.h"

#include "meltra/dsptime.h"
#include "nivra/common.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <QFileInfo>

namespace meltra {

const QString& StatusConfigFile::defaultPath()
{
    static const QString path =
        QStringLiteral("%1/%2").arg(nivra::Common::CONFIG_DIR, nivra_system::ConfigurationHandler::FILE_NAME);
    return path;
}

// Both callbacks capture this, so the object must stay at its address as long as a write may be
// repeated.
StatusConfigFile::StatusConfigFile(const QString& path)
    : m_path(path)
    , m_write([this] { return nivra_system::ConfigurationHandler::saveConfiguration(m_path, m_configuration); },
              [this] {
                  NLOG_INFO(nivra::loggers::STATUS_MANAGER,
                            "The configuration file \"" << m_path << "\" for the status manager was written again.");
              })
{
    nivra_system::setDefaultConfiguration(m_configuration);
}

void StatusConfigFile::load()
{
    // Kept for later: a missing file and an unreadable one both lead to the defaults, but only the
    // missing one also sets the language selection to 1.
    const bool exists = QFileInfo::exists(nivra::sysPath(m_path));
    if (exists && nivra_system::ConfigurationHandler::loadConfiguration(m_path, m_configuration)) {
        kova::KOVA_DATE_TIME backup;
        // The converted value is not used; the conversion only tells whether the DSP could hold
        // the time.
        if (!DspTime::fromDateTime(m_configuration.backupTime, backup, true)) {
            NLOG_WARN(nivra::loggers::STATUS_MANAGER,
                      "Invalid date/time (UTC) found in backup: " << DspTime::text(m_configuration.backupTime));
            m_configuration.backupTime = kova::toQDateTime(kova::DEFAULT_NIVRA_DATE_TIME);
            NLOG_WARN(nivra::loggers::STATUS_MANAGER,
                      "Using default date/time (UTC): " << DspTime::text(m_configuration.backupTime));
        }
        return;
    }
    NLOG_WARN(nivra::loggers::STATUS_MANAGER,
              "Could not load the configuration file \"" << m_path << "\" for the status manager.");
    NLOG_WARN(nivra::loggers::STATUS_MANAGER, "Setting default status manager configuration values.");
    // Set again because a failed load may have changed part of the configuration.
    nivra_system::setDefaultConfiguration(m_configuration);
    if (!exists)
        m_configuration.instrumentConfig.languageSelected = 1;
    save();
}

void StatusConfigFile::save()
{
    // The handler replaces the file atomically: a failed write leaves the
    // previous file whole until the retry gets the configuration there.
    if (!m_write.write())
        NLOG_FATAL(nivra::loggers::STATUS_MANAGER,
                   "Could not create the configuration file \"" << m_path << "\" for the status manager.");
}

void StatusConfigFile::stampAndSave()
{
    // The stamp has to come before the save, or the file would keep the previous backup time.
    nivra_system::setConfigurationTimestamp(m_configuration);
    save();
}

void StatusConfigFile::restoreDefaults()
{
    nivra_system::setDefaultConfiguration(m_configuration);
    save();
}

} // namespace meltra
