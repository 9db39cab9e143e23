/*
 * Checks how a number of seconds becomes text, from full words with plural forms to short,
 * approximate and session-choice texts. Most cases are tables that one helper runs through a
 * formatter, with the input added to a failure message. The expected texts are the English source
 * texts, so the test that installs a translator takes it out again. The "No end" session texts
 * also depend on the free room of the data partition, which is why those tests set up a temporary
 * root.
 */
#include "formatting/durationformatting.h"

#include "kova/kovastructures.h"
#include "session/sessiontiming.h"
#include "support/scopedstate.h"
#include "support/temproot.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace {

struct Case
{
    int seconds;
    const char* expected;
};

// The formatter is a template parameter so that a plain function and a lambda both fit; a
// formatter with further arguments is wrapped in a lambda that fixes them. EXPECT rather than
// ASSERT lets the rest of a table run after a mismatch.
template <class Format>
void expectAll(Format format, std::initializer_list<Case> cases, const char* what)
{
    for (const Case& c : cases)
        EXPECT_EQ(format(c.seconds), QString::fromUtf8(c.expected)) << what << "(" << c.seconds << ")";
}

TEST(DurationFormatting, DurationsInWordsShowTheTwoLargestUnits)
{
    // The second unit is the one directly below the first, and it is dropped when zero: a week and
    // an hour reads "1 week", because the days between are 0 and the hour does not move up.
    // Negative input counts as 0.
    expectAll(formatting::formatDuration,
              {{90061, "1 day, 1 hour"},
               {3725, "1 hour, 2 minutes"},
               {59, "59 seconds"},
               {1, "1 second"},
               {0, "0 seconds"},
               {-5, "0 seconds"},
               {2 * 604800, "2 weeks"},
               {604800 + 3600, "1 week"},
               {604800 + 90061, "1 week, 1 day"}},
              "formatDuration");
    // Partial units are cut off, not rounded: 3 days and 5 seconds is "3 days", and an hour is "0
    // days".
    expectAll(formatting::formatDays, {{3600, "0 days"}, {-1, "0 days"}, {3 * 86400 + 5, "3 days"}}, "formatDays");
    expectAll(formatting::formatHours, {{59, "0 hours"}, {7200, "2 hours"}}, "formatHours");
    // With false an interval reads as a setting, so 0 becomes "off" and other values get "every".
    // With true, as below, the duration stands alone.
    expectAll([](int s) { return formatting::formatInterval(s, false); },
              {{0, "off"}, {900, "every 15 minutes"}}, "formatInterval");
    EXPECT_EQ(formatting::formatInterval(900, true), QStringLiteral("15 minutes"));
    EXPECT_EQ(formatting::formatElapsedTime(61), QStringLiteral("Elapsed time: 1 minute, 1 second"));
    // The difference is taken from the whole seconds, 1090 - 1000 = 90; the 999 in the second
    // field does not shorten it to 89.
    EXPECT_EQ(formatting::formatDurationBetween(kova::KOVA_DATE_TIME{1000u, 999u}, kova::KOVA_DATE_TIME{1090u, 0u}),
              QStringLiteral("1 minute, 30 seconds"));
}

// A language with three forms: the count alone decides which.
class PluralTranslator : public QTranslator
{
public:
    // No translation file is loaded, so the base class would report this translator as empty.
    bool isEmpty() const override { return false; }
    // The count is ignored on purpose: the formatter has to pick the form itself and pass it on
    // through the disambiguation text. A null string for other texts lets Qt fall back to the
    // source text.
    QString translate(const char* context, const char* source, const char* disambiguation, int) const override
    {
        if (qstrcmp(context, "formatting") != 0 || qstrcmp(source, "days") != 0)
            return QString();
        return disambiguation && qstrcmp(disambiguation, "genitive case") == 0 ? QStringLiteral("dni")
                                                                                 : QStringLiteral("dni-pl");
    }
};

TEST(DurationFormatting, CountsPickOneOfThreeForms)
{
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    // The application stays alive after this test, and the check for an existing instance prevents
    // a second one.
    static int argc = 1;
    static char name[] = "formatting_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    PluralTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // The last digit matters, not just the size: 22 takes the form of 2 and 4, while 21 takes the
    // form of 5 and not the singular.
    expectAll(formatting::formatDays,
              {{2 * 86400, "2 dni-pl"}, {4 * 86400, "4 dni-pl"}, {5 * 86400, "5 dni"}, {21 * 86400, "21 dni"},
               {22 * 86400, "22 dni"}},
              "formatDays");
    QCoreApplication::removeTranslator(&translator);

    // A count of 0 appends nothing, not even the separator. For 21 the nonempty text first gets
    // the separator, then the number, the empty gap and the third form.
    QString text = QStringLiteral("x");
    formatting::appendCountedUnit(text, 0, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                  QStringLiteral(", "), QStringLiteral(" "));
    EXPECT_EQ(text, QStringLiteral("x"));
    formatting::appendCountedUnit(text, 21, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                  QStringLiteral("; "), QString());
    EXPECT_EQ(text, QStringLiteral("x; 21c"));
}

