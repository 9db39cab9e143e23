// The session grid page: columns by wiring and channel, the note and
// minimum row by quantity, and the elapsed time of a session.
#include "screens/loggerview/sessiongridpage.h"

#include "formatting/durationformatting.h"
#include "sessionresultfixture.h"
#include "widgets/channeltext.h"
#include "widgets/readingwidget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>

using namespace model;
using nivra_ui::SessionGridPage;

namespace {

// The fixture drives the page in two steps: setMeasurementType settles note, rows, columns and
// widths for a quantity, then updateMaxMinAvgValues fills the cells from the trend record. The
// wiring has to be set before the first step, because it helps decide which columns exist.
class SessionGridPageTest : public nivra_test::SessionResultPageTest<SessionGridPage>
{
protected:
    // Starting from the default record keeps the fields not set here valid. The minimum falls one
    // minute after START and the maximum two minutes after it.
    static session::META_MIN_MAX_AVG statistic(float min, float max, float avg)
    {
        session::META_MIN_MAX_AVG s = session::DEFAULT_META_TREND_ENERGY.frequency;
        s.min = min;
        s.max = max;
        s.avg = avg;
        s.minTime = {START + 60u, 0u};
        s.maxTime = {START + 120u, 0u};
        return s;
    }
    // The search starts at the named reading widget, because every reading has a unit label with
    // the same object name and a search from the page could find another cell's.
    QString unitText(const char* widget) const
    {
        return child<QWidget>(widget)->findChild<QLabel*>(QStringLiteral("labelUnit"))->text();
    }
};

TEST_F(SessionGridPageTest, QuantityChoosesNoteMinimumRowAndWidths)
{
    // One page runs through all cases in order, so each case also checks that the one before left
    // nothing behind. AUX_1 widens the column to 170 and ACTIVE_POWER after it must return to 110.
    // Its note is a single space, not an empty text.
    const struct
    {
        MEASUREMENT type;
        const char* note;
        bool minimum;
        int width;
    } cases[] = {
        {VOLTAGE_P_N, "Max, Min: Full cycle RMS values", true, 110},
        {CURRENT, "Max: Half cycle RMS values", false, 110},
        // Back to a type with a minimum: the hidden row comes back.
        {FREQUENCY, "Max, Min: 200 ms average values", true, 110},
        {POWER_FACTOR_COMBINED, "Max, Min: 10 min average values", true, 110},
        {THD_CURRENT, "Max: 200 ms average values", false, 110},
        {AUX_1, "Max, Min: 200 ms average values", true, 170},
        {ACTIVE_POWER, " ", true, 110},
    };
    for (const auto& c : cases) {
        page->setMeasurementType(c.type, session);
        EXPECT_EQ(c.note, text("labelValuesDescriptionNote")) << c.type;
        EXPECT_EQ(c.minimum, shown("labelRowTitle2")) << c.type;
        EXPECT_EQ(c.minimum, shown("widgetReadingA2")) << c.type;
        EXPECT_EQ(c.width, child<QWidget>("widgetReadingA1")->maximumWidth()) << c.type;
        // Only the wide column forces a minimum width on its title; for the others it must be back
        // at 0.
        EXPECT_EQ(c.width == 170 ? 170 : 0, child<QWidget>("labelTitleA")->minimumWidth()) << c.type;
    }
}

TEST_F(SessionGridPageTest, ColumnsFollowTheWiringAndTheReadingsChannels)
{
    session::META_TREND_ENERGY meta = session::DEFAULT_META_TREND_ENERGY;
    // All six voltages differ, so a reading taken from the wrong index shows up. The
    // phase-to-phase values sit at indexes 3 to 5, which makes their maxima 243, 244 and 245.
    for (int k = 0; k < 6; ++k)
        meta.voltage[k] = statistic(200.0f + k, 240.0f + k, 230.0f + k);
    meta.frequency = statistic(49.5f, 50.5f, 50.0f);
    meta.current[0] = meta.current[1] = meta.current[2] = statistic(1.0f, 9.0f, 5.0f);
    fill(meta);

    // Topology 2 measures between the phases: the P-P readings fill A, B, C.
    setWiring(2);
    page->setMeasurementType(VOLTAGE_P_P, session);
    page->updateMaxMinAvgValues({READING_V_AB, READING_V_BC, READING_V_CA}, trend, session);
    EXPECT_EQ(nivra_ui::typeText(Measured::VOLTAGE_P_P), text("labelMeasurementTitle"));
    const char* const maxima[] = {"widgetReadingA1", "widgetReadingB1", "widgetReadingC1"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(shown(maxima[k])) << k;
        // The text before the first dot is compared, so the number of decimals does not matter.
        // For column A, k is 0 and the expected text is 243.
        EXPECT_EQ(QString::number(243 + k), valueText(maxima[k]).section('.', 0, 0)) << k;
        EXPECT_EQ("V", unitText(maxima[k])) << k;
    }
    EXPECT_EQ(Measured::CHANNEL_AB.getLabel(), text("labelTitleA"));
    EXPECT_FALSE(shown("labelTitleTotal"));

    // Frequency has one channel; the neutral current has no column.
    page = std::make_unique<SessionGridPage>();
    // The page is new here, so this is the text of a cell that has never been filled. It has to be
    // read before any update to serve as the reference below.
    const QString untouched = valueText("widgetReadingB1");
    setWiring(1);
    page->setMeasurementType(FREQUENCY, session);
    // No values have been passed yet: the type and the wiring alone decide which columns show.
    EXPECT_TRUE(shown("widgetReadingA1"));
    EXPECT_FALSE(shown("widgetReadingB1"));
    EXPECT_EQ("", text("labelTitleB")); // a column without a channel
    // The neutral current is passed along with the frequency to check that a reading without a
    // column is dropped and does not land in another cell.
    page->updateMaxMinAvgValues({READING_FREQ, READING_I_N}, trend, session);
    EXPECT_EQ("50.5", valueText("widgetReadingA1").left(4));
    // The cells cover the other columns of the maximum row and one cell of the minimum row.
    for (const char* cell : {"widgetReadingB1", "widgetReadingC1", "widgetReadingTotal1", "widgetReadingB2"})
        EXPECT_EQ(untouched, valueText(cell)) << cell;
}

TEST_F(SessionGridPageTest, ElapsedTimeOfAPendingAgainstAFinishedSession)
{
    page->setMeasurementType(VOLTAGE_P_N, session);
    // The fixture's session lasts 7200 seconds, and setMeasurementType alone already fills in the
    // duration.
    EXPECT_EQ(formatting::formatElapsedTime(7200), text("labelMeasurementDuration"));

    session::SessionTiming timing = session.getTiming();
    // The start lies 3 days and 30 minutes back and the planned end is still ahead. A pending
    // session must count up to the present, so 3 days are expected and not the planned 7. The
    // extra half hour keeps the result clear of the 3 day boundary, and startsWith accepts
    // whatever is printed for it.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-3).addSecs(-1800);
    timing.setStartAndEndTime(start, start.addDays(7));
    // The timing edited above is a local copy and has no effect until it is stored in the session.
    session.setTiming(timing);
    session.getMetaSessionData().state = session::SESSION_STATE_PENDING;
    page->updateElapsedTime(session);
    EXPECT_TRUE(text("labelMeasurementDuration").startsWith(formatting::formatElapsedTime(3 * 86400)))
        << text("labelMeasurementDuration").toStdString();
}

TEST_F(SessionGridPageTest, LanguageChangeBringsBackTheFormTexts)
{
    // The current type replaces the note and hides the minimum row, so the texts expected below
    // can only come from the form. Label texts are compared whether or not their row is visible.
    page->setMeasurementType(CURRENT, session);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(page.get(), &change);
    EXPECT_EQ("Full cycle RMS values", text("labelValuesDescriptionNote"));
    EXPECT_EQ("Max:", text("labelRowTitle1"));
    EXPECT_EQ("Min:", text("labelRowTitle2"));
    EXPECT_EQ("Avg:", text("labelRowTitle3"));
}

} // namespace
