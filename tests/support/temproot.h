#pragma once

#include "support/scopedstate.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace nivra_test {

// A fresh, short NIVRA_ROOT for one test: every file and IPC socket the code
// under test opens lies below it, so tests can run in parallel. Removed
// again at the end unless NIVRA_KEEP_ROOT is set.
class TempRoot
{
public:
    TempRoot();
    ~TempRoot();

    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const QString& path() const { return m_path; }
    // The absolute path of an on-device path below the root.
    QString operator()(const QString& devicePath) const;

    // Creates a file (and its directories) below the root.
    void writeFile(const QString& devicePath, const QByteArray& content) const;
    QByteArray readFile(const QString& devicePath) const;

private:
    ScopedEnv m_root{"NIVRA_ROOT"};
    QString m_path;
    char m_livePath[sizeof "/tmp/nv.XXXXXX"] = {};
    int m_liveSlot = -1;
};

// Calls `visit` with the path of each root that a test holds now and that
// is to be removed at its end; safe in a signal handler, so that a program
// stopped by a signal can remove the roots its destructors will not.
void forEachLiveRoot(void (*visit)(const char* path));

// Runs the Qt event loop (when there is an application) until `done` is true
// or `timeoutMs` passed; returns the last value of `done`.
template <class Pred>
bool waitFor(Pred done, int timeoutMs = 5000);

bool waitForImpl(const std::function<bool()>& done, int timeoutMs);

template <class Pred>
bool waitFor(Pred done, int timeoutMs)
{
    return waitForImpl(std::function<bool()>(done), timeoutMs);
}

} // namespace nivra_test
