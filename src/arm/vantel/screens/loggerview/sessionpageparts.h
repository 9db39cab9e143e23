#pragma once

#include "page-widgets/shownreading.h"

#include <QString>

class QLabel;

namespace session {
class LoggingSession;
}

namespace nivra_ui {

// How long the session's result pages have been measuring: while pending or
// recording the time since the planned start, afterwards the time it
// actually recorded.
QString sessionElapsedTimeText(const session::LoggingSession& session);

// The quantity `type` in `title`, and its phases A, B, C and the total as
// the session's wiring has them: each one's channel, its title and whether
// the wiring measures it.
void showSessionQuantity(model::MEASUREMENT type, const session::LoggingSession& session, QLabel* title,
                         ShownReading phases[4], QLabel* const phaseTitles[4]);

} // namespace nivra_ui
