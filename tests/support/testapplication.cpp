#include "support/testapplication.h"

#include <QCoreApplication>

namespace nivra_test {

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "nivra_test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

} // namespace nivra_test
