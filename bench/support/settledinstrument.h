#pragma once

// The stored configuration of an instrument whose first-start settings are
// done, below the current NIVRA_ROOT: the GUI then starts on the meter
// screen rather than in the settings wizard.

#include "system/configurationhandler.h"

namespace nivra_bench {

inline bool storeSettledConfiguration()
{
    nivra_system::CONFIGURATION configuration;
    nivra_system::setDefaultConfiguration(configuration);
    configuration.instrumentConfig.languageSelected = 1;
    return nivra_system::ConfigurationHandler::saveConfiguration(nivra_system::ConfigurationHandler::defaultPath(),
                                                                 configuration);
}

} // namespace nivra_bench
