// Which names a stored session may have: they become paths below the
// session directory.
#include "session/sessiondirectory.h"

#include "nivra/common.h"
#include "support/logcapture.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>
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

// A session removed twice (an empty one goes at its end, and a request for
// it may still come) is no failure for a maintainer to look into, though
// the answer still says nothing was removed; a removal that leaves
// something behind is one, and says why.
TEST(SessionDirectory, RemovalLogsAFailureOnlyWhenSomethingStays)
{
    nivra_test::TempRoot root;
    root.writeFile(nivra::Common::SESSION_DIR + QStringLiteral("Whole/trend.bin"), "data");
    root.writeFile(nivra::Common::SESSION_DIR + QStringLiteral("Nested/trend.bin"), "data");
    root.writeFile(nivra::Common::SESSION_DIR + QStringLiteral("Nested/inner/file"), "data");
    const QString sessions = root(nivra::Common::SESSION_DIR);
    const struct
    {
        const char* name;
        bool removed;
        const char* level;
        QString text;
    } cases[] = {
        {"Whole", true, nullptr, QString()},
        {"Whole", false, "WARN", QStringLiteral("Session \"%1Whole\" is gone already").arg(sessions)},
        {"Never", false, "WARN", QStringLiteral("Session \"%1Never\" is gone already").arg(sessions)},
        {"Nested", false, "FATAL",
         QStringLiteral("Could not remove session \"%1Nested\": Directory not empty").arg(sessions)},
    };
    for (const auto& c : cases) {
        nivra_test::LogCapture log;
        EXPECT_EQ(c.removed, session::SessionDirectory::remove(QString::fromUtf8(c.name))) << c.name;
        const bool fails = c.level && qstrcmp(c.level, "FATAL") == 0;
        EXPECT_EQ(fails, !log.lines().filter(QRegularExpression(QStringLiteral("^(FATAL|ERROR) "))).isEmpty())
            << c.name << log.dump();
        if (c.level) {
            EXPECT_EQ(1, log.count(QStringLiteral("file-data-storage_logger"), QLatin1String(c.level), c.text))
                << c.name << log.dump();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(sessions + QStringLiteral("Whole")));
    EXPECT_FALSE(QFileInfo::exists(sessions + QStringLiteral("Nested/trend.bin")));
    EXPECT_TRUE(QFileInfo::exists(sessions + QStringLiteral("Nested/inner/file")));
}
