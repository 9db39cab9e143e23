#include "support/testapplication.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace nivra_test {

namespace {

// The application endWithThisTest() was given, while it lives, and whether
// it belongs to a whole test suite.
QCoreApplication* g_shared = nullptr;
bool g_forSuite = false;

class SharedApplicationEnd : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (!g_shared)
            return;
        if (QCoreApplication::instance() != g_shared) {
            std::fprintf(stderr, "%s.%s made an application object beside the shared one\n", test.test_suite_name(),
                         test.name());
            std::abort();
        }
        if (!g_forSuite)
            end();
    }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { end(); }

private:
    static void end()
    {
        delete g_shared;
        g_shared = nullptr;
    }
};

} // namespace

void endWithThisTest(QCoreApplication* application)
{
    ::testing::UnitTest* tests = ::testing::UnitTest::GetInstance();
    // Outside any test (a program's own main) it stays until the process ends.
    if (!tests->current_test_suite())
        return;
    static bool listening = false;
    if (!listening) {
        tests->listeners().Append(new SharedApplicationEnd);
        listening = true;
    }
    g_shared = application;
    g_forSuite = !tests->current_test_info();
}

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "nivra_test";
    static char* argv[] = {name, nullptr};
    endWithThisTest(new QCoreApplication(argc, argv));
}

} // namespace nivra_test
