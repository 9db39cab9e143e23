/*
 * Fills the parts that session result pages share: the duration text, the quantity's title and the
 * four phase entries with their titles. It only records whether a phase is available; hiding what
 * is not available is left to the calling page.
 */
#include "screens/loggerview/sessionpageparts.h"

#include "formatting/durationformatting.h"
#include "model/measured.h"
#include "model/measurementtype.h"
#include "session/loggingsession.h"
#include "widgets/channeltext.h"

#include <QLabel>

namespace nivra_ui {

QString sessionElapsedTimeText(const session::LoggingSession& session)
{
    if (session.isPendingOrActive())
        return formatting::formatElapsedTimeSince(session.getPlannedStartTime());
    return formatting::formatElapsedTime(session.getActualDuration());
}

void showSessionQuantity(model::MEASUREMENT type, const session::LoggingSession& session, QLabel* title,
                         ShownReading phases[4], QLabel* const phaseTitles[4])
{
    using namespace model;
    title->setText(typeText(Measured::getMeasurementType(type)));
    const kova::KOVA_DSP_CONFIG& config = session.getDspConfig();
    // A phase that the topology lookup does not set stays CHANNEL_NONE; the fourth entry is the
    // total whatever the wiring.
    CHANNEL channels[4] = {CHANNEL_NONE, CHANNEL_NONE, CHANNEL_NONE, CHANNEL_TOTAL};
    Measured::getTopologyChannels(config.topology, type, channels[0], channels[1], channels[2]);
    for (int phase = 0; phase < 4; ++phase) {
        phases[phase] = {type, channels[phase], Measured::isMeasurementAvailable(type, channels[phase], config)};
        setChannelLabel(phaseTitles[phase], channels[phase]);
    }
}

} // namespace nivra_ui
