// Which names a stored session may have: they become paths below the
// session directory.
#include "session/sessiondirectory.h"

#include "support/logcapture.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QString>

TEST(SessionDirectory, OnlyPortableNamesBecomePaths)
{
    struct Case
    {
        const char* name;
        bool valid;
    };
    const Case cases[] = {{"ES.001", true}, {"", false},     {".", false},        {"..", false},  {"a:b", false},
                          {"a/b", false},   {"a\\b", false}, {"ES ", false},      {" ES", false}, {"ES.", false},
                          {"a\tb", false},  {"a..b", true},  {"Messung 1", true}, {"a|b", false}, {"a*b", true}};
    for (const Case& c : cases)
        EXPECT_EQ(session::SessionDirectory::isValidName(QString::fromUtf8(c.name)), c.valid) << c.name;
}

// Screens ask whether a session exists for names that are none yet (a
// setup before it has its name): the answer is no, and no warning; a name
// given to be used as a session's is still refused with one.
TEST(SessionDirectory, AskingForANameThatCannotBeASessionIsNoWarning)
{
    nivra_test::TempRoot root;
    ASSERT_TRUE(session::SessionDirectory::baseDir().mkpath(QStringLiteral("ES.001")));
    nivra_test::LogCapture log;
    for (const char* name : {"", ".", "..", "a:b", "ES "})
        EXPECT_FALSE(session::SessionDirectory::exists(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(session::SessionDirectory::exists(QStringLiteral("ES.001")));
    EXPECT_EQ(QStringList(), log.lines());

    EXPECT_FALSE(session::SessionDirectory::isValidName(QString()));
    EXPECT_EQ(1, log.count(QStringLiteral("file-data-storage_logger"), QStringLiteral("WARN"),
                           QStringLiteral("Session name  is not valid Windows filename.")))
        << log.dump();
}
