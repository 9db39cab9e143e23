// Builds the fake sysfs and device files below the root given as the only
// argument. scripts/run calls it for all it checks and lays out below its
// root, in one process each step:
//
//   setup-root ROOT                          the fake sysfs and device files
//   setup-root --run-check ROOT TREE         the root holds nothing of
//                                            another's, no link out and no
//                                            file where a folder must be
//   setup-root --run-layout ROOT TREE [PID]  the fake sysfs, then the run's
//                                            stand-ins, templates and links
//   setup-root --run-services ROOT TREE BUILD
//                                            the service folders
#include "setup-root/fakesysfs.h"
#include "setup-root/runlayout.h"

#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

void print(std::FILE* stream, const QString& prefix, const QStringList& lines)
{
    for (const QString& line : lines)
        std::fprintf(stream, "%s%s\n", prefix.toLocal8Bit().constData(), line.toLocal8Bit().constData());
    std::fflush(stream);
}

bool fakeSysfs(const QString& root)
{
    QStringList problems;
    if (nivra_sim::setUpFakeRoot(root, &problems))
        return true;
    print(stderr, QStringLiteral("setup-root: "), problems);
    return false;
}

int usage()
{
    std::fprintf(stderr, "usage: setup-root <root directory>\n"
                         "       setup-root --run-check|--run-layout|--run-services <root> <tree> [...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // A step dies with the script that runs it: one killed outright leaves
    // no layout going on below the root, nor its lock held by it. The
    // script names itself, so that one that died before this look is seen.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const char* script = std::getenv("RUN_SCRIPT_PID");
    if (script && *script && ::getppid() != std::atoll(script))
        return 1;
    if (argc == 2 && *argv[1] && argv[1][0] != '-')
        return fakeSysfs(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
    if (argc < 4 || !*argv[2] || !*argv[3])
        return usage();
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString root = QString::fromLocal8Bit(argv[2]);
    const QString tree = QString::fromLocal8Bit(argv[3]);
    QStringList errors;
    if (mode == QLatin1String("--run-check") && argc == 4) {
        const bool ok = nivra_sim::checkRunRoot(root, tree, &errors);
        print(stderr, QString(), errors);
        return ok ? 0 : 1;
    }
    if (mode == QLatin1String("--run-layout") && argc <= 5) {
        if (!fakeSysfs(root))
            return 1;
        const bool ok = nivra_sim::layOutRunRoot(root, tree, argc == 5 ? std::atoll(argv[4]) : 0, &errors);
        print(stderr, QString(), errors);
        return ok ? 0 : 1;
    }
    if (mode == QLatin1String("--run-services") && argc == 5) {
        QStringList lines;
        nivra_sim::layOutServices(root, tree, QString::fromLocal8Bit(argv[4]), &lines, &errors);
        print(stdout, QString(), lines);
        print(stderr, QString(), errors);
        return errors.isEmpty() ? 0 : 1;
    }
    return usage();
}
