/*
 * Picks the table view of the power screen and lists the quantities and channels of its rows and
 * columns. The choice depends only on the TableChoice passed in: chooseTableView collects the view
 * codes that the study and the measured channels allow, proposes a candidate from what was shown
 * before, and takes it only if it is among those codes. Otherwise a fallback applies.
 */
#include "screens/power/powerviewtable.h"

#include "page-widgets/tableviewgroup.h"
#include "screens/readingscreenbase.h"

#include <QList>

#include <algorithm>

namespace nivra_ui {

const model::CHANNEL PowerViewTable::COLUMNS[COLUMN_COUNT] = {model::CHANNEL_A, model::CHANNEL_B, model::CHANNEL_C,
                                                              model::CHANNEL_TOTAL};
// The order matches view codes 0 to 3: the power factor is row 3 and also the code its charts lead
// back to.
const model::MEASUREMENT PowerViewTable::RMS_ROWS[4] = {model::ACTIVE_POWER, model::APPARENT_POWER,
                                                        model::REACTIVE_POWER, model::POWER_FACTOR_COMBINED};
const model::MEASUREMENT PowerViewTable::FUNDAMENTAL_ROWS[4] = {
    model::FUNDAMENTAL_ACTIVE_POWER, model::FUNDAMENTAL_APPARENT_POWER, model::FUNDAMENTAL_REACTIVE_POWER,
    model::FUNDAMENTAL_POWER_FACTOR_COMBINED};

int PowerViewTable::chooseTableView(const TableChoice& choice)
{
    const bool table = choice.table;
    const bool rms = choice.rms;
    // The fundamental table views lie four above their RMS twins.
    const int offset = rms ? 0 : 4;
    const bool* measured = choice.measured;
    const bool a = measured[0];
    const bool t = measured[3];
    const bool energy = choice.energyStudy;

    // Also the result when no table is asked for. The fallback is returned as it is, without a
    // look-up in valid.
    int fallback = 16;
    QList<int> valid;
    if (table) {
        valid = {1 + offset, 19};
        if (choice.loadStudyWithNominalVoltage)
            fallback = 1 + offset;
        else if (!t)
            fallback = 8 + offset;
        else if (!a)
            fallback = 11 + offset;
        else
            fallback = !rms && energy ? 17 : 16;
        // Without an energy study only 1 + offset and 19 are valid. With one, a fundamental table
        // with just A and the total measured adds 4, 6, 7, 18, 20, 12, 15 and 17.
        if (energy) {
            valid << 0 + offset << 2 + offset << 3 + offset << 18 << 20;
            for (int channel = 0; channel < 4; ++channel)
                if (measured[channel])
                    valid << 8 + offset + channel;
            if (t && a)
                valid << (rms ? 16 : 17);
        }
    }

    int chosen = fallback;
    if (!choice.reset && table) {
        const int current = choice.current;
        int candidate = fallback;
        switch (choice.shownPage) {
        case 3:
            candidate = current;
            break;
        case 1: {
            // Back from the trend: a channel or the whole table as it was, a
            // quantity as the chart last shown.
            const int remembered = choice.remembered;
            const int group = tableViewGroup(remembered);
            if (group == (rms ? 2 : 3) || group == (rms ? 4 : 5)) {
                candidate = remembered;
            } else if (group == (rms ? 0 : 1)) {
                const int chart = choice.trendChart;
                // For the fundamental, chart first + 1 gives 4 + 1 = 5, while first + 3 and first
                // + 4 both give 7.
                const int first = rms ? chart::CHART_ACTIVE_POWER : chart::CHART_FUNDAMENTAL_ACTIVE_POWER;
                // Each power chart shows one quantity; both power factor
                // charts belong to the power factor's table view.
                if (chart >= first && chart <= first + 4)
                    candidate = offset + std::min(chart - first, 3);
            }
            break;
        }
        default:
            if (current >= 0 && current <= 20) {
                candidate = current;
                // A view of the other kind moves to its twin: 13 becomes 9 for RMS, 2 becomes 6
                // for the fundamental. Codes 18 to 20 have no twin and stay.
                const bool rmsTwin = current <= 3 || (current >= 8 && current <= 11) || current == 16;
                const bool fundamentalTwin =
                    (current >= 4 && current <= 7) || (current >= 12 && current <= 15) || current == 17;
                if (rms && fundamentalTwin)
                    candidate = current == 17 ? 16 : current - 4;
                else if (!rms && rmsTwin)
                    candidate = current == 16 ? 17 : current + 4;
            }
            break;
        }
        chosen = valid.contains(candidate) ? candidate : fallback;
    }
    return chosen;
}

} // namespace nivra_ui
