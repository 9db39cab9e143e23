#pragma once

#include <functional>

class QTimer;

namespace meltra {

// A file that holds what the clients were told (the session state, the
// status configuration) and could not be written, on a full data partition
// for one, is written again every RETRY_INTERVAL_MSEC until it is: the next
// change that would write it may be far off, and a restart in between would
// act on the file as it was. Runs on the thread that made it, which needs
// an event loop only once a write failed.
class WriteRetry
{
public:
    static constexpr int RETRY_INTERVAL_MSEC = 1000;

    // `write` writes the whole file and tells whether it got there;
    // `writtenAgain` runs when a retry got it there.
    WriteRetry(std::function<bool()> write, std::function<void()> writtenAgain);
    ~WriteRetry();

    WriteRetry(const WriteRetry&) = delete;
    WriteRetry& operator=(const WriteRetry&) = delete;

    // Writes now; on failure the write is repeated until it succeeds.
    bool write();
    // A write that waits for its retry is tried at once (space was freed).
    void retryNow();
    bool isPending() const { return m_pending; }

private:
    std::function<bool()> m_write;
    std::function<void()> m_writtenAgain;
    QTimer* m_timer;
    bool m_pending;
};

} // namespace meltra
