// Builds the fake sysfs and device files below the root given as the only
// argument (scripts/run passes $NIVRA_ROOT).
#include "setup-root/fakesysfs.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2 || !*argv[1]) {
        std::fprintf(stderr, "usage: setup-root <root directory>\n");
        return 2;
    }
    if (!nivra_sim::setUpFakeRoot(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "setup-root: cannot build the tree below %s\n", argv[1]);
        return 1;
    }
    return 0;
}
