#pragma once

// What the benchmarks that run real programs read of them while they run:
// another process's memory as /proc tells it, the resident set (what the
// GUI's watchdog counts), the private dirty pages (what the program wrote
// itself: heap, stacks, data) and the resident part of its heap, in kB.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace nivra_bench {

struct ProcessMemory
{
    long residentKb = 0;
    long privateDirtyKb = 0;
    long heapKb = 0;
};

// The kB figure of the first line starting with `field` in a /proc file
// of "Name:   123 kB" lines, 0 when there is none.
inline long procFieldKb(const QByteArray& text, const QByteArray& field)
{
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLong();
    return 0;
}

inline QByteArray readProcFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The resident kB of the [heap] mapping.
inline long heapKb(qint64 pid)
{
    const QByteArray maps = readProcFile(pid, "smaps");
    const int heap = maps.indexOf("[heap]");
    return heap < 0 ? 0 : procFieldKb(maps.mid(maps.indexOf('\n', heap) + 1), "Rss:");
}

inline ProcessMemory processMemory(qint64 pid)
{
    ProcessMemory memory;
    memory.residentKb = procFieldKb(readProcFile(pid, "status"), "VmRSS:");
    memory.privateDirtyKb = procFieldKb(readProcFile(pid, "smaps_rollup"), "Private_Dirty:");
    memory.heapKb = heapKb(pid);
    return memory;
}

// The resident set of a running process in MiB; 0 when it cannot be read.
inline double residentMiB(qint64 pid)
{
    return procFieldKb(readProcFile(pid, "status"), "VmRSS:") / 1024.0;
}

} // namespace nivra_bench
