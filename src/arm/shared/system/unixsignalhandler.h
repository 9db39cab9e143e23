#pragma once

#include <QMap>

#include <functional>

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

    // A hook sees every signal in the event loop before it ends the loop;
    // returning true takes the signal, and the loop goes on. Hooks may be
    // added and removed from any thread; they run in the event loop's.
    using Hook = std::function<bool(int signal)>;
    static int addHook(Hook hook);
    static void removeHook(int id);
    // What the event loop does with a signal read from the pipe.
    static void deliver(int signal);
    // Runs the application's event loop, or returns at once with the exit
    // code of a stop delivered before it ran: a start-up that lets events
    // through (processEvents(), a wait in a loop of its own) reads the
    // signal then, and QCoreApplication::exit() does nothing while the
    // application's loop does not run yet.
    static int exec();

    // Every signal handled here stops the program. This descriptor turns
    // readable at the first and stays so, even while the event loop is
    // blocked: a wait that polls it too ends when the program is asked to
    // stop. -1 when it could not be made.
    static int stopDescriptor();

    static QMap<int, int> s_exitCodes;

private:
    static void signalHandlerMethod(int signal);
};

void installDefaultSignalHandlers();

// Makes every file-name conversion of Qt use UTF-8, whatever the locale.
void setUtf8FileNameCodec();

} // namespace nivra_system
