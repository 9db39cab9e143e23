#pragma once

#include "nivra/logging.h"

#include <QString>

#include <cstdlib>
#include <exception>
#include <functional>

namespace nivra_system {

// The start-up and shut-down steps that every program's main() shares:
//
//   int main(int argc, char** argv) {
//       nivra_system::startUpService("meltra", "DSP Link Service");
//       QCoreApplication app(argc, argv);
//       ... create the singletons in order ...
//       const int code = nivra_system::runEventLoop();
//       ... reset the singletons in reverse order ...
//       return code;
//   }

// Ends the program with EXIT_CODE_HOST_ROOT and a message on standard error
// when the root would be this PC's own "/" (see nivra::hostRootRefusal),
// before anything is written below it. startUpService() checks first of all;
// a program that does work before that calls this at the top of main().
constexpr int EXIT_CODE_HOST_ROOT = 1;
void refuseHostRoot();

// What main() returns when the program cannot serve its IPC endpoints:
// another instance of it holds them, or they cannot be reached. The
// supervisor starts it again; an uncaught exception would end it as a
// crash instead.
constexpr int EXIT_CODE_NO_ENDPOINTS = 2;
// Logs, as FATAL on `logger`, that `program` cannot serve its endpoints
// for `error`, and returns EXIT_CODE_NO_ENDPOINTS for main() to return.
int endWithoutEndpoints(const char* logger, const char* program, const std::exception& error);

// Refuses a root that is the host's (refuseHostRoot), takes the local time
// zone from the root's zone link off the instrument (LocalTimeZone),
// installs the signal handlers, makes file names UTF-8 and writes the
// program's version record with the build's version.
void startUpService(const QString& component, const QString& title);

// Runs the application's event loop until it is asked to quit or a handled
// signal arrives, then logs the exit line and returns the loop's code.
// `stopWork`, when given, ends the program's work first: what that work
// logs on its way out comes before the exit line, which is the last.
int runEventLoop(const std::function<void()>& stopWork = nullptr);

// Releases one of the program's service singletons at teardown. A release
// that throws leaves the program in a state nobody can reason about, so it
// is logged and the process aborts rather than going on with it.
template <class Singleton>
void releaseService()
{
    try {
        Singleton::reset();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

} // namespace nivra_system
