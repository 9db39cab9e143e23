#pragma once

namespace brisko {

// Told by the engine, on its thread, that a serial-line handler has ended.
class ICallback
{
public:
    virtual ~ICallback() = default;
    virtual void handlerFinished() = 0;
};

} // namespace brisko
