#pragma once

#include <deque>
#include <string>
#include <utility>

namespace stovik {

// A thin wrapper around one inotify watch: set it up, then wait for one
// event at a time with a time-out. Used by one thread only.
class FileSystemMonitor
{
public:
    enum WATCH_RESULT {
        WATCH_EVENT = 0,
        WATCH_TIMEOUT = 1,
        WATCH_ERROR = 2,
        WATCH_STOPPED = 3,
    };

    FileSystemMonitor();
    ~FileSystemMonitor();

    FileSystemMonitor(const FileSystemMonitor&) = delete;
    FileSystemMonitor& operator=(const FileSystemMonitor&) = delete;

    // Creates a non-blocking inotify instance and watches `path` for the
    // events of `mask`. False (with errno set, nothing left open) when
    // either step fails.
    bool addWatch(unsigned int mask, const char* path);
    // Hands out the next event: `mask` and `name` (empty when the event has
    // none). One read can bring several events; those after the first are
    // kept and handed out by the following calls without waiting, so none
    // is lost. With nothing kept it waits up to `timeoutMs` for new ones,
    // or until `stopDescriptor` (when not -1) turns readable: WATCH_STOPPED.
    WATCH_RESULT watch(int timeoutMs, unsigned int& mask, std::string& name, int stopDescriptor = -1);
    // Removes the watch and closes the instance; false when a step fails
    // (a failed removal leaves the instance open).
    bool removeWatch();

    bool isWatching() const { return m_watchDescriptor >= 0; }

private:
    int m_descriptor;
    int m_watchDescriptor;
    std::deque<std::pair<unsigned int, std::string>> m_pending;
};

} // namespace stovik
