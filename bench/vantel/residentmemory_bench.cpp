// vantel's memory once it has started, against a bare Qt widget program
// (this program with --bare: one shown widget), each offscreen below its own
// fresh NIVRA_ROOT with the project's fonts. vantel starts twice: as a new
// instrument (no stored configuration: the settings wizard opens on the
// language list) and as one whose language is chosen (the meter screen).
// Each row gives the resident set (what the instrument's limit counts), the
// private dirty pages (what the program itself wrote: heap, stacks, data)
// and the heap; the resident sets also as a ratio to the bare program's.
#include "bench/goals.h"
#include "bench/benchroot.h"
#include "bench/processmemory.h"
#include "bench/programwatch.h"
#include "bench/settledinstrument.h"
#include "nivra/guardedprocess.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The GUI's resident-memory limit on the instrument.
constexpr long INSTRUMENT_LIMIT_KB = 35 * 1024;

using Memory = nivra_bench::ProcessMemory;

// A new root for one start; with `languageChosen` it holds the stored
// configuration of an instrument whose first-start settings are done.
bool prepareRoot(const QString& root, bool languageChosen)
{
    QDir(root).removeRecursively();
    if (!QDir().mkpath(root + QStringLiteral("/tmp")))
        return false;
    return !languageChosen || nivra_bench::storeSettledConfiguration();
}

// Starts the program, lets it settle and reads its memory: each figure the
// largest of a few readings over three seconds. A program that ends
// meanwhile is no measurement: the readings before its end say nothing of
// the program running, and the watch's Gone says how it ended.
Memory measure(const QString& what, const QString& program, const QStringList& arguments, const QString& root)
{
    nivra::GuardedProcess child;
    QProcess& process = child.process();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NIVRA_ROOT"), root);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LOG4CPLUS_APPENDER"), QStringLiteral("FILE"));
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), QStringLiteral(NIVRA_SOURCE_DIR "/sim/fonts/fonts.conf"));
    // The limit is judged here over the whole measurement: the GUI's own
    // watchdog would end it at the limit, in the middle of it.
    environment.insert(QStringLiteral("VANTEL_MEMORY_LIMIT_BYTES"), QStringLiteral("0"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    nivra_bench::ProgramWatch watch;
    watch.add(what, process, process.waitForStarted(10000));
    Memory peak;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000) {
        watch.runEventsFor(250);
        const Memory now = watch.memory(what);
        peak.residentKb = std::max(peak.residentKb, now.residentKb);
        peak.privateDirtyKb = std::max(peak.privateDirtyKb, now.privateDirtyKb);
        peak.heapKb = std::max(peak.heapKb, now.heapKb);
    }
    child.terminate();
    if (!process.waitForFinished(10000))
        child.killAndWait();
    return peak;
}

void printRow(const char* what, const Memory& memory, const Memory& bare)
{
    std::printf("%-38s resident %6ld kB (%.2fx bare, limit %ld kB: %s)  private dirty %6ld kB  heap %6ld kB\n", what,
                memory.residentKb, static_cast<double>(memory.residentKb) / static_cast<double>(bare.residentKb),
                INSTRUMENT_LIMIT_KB, nivra_bench::Goals::verdict(memory.residentKb <= INSTRUMENT_LIMIT_KB), memory.privateDirtyKb,
                memory.heapKb);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--bare") {
        QApplication app(argc, argv);
        QWidget widget;
        widget.resize(480, 272);
        widget.show();
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    const nivra_bench::BenchRoot root;
    if (!root.isValid())
        return 1;
    const QString vantel = QStringLiteral(VANTEL_PROGRAM);
    // The first failure ends the run: a figure beside a failed one would
    // read as a comparison that was made.
    struct Run
    {
        const char* what;
        QString program;
        QStringList arguments;
        bool languageChosen;
        Memory* memory;
    };
    Memory wizard, meter, bare;
    const Run runs[] = {
        {"vantel (first-start wizard)", vantel, {}, false, &wizard},
        {"vantel (meter screen)", vantel, {}, true, &meter},
        {"the bare Qt widget program", QCoreApplication::applicationFilePath(), {QStringLiteral("--bare")}, false,
         &bare},
    };
    for (const Run& run : runs) {
        if (!prepareRoot(root.path(), run.languageChosen)) {
            std::fprintf(stderr, "residentmemory_bench: no measurement of %s: its root could not be prepared\n",
                         run.what);
            return 1;
        }
        try {
            *run.memory = measure(QString::fromLatin1(run.what), run.program, run.arguments, root.path());
        } catch (const nivra_bench::ProgramWatch::Gone& gone) {
            std::fprintf(stderr, "residentmemory_bench: no measurement: %s\n", gone.what());
            return 1;
        }
    }
    printRow("vantel start-up, meter screen:", meter, bare);
    printRow("vantel start-up, first-start wizard:", wizard, bare);
    std::printf("%-38s resident %6ld kB  private dirty %6ld kB  heap %6ld kB\n",
                "bare Qt widget program:", bare.residentKb, bare.privateDirtyKb, bare.heapKb);
    return nivra_bench::Goals::exitStatus();
}
