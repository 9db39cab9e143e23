// The application object ensureApplication() makes ends with the test (or
// the test suite) that asked for it: a later test in the same process can
// make one of its own. The cases below follow each other in one process.
#include "support/testapplication.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QPointer<QCoreApplication> g_forTest;
QPointer<QCoreApplication> g_forSuite;

TEST(SharedApplication, IsMadeForTheTestThatAsks)
{
    nivra_test::ensureApplication();
    g_forTest = QCoreApplication::instance();
    ASSERT_FALSE(g_forTest.isNull());
    nivra_test::ensureApplication();
    EXPECT_EQ(QCoreApplication::instance(), g_forTest.data());
}

TEST(SharedApplication, EndsWithThatTestSoTheNextCanMakeItsOwn)
{
    EXPECT_TRUE(g_forTest.isNull());
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    int argc = 1;
    char name[] = "own";
    char* argv[] = {name, nullptr};
    QCoreApplication own(argc, argv);
    QTimer::singleShot(0, &own, &QCoreApplication::quit);
    EXPECT_EQ(own.exec(), 0);
}

class SharedApplicationOfASuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        nivra_test::ensureApplication();
        g_forSuite = QCoreApplication::instance();
    }
};

TEST_F(SharedApplicationOfASuite, LastsForTheFirstCase)
{
    ASSERT_FALSE(g_forSuite.isNull());
    EXPECT_EQ(QCoreApplication::instance(), g_forSuite.data());
}

TEST_F(SharedApplicationOfASuite, AndForTheNext)
{
    ASSERT_FALSE(g_forSuite.isNull());
    EXPECT_EQ(QCoreApplication::instance(), g_forSuite.data());
}

TEST(SharedApplicationAfterASuite, IsGoneWithTheSuite)
{
    EXPECT_TRUE(g_forSuite.isNull());
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

} // namespace
