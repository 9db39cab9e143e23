#pragma once

#include "support/scopedstate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/types.h>

namespace nivra_test {

// A fresh, short NIVRA_ROOT for one test: every file and IPC socket the code
// under test opens lies below it, so tests can run in parallel. It is made
// in the folder NIVRA_TEST_ROOTS names (the suite's, which must be empty
// once every test has ended), or in /tmp; by a program started below a
// test's root there (a death test's child), in that root. At its end
// whatever still runs below it is ended first, then it is removed, unless
// NIVRA_KEEP_ROOT is set; also when the program leaves through exit().
class TempRoot
{
public:
    // Room for the folder and the root's own name: a Unix socket path
    // below the root is at most 107 bytes.
    static constexpr int MAX_PATH_BYTES = 48;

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

    // Kills every process other than this one whose NIVRA_ROOT is the root
    // or a folder below it, and waits until they are gone; one line for
    // each ("pid N: its command line"). A program a test started may
    // leave a command running by design (voltis its shutdown), which would
    // write into the root after it was removed.
    QStringList endProcesses() const;

private:
    ScopedEnv m_root{"NIVRA_ROOT"};
    QString m_path;
    char m_livePath[MAX_PATH_BYTES] = {};
    int m_liveSlot = -1;
};

// Whether process `pid` has a root that a test holds now, or a folder below
// one, as its NIVRA_ROOT.
bool inLiveRoot(pid_t pid);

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
