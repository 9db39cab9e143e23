// The page's templates: how the records are put into them.
#include "webrin/statuspage.h"

#include <gtest/gtest.h>

#include <QStringList>

TEST(StatusPageTemplate, PlaceholdersAreFilledInOnePass)
{
    struct Case
    {
        const char* text;
        QStringList values;
        const char* expected;
    };
    // Replacing one placeholder after another would turn the first case into "x and x". With ten
    // values %10 is the tenth, but with one value %12 is %1 followed by a 2. A percent sign
    // without a matching value stays as it is.
    const Case cases[] = {
        {"%1 and %2", {QStringLiteral("%2"), QStringLiteral("x")}, "%2 and x"},
        {"<%10|%1|%2>",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"},
         "<j|a|b>"},
        {"%1%2", {QStringLiteral("%1"), QStringLiteral("%1")}, "%1%1"},
        {"width: 38%; %3 %", {QStringLiteral("a")}, "width: 38%; %3 %"},
        {"%12", {QStringLiteral("a")}, "a2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(webrin::StatusPage::fillTemplate(QString::fromUtf8(c.text), c.values), QString::fromUtf8(c.expected))
            << c.text;
}
