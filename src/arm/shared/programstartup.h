#pragma once

#include <QString>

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

// Installs the signal handlers, makes file names UTF-8 and writes the
// program's version record with the build's version.
void startUpService(const QString& component, const QString& title);

// Runs the application's event loop until it is asked to quit or a handled
// signal arrives, then logs the exit line and returns the loop's code.
int runEventLoop();

} // namespace nivra_system
