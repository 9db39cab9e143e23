/*
 * Stops the communication server when one of the given signals arrives, through a hook that lives
 * as long as this object.
 */
#include "engine/boostsignalhandler.h"

#include "engine/boostcommunicationserver.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "system/unixsignalhandler.h"

#include <algorithm>

namespace brisko {

BoostSignalHandler::BoostSignalHandler(BoostCommunicationServer& server, const std::vector<int>& signalNumbers)
{
    BoostCommunicationServer* target = &server;
    m_hook = nivra_system::UnixSignalHandler::addHook([target, signalNumbers](int signal) {
        // False leaves other signals unclaimed by this hook.
        if (std::find(signalNumbers.begin(), signalNumbers.end(), signal) == signalNumbers.end())
            return false;
        NLOG_INFO(nivra::loggers::PALDO_ENGINE, "Signal " << signal << " stops the PC data-transfer server.");
        target->stop();
        return true;
    });
}

BoostSignalHandler::~BoostSignalHandler()
{
    // The hook holds a plain pointer to the server, so this object must go first.
    nivra_system::UnixSignalHandler::removeHook(m_hook);
}

} // namespace brisko
