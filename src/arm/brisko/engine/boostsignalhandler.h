#pragma once

#include "engine/ihandler.h"

#include <vector>

namespace brisko {

class BoostCommunicationServer;

// Stops the server on one of the given signalNumbers. It installs no signal
// handler of its own: the program's handlers hand every signal to the
// event loop, which asks this handler first (nivra_system::
// UnixSignalHandler's hook); a signal taken here does not end the loop,
// the server's end does.
class BoostSignalHandler : public IHandler
{
public:
    BoostSignalHandler(BoostCommunicationServer& server, const std::vector<int>& signalNumbers);
    ~BoostSignalHandler() override;

    void start() override {}
    void stop() override {}

private:
    int m_hook;
};

} // namespace brisko
