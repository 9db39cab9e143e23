/*
 * Runs handlers on one Boost.Asio context and keeps them alive until they retire or the server is
 * destroyed. enroll() and retire() post their work to the context, so starting and deleting happen
 * on the thread inside run(). stop() may come from another thread: it calls the hook, then stops
 * the context, after which run() stops the remaining handlers. A stopped server stays stopped.
 */
#include "engine/boostcommunicationserver.h"

#include "engine/ihandler.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <exception>
#include <mutex>
#include <vector>

namespace brisko {

struct BoostCommunicationServer::Private
{
    boost::asio::io_context io;
    // Guards stopped, stopHook and the handler list between the serving thread and callers on
    // others.
    std::mutex lock;
    bool stopped = false;
    std::function<void()> stopHook;
    // Destroyed before the context they use.
    std::vector<std::unique_ptr<IHandler>> handlers;
};

BoostCommunicationServer::BoostCommunicationServer()
    : d(new Private)
{
}

BoostCommunicationServer::~BoostCommunicationServer()
{
    d->handlers.clear();
}

boost::asio::io_context& BoostCommunicationServer::context()
{
    return d->io;
}

void BoostCommunicationServer::enroll(IHandler* handler)
{
    if (!handler)
        return;
    {
        std::lock_guard<std::mutex> guard(d->lock);
        d->handlers.emplace_back(handler);
    }
    // Posted after the handler is listed, so a start() that fails at once can already retire it.
    boost::asio::post(d->io, [handler] { handler->start(); });
}

void BoostCommunicationServer::retire(IHandler* handler)
{
    // Posted because the caller is usually a method of the handler itself, which must return
    // before the object is deleted. A second retire() finds no entry and does nothing.
    boost::asio::post(d->io, [this, handler] {
        std::lock_guard<std::mutex> guard(d->lock);
        auto found = std::find_if(d->handlers.begin(), d->handlers.end(),
                                  [handler](const std::unique_ptr<IHandler>& h) { return h.get() == handler; });
        if (found != d->handlers.end())
            d->handlers.erase(found);
    });
}

void BoostCommunicationServer::run()
{
    {
        std::lock_guard<std::mutex> guard(d->lock);
        if (d->stopped)
            return;
    }
    // Without this guard io.run() would return as soon as no handler had work pending.
    auto work = boost::asio::make_work_guard(d->io);
    for (;;) {
        try {
            d->io.run();
            break;
        } catch (const std::exception& e) {
            // One connection's failure must not end the service.
            NLOG_ERROR(nivra::loggers::PALDO_ENGINE, "Unexpected exception in the engine: " << e.what());
        }
    }
    // Every connection ends here, so that its consumer releases the lock.
    std::vector<IHandler*> handlers;
    {
        // The pointers are copied so that stop() runs without the mutex. They stay valid, because
        // deletions are posted and the stopped context runs none.
        std::lock_guard<std::mutex> guard(d->lock);
        for (const auto& handler : d->handlers)
            handlers.push_back(handler.get());
    }
    for (IHandler* handler : handlers)
        handler->stop();
}

void BoostCommunicationServer::setStopHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->stopHook = std::move(hook);
}

void BoostCommunicationServer::stop()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(d->lock);
        d->stopped = true;
        hook = d->stopHook;
    }
    // Before the connections refuse their writes: a consumer whose reply
    // fails then can already tell that the program stops.
    if (hook)
        hook();
    std::lock_guard<std::mutex> guard(d->lock);
    d->io.stop();
}

} // namespace brisko
