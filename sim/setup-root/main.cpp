// Builds the fake sysfs and device files below the root given as the only
// argument (scripts/run passes $NIVRA_ROOT).
#include "setup-root/fakesysfs.h"

#include <QString>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2 || !*argv[1]) {
        std::fprintf(stderr, "usage: setup-root <root directory>\n");
        return 2;
    }
    QStringList problems;
    if (!nivra_sim::setUpFakeRoot(QString::fromLocal8Bit(argv[1]), &problems)) {
        for (const QString& problem : problems)
            std::fprintf(stderr, "setup-root: %s\n", problem.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
