#pragma once

#include <QString>

namespace session {
class LoggingSession;
}

namespace nivra_ui {

// How long the session's result pages have been measuring: while pending or
// recording the time since the planned start, afterwards the time it
// actually recorded.
QString sessionElapsedTimeText(const session::LoggingSession& session);

} // namespace nivra_ui
