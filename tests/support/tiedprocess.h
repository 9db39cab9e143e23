#pragma once

#include <QProcess>

#include <sys/types.h>

namespace nivra_test {

// A QProcess whose child is killed as soon as the process that started it
// ends, however it ends: a test program that crashes, times out or is
// killed leaves no simulator or service running behind it. Start it from
// the thread that keeps running (the kernel ties the child to the starting
// thread, not to the whole process).
class TiedProcess : public QProcess
{
public:
    TiedProcess();

protected:
    // Runs in the child between fork and exec.
    void setupChildProcess() override;

private:
    const pid_t m_parent;
};

} // namespace nivra_test
