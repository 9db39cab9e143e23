#pragma once

namespace brisko {

class IHandler;

// The PC data-transfer engine's server: it serves the handlers enrolled in
// it (a TCP port, a serial line, signals) from one thread.
class IServer
{
public:
    virtual ~IServer() = default;
    // Takes ownership of `handler`. Allowed before run() and, from any
    // thread, while run() executes.
    virtual void enroll(IHandler* handler) = 0;
    // Serves until stop(); returns only then.
    virtual void run() = 0;
    // From any thread, also before run(): run() returns (at once).
    virtual void stop() = 0;
};

} // namespace brisko
