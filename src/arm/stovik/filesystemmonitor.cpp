/*
 * Turns raw inotify reads into single events for a caller that polls in a loop. addWatch opens the
 * descriptor that watch polls together with the caller's stop descriptor. One read may fill the
 * m_pending queue with several events; later calls drain it before polling again. removeWatch
 * drops the watch, the queue and the descriptor, and the destructor calls it too.
 */
#include "stovik/filesystemmonitor.h"

#include "nivra/logging.h"

#include <cstdlib>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace stovik {

namespace {

// Room for many events per read: the names in /dev are short, and a burst
// of new nodes (a stick with partitions, a serial adapter) arrives at once.
constexpr size_t READ_BUFFER_SIZE = 64 * (sizeof(inotify_event) + 256);

} // namespace

FileSystemMonitor::FileSystemMonitor() : m_descriptor(-1), m_watchDescriptor(-1) { }

FileSystemMonitor::~FileSystemMonitor()
{
    try {
        removeWatch();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

bool FileSystemMonitor::addWatch(unsigned int mask, const char* path)
{
    m_descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_descriptor < 0) {
        m_descriptor = -1;
        return false;
    }
    m_watchDescriptor = inotify_add_watch(m_descriptor, path, mask);
    if (m_watchDescriptor < 0) {
        // The close below may overwrite errno, and the caller logs errno as the reason the watch
        // failed.
        const int error = errno;
        m_watchDescriptor = -1;
        ::close(m_descriptor);
        m_descriptor = -1;
        errno = error;
        return false;
    }
    return true;
}

FileSystemMonitor::WATCH_RESULT FileSystemMonitor::watch(int timeoutMs, unsigned int& mask, std::string& name,
                                                         int stopDescriptor)
{
    if (m_pending.empty()) {
        // poll skips an entry whose descriptor is negative.
        pollfd descriptors[2] = {{m_descriptor, POLLIN, 0}, {stopDescriptor, POLLIN, 0}};
        const int ready = poll(descriptors, 2, timeoutMs);
        if (ready < 0)
            return WATCH_ERROR;
        // Tested ahead of the time-out and the read, so a stop wins when both descriptors are
        // ready.
        if (descriptors[1].revents != 0)
            return WATCH_STOPPED;
        if (ready == 0)
            return WATCH_TIMEOUT;

        alignas(inotify_event) char buffer[READ_BUFFER_SIZE];
        const ssize_t length = ::read(m_descriptor, buffer, sizeof(buffer));
        if (length <= 0) {
            NLOG_ERROR(nivra::loggers::FS_MONITOR, "Failed to read notificationn data.");
            return WATCH_ERROR;
        }
        // Events vary in length: one with len 16 moves the offset on by 32, the 16 bytes of the
        // fixed part plus the name field.
        for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // The name is zero-padded within its length; it may also be absent.
            std::string eventName = event->len > 0 ? std::string(event->name) : std::string();
            m_pending.emplace_back(event->mask, std::move(eventName));
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
        if (m_pending.empty()) {
            NLOG_ERROR(nivra::loggers::FS_MONITOR, "Failed to read notificationn data.");
            return WATCH_ERROR;
        }
    }
    mask = m_pending.front().first;
    name = std::move(m_pending.front().second);
    m_pending.pop_front();
    return WATCH_EVENT;
}

bool FileSystemMonitor::removeWatch()
{
    // The watch goes first because its removal needs the open instance. Once gone it is marked -1,
    // so a repeated call skips this step.
    if (m_descriptor >= 0 && m_watchDescriptor >= 0) {
        if (inotify_rm_watch(m_descriptor, m_watchDescriptor) != 0)
            return false;
        m_watchDescriptor = -1;
    }
    // Events of the old watch must not be handed out after a later addWatch.
    m_pending.clear();
    if (m_descriptor >= 0) {
        const bool closed = ::close(m_descriptor) == 0;
        m_descriptor = -1;
        return closed;
    }
    return true;
}

} // namespace stovik
