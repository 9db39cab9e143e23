/*
 * Maps a measurement channel to the display place beside a chart. Channels listed together share
 * one place, so curves for CHANNEL_A and CHANNEL_AB compete for SLOT_A. An unlisted channel gets
 * SLOT_NONE (-1), which callers must test before indexing an array.
 */
#include "charts/chartslot.h"

#include "model/measured.h"

namespace nivra_ui {

int chartSlot(int channel, bool neutralInTotal)
{
    switch (channel) {
    case model::CHANNEL_A:
    case model::CHANNEL_AN:
    case model::CHANNEL_AB:
    case model::CHANNEL_AUX1:
    case model::CHANNEL_FREQ:
    case model::CHANNEL_UNBAL_V:
        return SLOT_A;
    case model::CHANNEL_B:
    case model::CHANNEL_BN:
    case model::CHANNEL_BC:
    case model::CHANNEL_AUX2:
    case model::CHANNEL_UNBAL_I:
        return SLOT_B;
    case model::CHANNEL_C:
    case model::CHANNEL_CN:
    case model::CHANNEL_CA:
        return SLOT_C;
    case model::CHANNEL_N:
        return neutralInTotal ? SLOT_TOTAL : SLOT_NONE;
    case model::CHANNEL_TOTAL:
        return SLOT_TOTAL;
    default:
        return SLOT_NONE;
    }
}

} // namespace nivra_ui
