#pragma once

// What the settings tests read and set around the GUI: the instrument
// configuration the GUI holds and the one meltra stored, and the local zone.

#include "model/buffers/buffertable.h"
#include "system/configurationhandler.h"
#include "system/instrumentconfig.h"
#include "support/scopedstate.h"
#include "views/guibuffers.h"

#include <cstdlib>
#include <ctime>

namespace nivra_test {

inline nivra_system::INSTRUMENT_CONFIG heldConfig()
{
    return model::BufferTable::snapshot<nivra_ui::InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
}

// False when meltra's configuration file cannot be read.
inline bool storedConfig(nivra_system::INSTRUMENT_CONFIG& config)
{
    nivra_system::CONFIGURATION stored;
    if (!nivra_system::ConfigurationHandler::loadConfiguration(nivra_system::ConfigurationHandler::defaultPath(),
                                                               stored))
        return false;
    config = stored.instrumentConfig;
    return true;
}

// The GUI's local zone for one test: one hour east of UTC, no summer time.
struct OneHourEastOfUtc
{
    ScopedTimeZone zone{"CET-1"};
};

} // namespace nivra_test
