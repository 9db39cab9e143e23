// vantel's resident memory once it runs, against a bare Qt widget program
// (this program with --bare: one shown widget), both offscreen below a
// fresh NIVRA_ROOT. Prints both and their ratio.
#include "bench/benchroot.h"
#include "shared/guardedprocess.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

// VmRSS of a process in kB, 0 when it cannot be read.
long residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Starts the program, lets it settle and reads its memory.
long measure(const QString& program, const QStringList& arguments, const QString& root)
{
    nivra::GuardedProcess child;
    QProcess& process = child.process();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NIVRA_ROOT"), root);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LOG4CPLUS_APPENDER"), QStringLiteral("FILE"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return 0;
    // Past start-up: the largest of a few readings over three seconds.
    long peak = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000 && process.state() == QProcess::Running) {
        QThread::msleep(250);
        peak = std::max(peak, residentKb(process.processId()));
    }
    child.terminate();
    if (!process.waitForFinished(10000))
        child.killAndWait();
    return peak;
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
    const long vantel = measure(QStringLiteral(VANTEL_PROGRAM), {}, root.path());
    const long bare = measure(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare")}, root.path());
    if (vantel <= 0 || bare <= 0) {
        std::fprintf(stderr, "residentmemory_bench: could not read the resident memory\n");
        return 1;
    }
    std::printf("vantel resident: %ld kB, bare Qt widget program: %ld kB, ratio %.2f\n", vantel, bare,
                static_cast<double>(vantel) / static_cast<double>(bare));
    return 0;
}
