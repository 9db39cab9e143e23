// The session top-3 grid page: the averages, and the total's three highest
// values forward or reverse with their moments.
#include "screens/loggerview/sessiontop3gridpage.h"

#include "formatting/datetimeformatting.h"
#include "sessionresultfixture.h"

#include <QCoreApplication>
#include <QEvent>

using namespace model;
using nivra_ui::SessionTop3GridPage;

namespace {

// The base class has built the page and a session of topology 1 by the time this constructor adds
// the statistics, so a test has only to call show().
class SessionTop3GridPageTest : public nivra_test::SessionResultPageTest<SessionTop3GridPage>
{
protected:
    SessionTop3GridPageTest()
    {
        session::META_TREND_ENERGY meta = session::DEFAULT_META_TREND_ENERGY;
        // The kinds of power share the same numbers, so a case in the tests differs by its title
        // and direction and not by its data.
        for (session::META_TOP_MIN_MAX_AVG& power : meta.power) {
            // The forward moments are START + 600, 1200 and 1800, the reverse ones START + 2400,
            // 3000 and 3600. No two are alike, so a value shown with the wrong moment is noticed.
            for (int k = 0; k < session::TOP_VALUE_COUNT; ++k) {
                // Smallest first: 10, 20, 30 kW forward, -1, -2, -3 kW reverse.
                power.topPositive[k] = session::SAMPLE{10000.0f * (k + 1), {START + 600u * (k + 1), 0u}};
                power.topNegative[k] = session::SAMPLE{-1000.0f * (k + 1), {START + 600u * (k + 4), 0u}};
            }
            // Four averages: the three phases and the total.
            for (int p = 0; p < 4; ++p)
                power.avg[p] = 5000.0f;
        }
        // Index 0 is the smallest forward value, which the page shows in its third row.
        meta.power[session::POWER_ACTIVE].topPositive[0].time = {0u, 0u}; // an unset moment
        fill(meta);
    }
    // `a` must be the first of four consecutive readings: phases A, B and C, then the total.
    void show(MEASUREMENT type, READING a)
    {
        page->setMeasurementType(type, session);
        page->updateValues(a, READING(a + 1), READING(a + 2), READING(a + 3), trend, session);
    }
};

TEST_F(SessionTop3GridPageTest, DirectionChoosesSignAndTopValues)
{
    // The cases share one page and its direction flag, so their order matters. The second turns it
    // to reverse, the next three stay there, and the last turns it back. That is why fundamental
    // reactive power shows -3.00 without a toggle of its own.
    const struct
    {
        bool toggle;
        MEASUREMENT type;
        READING a;
        const char* title;
        const char* first; // the first top value in kilo
    } cases[] = {
        {false, ACTIVE_POWER, READING_kW_A, "Top-3 of 10 min average kW+:", "30.00"},
        {true, ACTIVE_POWER, READING_kW_A, "Top-3 of 10 min average kW-:", "\u20133.00"},
        // Unsigned quantities keep the forward values whatever the flag.
        {false, APPARENT_POWER, READING_kVA_A, "Top-3 of 10 min average kVA:", "30.00"},
        {false, REACTIVE_POWER, READING_kvar_A, "Top-3 of 10 min average kvar:", "30.00"},
        {false, FUNDAMENTAL_REACTIVE_POWER, READING_kvar_F0_A, "Top-3 of 10 min average kvar-:", "\u20133.00"},
        {true, FUNDAMENTAL_ACTIVE_POWER, READING_kW_F0_A, "Top-3 of 10 min average kW+:", "30.00"},
    };
    for (const auto& c : cases) {
        if (c.toggle)
            page->toggleDirection();
        // The toggle comes first, so that the title and values are set under the new direction.
        show(c.type, c.a);
        EXPECT_EQ(c.title, text("labelTop3Interval")) << c.type;
        EXPECT_EQ(QString::fromUtf8(c.first), valueText("widgetTop3Value1").trimmed()) << c.type;
    }
    // Two toggles in the table cancel each other out.
    EXPECT_TRUE(page->isForwardDirection());
}

TEST_F(SessionTop3GridPageTest, TopValuesCarryTheirMomentsAndColumnsTheWiring)
{
    show(ACTIVE_POWER, READING_kW_A);
    // The second row shows the middle value, index 1, whose moment is START + 600 * 2.
    EXPECT_EQ(formatting::formatTimestampWithWeekday({START + 1200u, 0u}), text("labelTop3Timestamp2"));
    EXPECT_FALSE(text("labelTop3Timestamp2").isEmpty());
    EXPECT_EQ("", text("labelTop3Timestamp3")); // the smallest one has no moment
    EXPECT_TRUE(shown("widgetAverageReadingC"));
    EXPECT_FALSE(valueText("widgetAverageReadingTotal").isEmpty());

    // Single phase: B and C are not measured; the top rows stay.
    setWiring(0);
    // setWiring() changes just the session, so the page has to be given it again before its
    // columns follow the new topology.
    show(ACTIVE_POWER, READING_kW_A);
    EXPECT_TRUE(shown("labelTitleA"));
    EXPECT_FALSE(shown("labelTitleB"));
    EXPECT_FALSE(shown("widgetAverageReadingC"));
    EXPECT_TRUE(shown("widgetTop3Value3"));
}

TEST_F(SessionTop3GridPageTest, LanguageChangeBringsBackTheAverageTitle)
{
    show(ACTIVE_POWER, READING_kW_A);
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers the event before it returns, so the labels can be read at once.
    QCoreApplication::sendEvent(page.get(), &change);
    EXPECT_EQ("Avg:", text("labelAverageTitle"));
    EXPECT_EQ("Top-3 of 10 min average kW+:", text("labelTop3Interval"));
}

} // namespace
