#pragma once

namespace brisko {

// One source of work of the engine's server: a listening TCP port, a serial
// line, signals. The server calls both operations on its own thread.
class IHandler
{
public:
    virtual ~IHandler() = default;
    // The handler joins the running server.
    virtual void start() = 0;
    // The server stops: close every connection now (ending its consumer).
    virtual void stop() = 0;
};

} // namespace brisko