TEST(DurationFormatting, ShortAndApproximateDurations)
{
    expectAll(formatting::formatShortInterval,
              {{0, " - "}, {30, "30 sec"}, {-5, "-5 sec"}, {900, "15 min"}, {3600, "1 hour"}, {7200, "2 hours"}},
              "formatShortInterval");
    // 604000 s is 800 s short of a week and is rounded to "1 week", while 600000 s is still split
    // into 6 days and 22 whole hours. A decimal of zero is left out, so 1.02 years reads "1 year".
    expectAll(formatting::formatApproximateDuration,
              {{604000, "1 week"},
               {600000, "6d 22h"},
               {0, "0 s"},
               {45, "45s"},
               {725, "12m 5s"},
               {18720, "5h 12m"},
               {273600, "3d 4h"},
               {3 * 604800 + 302400, "3.5 weeks"},
               {6048000, "2.3 months"},
               {static_cast<int>(1.02 * 31536000), "1 year"},
               {static_cast<int>(1.5 * 31536000), "1.5 years"},
               {static_cast<int>(2.5 * 31536000), "> 2 years"}},
              "formatApproximateDuration");
    // The limit belongs to the upper text: exactly 86400 s is already "> 24h". Less than a minute
    // is told apart from nothing at all, and a part that is zero is left out.
    expectAll(formatting::formatHoursMinutes,
              {{86399, "23h 59m"}, {86400, "> 24h"}, {30, "< 1m"}, {0, "0m"}, {19800, "5h 30m"}, {7200, "2h"},
               {2700, "45m"}},
              "formatHoursMinutes");
}

TEST(DurationFormatting, SessionDurationChoices)
{
    // "No end" names what the data partition below the root has room for.
    const nivra_test::TempRoot root;
    // The first argument is the choice. Choice 1 takes its length from the last argument, 273600 s
    // = 3 days and 4 hours, and the unknown choice 10 gives an empty text. For choice 0 the test
    // compares just the start, since the rest varies with the disk.
    EXPECT_EQ(formatting::formatSessionDuration(8, 60, 900, 0), QStringLiteral("30 days"));
    EXPECT_EQ(formatting::formatSessionDuration(2, 60, 900, 0), QStringLiteral("10 minutes"));
    EXPECT_EQ(formatting::formatSessionDuration(9, 60, 900, 0), QStringLiteral("12 weeks"));
    EXPECT_EQ(formatting::formatSessionDuration(1, 60, 900, 273600), QStringLiteral("Custom (3d 4h)"));
    EXPECT_TRUE(formatting::formatSessionDuration(0, 60, 900, 0).startsWith(QStringLiteral("No end (")));
    EXPECT_EQ(formatting::formatSessionDuration(10, 60, 900, 0), QString());
}

// A PC's disk holds more minutes of records than an int has seconds: the
// longest session is still "> 2 years", not a wrapped-around "0 s".
TEST(DurationFormatting, NoEndBeyondAnIntOfSecondsIsStillMoreThanTwoYears)
{
    {
        const nivra_test::TempRoot root;
        const nivra_test::ScopedEnv room("NIVRA_DATA_FREE_BYTES", "100000000000");
        // Makes sure the premise holds: if the room gave a duration that fits an int, the checks
        // below would pass without testing the overflow.
        ASSERT_GT(session::getMaxDurationForIntervals(60, 900), qint64(std::numeric_limits<int>::max()));
        EXPECT_EQ(formatting::formatSessionDuration(0, 60, 900, 0), QStringLiteral("No end (> 2 years)"));
        EXPECT_EQ(formatting::formatSessionDuration(0, 5, 900, 0), QStringLiteral("No end (> 2 years)"));
    }
    // 2^32 cut down to 32 bits is 0, so a narrowing anywhere on the way would show as "0 s".
    EXPECT_EQ(formatting::formatApproximateDuration(qint64(1) << 32), QStringLiteral("> 2 years"));
}

} // namespace
