/*
 * Answers from the GUI's buffers, or with a plain default, when a view has no request object or
 * its class does not override the configuration to change.
 */
#include "views/meltrarequests.h"

#include "model/buffers/buffertable.h"
#include "views/guibuffers.h"

namespace nivra_ui {

nivra_system::INSTRUMENT_CONFIG MeltraRequests::instrumentConfigToChange() const
{
    return model::BufferTable::snapshot<InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
}

nivra_system::INSTRUMENT_CONFIG instrumentConfigToChange(const MeltraRequests* meltra)
{
    return meltra ? meltra->instrumentConfigToChange()
                  : model::BufferTable::snapshot<InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
}

bool isRemovingSessions(const MeltraRequests* meltra)
{
    // Without a request object no removal can be waiting.
    return meltra && meltra->isRemovingSessions();
}

} // namespace nivra_ui
