#pragma once

#include "support/acceptingmeltra.h"
#include "system/instrumentconfig.h"

#include <QList>

namespace nivra_test {

// Posts every request and keeps each instrument configuration sent, in
// order, for a test to read what a settings page asked for.
class ConfigStoringMeltra : public AcceptingMeltra
{
public:
    bool setInstrumentConfig(const nivra_system::INSTRUMENT_CONFIG& config) override
    {
        configs.append(config);
        return true;
    }

    QList<nivra_system::INSTRUMENT_CONFIG> configs;
};

} // namespace nivra_test
