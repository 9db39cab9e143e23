#pragma once

#include <QMap>

class QSocketNotifier;

namespace nivra_system {

// Maps a Unix signal to the exit code with which the program's event loop
// ends. The handler itself only writes the signal number to a self-pipe; the
// event loop reads it and leaves, so no Qt code runs in signal context.
class UnixSignalHandler
{
public:
    UnixSignalHandler(int signal, int exitCode);
    virtual ~UnixSignalHandler();

    // Starts watching the self-pipe from the running application's event
    // loop. A signal that arrived during the start-up ends the loop as soon
    // as it runs.
    static void attachToEventLoop();

    static QMap<int, int> s_exitCodes;

private:
    static void signalHandlerMethod(int signal);
};

void installDefaultSignalHandlers();

// Makes every file-name conversion of Qt use UTF-8, whatever the locale.
void setUtf8FileNameCodec();

} // namespace nivra_system
