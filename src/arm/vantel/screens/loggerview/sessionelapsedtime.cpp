/*
 * Turns a session into its duration text: counted from the planned start while pending or active,
 * otherwise the recorded duration.
 */
#include "screens/loggerview/sessionelapsedtime.h"

#include "formatting/durationformatting.h"
#include "session/loggingsession.h"

namespace nivra_ui {

QString sessionElapsedTimeText(const session::LoggingSession& session)
{
    if (session.isPendingOrActive())
        return formatting::formatElapsedTimeSince(session.getPlannedStartTime());
    return formatting::formatElapsedTime(session.getActualDuration());
}

} // namespace nivra_ui
