// Which names a stored session may have: they become paths below the
// session directory.
#include "session/sessiondirectory.h"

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
