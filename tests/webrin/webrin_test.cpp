// The status page as the server object assembles it from the data that a
// stand-in meltra serves.
#include "model/buffers/ipcbuffers.h"
#include "webrin/webrin.h"

#include "model/buffers/modelbuffer.h"
#include "model/buffers/modelbufferbase.h"
#include "model/buffers/modelclassbuffer.h"
#include "model/measurementreading.h"
#include "session/loggingsession.h"
#include "webrintestsupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Stands for a reading without a value in the THD cases.
const float NaN = std::numeric_limits<float>::quiet_NaN();

class WebrinPageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        webrin_test::ensureApplication();
        // Must come before the server is created, so that its buffers bind and retry with these
        // short delays, in milliseconds, from the start.
        model::ModelBufferBase::setDelays(10, 200);
        model::MeasurementReading::setTemporaryRangeDuration(60);
        webrin::Webrin::registerResources();
    }
    void TearDown() override
    {
        server.reset();
        meltra.reset();
        model::ModelBufferBase::setDelays(model::ModelBufferBase::DEFAULT_BIND_DELAY_MS,
                                          model::ModelBufferBase::DEFAULT_INIT_RETRY_MS);
        model::MeasurementReading::setTemporaryRangeDuration(model::MeasurementReading::DEFAULT_TEMPORARY_RANGE_MS);
    }

    void startServer(bool withMeltra)
    {
        if (withMeltra)
            meltra = std::make_unique<webrin_test::FakeMeltra>();
        server = std::make_unique<webrin::Webrin>();
        server->initialize();
    }
    bool pageShows(const QString& text, int timeoutMs = 5000)
    {
        return nivra_test::waitFor([&] { return server->buildPage().contains(text); }, timeoutMs);
    }
    // A fatal assertion in here only leaves this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void showLive(const kova::KOVA_METERS_ENERGY& record, const QString& expected)
    {
        ASSERT_TRUE(meltra->publishUntil(ipc::IPC_MSG_EVENT_LIVE_DATA, record,
                                         [&] { return server->buildPage().contains(expected); }))
            << server->buildMeterTable().toStdString();
    }

    nivra_test::TempRoot root;
    std::unique_ptr<webrin_test::FakeMeltra> meltra;
    std::unique_ptr<webrin::Webrin> server;
};

TEST_F(WebrinPageTest, BeforeMeltraAnswersThePageShowsTheInitialContents)
{
    startServer(false);
    const QString page = server->buildPage();
    // Without any answer the readings show as dashes and the serial number as nine zeros, while
    // the tables, pictures and scripts are already complete.
    for (const char* part :
         {"<title>Tarvo 4719 Online</title>", "<meta http-equiv=\"refresh\" content=\"10\">",
          "<!-- Nivra data page stylesheet -->\n<style type=\"text/css\">", "<!-- Nivra info table -->",
          "<!-- Nivra METER values table -->", "<!-- Nivra POWER values table -->",
          "<!-- Nivra LOGGER values table -->", "<body onload=\"loadScroll()\" onunload=\"saveScroll()\">",
          "page_scroll", "<link rel=\"icon\" type=\"image/png\" href=\"data:image/png;base64,",
          "src=\"data:image/gif;base64,", "alt=\"tarvo_logo_166px_x_50px.gif\"", "src=\"data:image/jpeg;base64,",
          "alt=\"instrument.jpg\"", "<td class=\"value\">000000000</td>", "No logging session is active",
          "<th class=\"channel\" bgcolor=\"#", "<reading-value>---.-</reading-value> <reading-unit>V</reading-unit>",
          "<td class=\"thd-value\" bgcolor=\"#fafafa\">"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(part))) << part;
    // Every placeholder was filled.
    EXPECT_FALSE(page.contains(QRegularExpression(QStringLiteral("%[0-9]")))) << page.toStdString();
}

TEST_F(WebrinPageTest, ShowsLiveReadingsWithTheirUnitsAndFollowsLiveEvents)
{
    startServer(true);
    // Nothing has been published yet, so this value can only come from the answer to the server's
    // initial request.
    ASSERT_TRUE(pageShows(QStringLiteral("<reading-value>230.1</reading-value> <reading-unit>V</reading-unit>")))
        << server->buildMeterTable().toStdString();
    const QString page = server->buildPage();
    // Currents and powers are checked by the end of their unit only, which leaves a prefix such as
    // k open. The serial number 4719001 is padded to nine digits.
    for (const char* cell : {"<reading-value>231.2</reading-value> <reading-unit>V</reading-unit>",
                             "<reading-value>229.8</reading-value> <reading-unit>V</reading-unit>",
                             "<reading-value>50.02</reading-value> <reading-unit>Hz</reading-unit>",
                             "<reading-unit>A</reading-unit>", "<reading-unit>%</reading-unit>",
                             "W</reading-unit>", "VA</reading-unit>", "var</reading-unit>",
                             "<td class=\"value\">004719001</td>"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(cell))) << cell << "\n" << page.toStdString();

    kova::KOVA_METERS_ENERGY changed = webrin_test::scenarioLiveRecord();
    // The initial record holds no 240.5, so seeing it proves that the event was taken over.
    changed.voltage[0] = 240.5f;
    ASSERT_NO_FATAL_FAILURE(showLive(changed, QStringLiteral("<reading-value>240.5</reading-value>")));
}

TEST_F(WebrinPageTest, ThdVoltageCellsAreColouredByLevelAndCurrentCellsStayNeutral)
{
    startServer(true);
    ASSERT_TRUE(pageShows(QStringLiteral("<reading-value>230.1</reading-value>")));
    struct Case
    {
        float thdVoltage[3];
        const char* colours[3];
    };
    // The cases sit on the limits: 1.99 is still green, 2.0, 5.0 and 8.0 are gold, and 8.01 is
    // red. A value that is not a number gets the neutral colour.
    const Case cases[] = {{{8.0f, 2.0f, 8.01f}, {"#FFD700", "#FFD700", "#FF6347"}},
                          {{1.99f, NaN, 5.0f}, {"#90EE90", "#fafafa", "#FFD700"}}};
    // Each record is one second newer than the one before, beginning after the initial record's
    // 500000000.
    uint32_t second = 500000001u;
    for (const Case& c : cases) {
        kova::KOVA_METERS_ENERGY record = webrin_test::scenarioLiveRecord();
        record.timestamp.seconds = second++;
        for (int i = 0; i < 3; ++i)
            record.thd[i] = c.thdVoltage[i];
        // A current THD of 20 lies far above the red limit for voltages, yet its cell must stay
        // neutral.
        record.thd[3] = 20.0f;
        // Phase A changes colour with every step, from green at the initial 1.5 to gold and back
        // to green. Its new colour therefore shows that this record has arrived, and phases B and
        // C can be checked without a further wait.
        const QString marker = QStringLiteral("bgcolor=\"%1\"").arg(QLatin1String(c.colours[0]));
        ASSERT_TRUE(meltra->publishUntil(ipc::IPC_MSG_EVENT_LIVE_DATA, record, [&] {
            return server->buildThdCell(model::READING_THD_V_A).contains(marker);
        })) << server->buildThdCell(model::READING_THD_V_A).toStdString();
        const model::READING voltages[3] = {model::READING_THD_V_A, model::READING_THD_V_B, model::READING_THD_V_C};
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(server->buildThdCell(voltages[i]).startsWith(
                QStringLiteral("<td class=\"thd-value\" bgcolor=\"%1\">").arg(QLatin1String(c.colours[i]))))
                << server->buildThdCell(voltages[i]).toStdString();
        EXPECT_TRUE(server->buildThdCell(model::READING_THD_I_A).contains(QStringLiteral("bgcolor=\"#fafafa\"")));
    }
}

TEST_F(WebrinPageTest, PowerFactorCellsCarryNoUnitElement)
{
    startServer(true);
    ASSERT_TRUE(pageShows(QStringLiteral("<reading-value>230.1</reading-value>")));
    for (model::READING pf : {model::READING_PF_CMB_A, model::READING_PF_CMB_Total}) {
        const QString cell = server->buildPowerCell(pf);
        // Only the leading digits are compared, so the number of decimals is left open.
        EXPECT_TRUE(cell.startsWith(QStringLiteral("<reading-value>0.95"))) << cell.toStdString();
        EXPECT_FALSE(cell.contains(QStringLiteral("reading-unit"))) << cell.toStdString();
    }
    EXPECT_TRUE(server->buildPowerCell(model::READING_kW_A).contains(QStringLiteral("W</reading-unit>")));
    // A reading that no container holds gives an empty cell.
    EXPECT_EQ(server->buildReadingCell(model::READING_kW_A), QString());
}

// Writes the state and the counts straight into the session's data, so a test can have any state
// without going through a recording. The counts 17 and 5 are fixed because the logger table test
// looks for them.
void fillSession(session::LoggingSession& s, const QString& name, session::SESSION_STATE state,
                 uint16_t studyType, uint32_t storedBytes, const QDateTime& start, const QDateTime& end)
{
    s.setName(name);
    s.setStudyType(studyType);
    session::SessionTiming timing;
    timing.setStartAndEndTime(start, end);
    s.setTiming(timing);
    s.getMetaSessionData().state = state;
    s.getMetaSessionData().storedByteCount = storedBytes;
    s.getMetaTrendEnergyForUpdate().recordCount = 17;
    s.getMetaDemandEnergyForUpdate().recordCount = 5;
}

TEST_F(WebrinPageTest, LoggerTableFollowsTheSessionState)
{
    // No meltra is needed: the test writes into the shared session buffer that the table is built
    // from. That buffer persists between cases, so each case sets every field it relies on.
    startServer(false);
    // Given in local time, since the expected texts are the same wall-clock times, whatever zone
    // the test runs in.
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 30, 0), Qt::LocalTime);
    const QDateTime end(QDate(2026, 3, 8), QTime(9, 30, 0), Qt::LocalTime);
    // The default date stands for a time that was not set, and the table leaves its cell empty.
    const QDateTime unset = kova::toQDateTime(kova::DEFAULT_NIVRA_DATE_TIME);
    struct Case
    {
        session::SESSION_STATE state;
        uint16_t studyType;
        uint32_t storedBytes;
        QDateTime start;
        std::vector<const char*> expected;
    };
    // Stored bytes are shown in whole kB, rounded down: 2048 gives 2 and 1023 gives 0. Study type
    // 0 has no text. Done and idle sessions count as not active even though their other fields are
    // filled.
    const Case cases[] = {
        {session::SESSION_STATE_ACTIVE, 1, 2048, start,
         {"<td class=\"value\">Active</td>", "<td class=\"value\">Energy Study</td>",
          "<td class=\"value\">03/01/2026\n09:30:00</td>", "<td class=\"value\">03/08/2026\n09:30:00</td>",
          "<td class=\"value\">17</td>", "<td class=\"value\">5</td>", "<td class=\"value\">2 kB</td>"}},
        {session::SESSION_STATE_PENDING, 2, 1023, unset,
         {"<td class=\"value\">Pending</td>", "<td class=\"value\">Load Study</td>",
          "<td class=\"variable\">Start Time</td><td class=\"value\"></td>", "<td class=\"value\">0 kB</td>"}},
        {session::SESSION_STATE_ACTIVE, 0, 0, start,
         {"<td class=\"variable\">Study Type</td><td class=\"value\"></td>"}},
        {session::SESSION_STATE_DONE, 1, 0, start, {"No logging session is active"}},
        {session::SESSION_STATE_IDLE, 1, 0, start, {"No logging session is active"}},
    };
    for (const Case& c : cases) {
        fillSession(model::LoggingSessionBuffer::getInstance()->getData(), QStringLiteral("Site 3"), c.state,
                    c.studyType, c.storedBytes, c.start, end);
        const QString table = server->buildLoggerTable();
        for (const char* part : c.expected)
            EXPECT_TRUE(table.contains(QString::fromUtf8(part))) << part << "\n" << table.toStdString();
    }
}

// meltra told of its session before the web page started (or while it was
// away): the page asks for it when it starts and shows it without waiting for
// the next change, then follows the changes.
TEST_F(WebrinPageTest, StartedAfterMeltraShowsItsSessionAtOnce)
{
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 30, 0), Qt::LocalTime);
    // Created by hand so that the session can be filled before the server starts. The server's
    // first request then finds it, with no event published.
    meltra = std::make_unique<webrin_test::FakeMeltra>();
    fillSession(meltra->loggingSession, QStringLiteral("Week"), session::SESSION_STATE_ACTIVE, 1, 2048, start,
                start.addDays(7));
    startServer(false);
    EXPECT_TRUE(pageShows(QStringLiteral("<td class=\"value\">Active</td>"))) << server->buildLoggerTable().toStdString();

    session::LoggingSession stopped;
    stopped.copyFrom(meltra->loggingSession);
    stopped.markDone();
    ASSERT_TRUE(meltra->publishSessionUntil(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, stopped, [&] {
        return server->buildLoggerTable().contains(QStringLiteral("No logging session is active"));
    })) << server->buildLoggerTable().toStdString();
}

TEST_F(WebrinPageTest, SessionNameFromMeltraIsEscapedAndNeverTakenForAPlaceholder)
{
    startServer(true);
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 30, 0), Qt::LocalTime);
    session::LoggingSession active;
    // The name mixes text beyond ASCII, a placeholder, markup and an entity that is already
    // escaped.
    fillSession(active, QString::fromUtf8("Подстанция %1 <b>&amp;</b> 5 µs"), session::SESSION_STATE_ACTIVE, 1,
                4096, start, start.addDays(1));
    // The entity's own ampersand is escaped again, so the reader sees the name exactly as typed,
    // and %1 stays although the table is itself filled from a template.
    const QString expected = QString::fromUtf8("Подстанция %1 &lt;b&gt;&amp;amp;&lt;/b&gt; 5 µs");
    ASSERT_TRUE(meltra->publishSessionUntil(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, active,
                                            [&] { return server->buildLoggerTable().contains(expected); }))
        << server->buildLoggerTable().toStdString();
    // The raw form must not appear anywhere else on the page either.
    EXPECT_FALSE(server->buildPage().contains(QStringLiteral("<b>&amp;</b>")));
}

TEST_F(WebrinPageTest, ChannelHeadersFollowPhaseLabelsAndColourScheme)
{
    startServer(true);
    ASSERT_TRUE(pageShows(QStringLiteral("<reading-value>230.1</reading-value>")));
    // The configuration arrives in an answer of its own, so the live reading above does not show
    // that it is there. The header is kept for comparison only once the default label is seen.
    ASSERT_TRUE(nivra_test::waitFor(
        [&] { return server->buildChannelHeader(model::CHANNEL_A).endsWith(QStringLiteral(">A</th>")); }))
        << server->buildChannelHeader(model::CHANNEL_A).toStdString();
    const QString before = server->buildChannelHeader(model::CHANNEL_A);

    // Labels and colours change in one record, so once L1 appears the new colour scheme has
    // arrived as well.
    nivra_system::INSTRUMENT_CONFIG changed = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    changed.phaseLabels = nivra_system::PHASE_LABELS_L123;
    changed.colorScheme = nivra_system::COLOR_SCHEME_EUROPE;
    ASSERT_TRUE(meltra->publishUntil(ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED, changed, [&] {
        return server->buildChannelHeader(model::CHANNEL_A).endsWith(QStringLiteral(">L1</th>"));
    }));
    EXPECT_TRUE(server->buildPowerTable().contains(QStringLiteral(">L3</th>")));
    // The part before the first closing bracket is the opening tag, which carries the colour but
    // not the label. The difference is thus one of colour and not just A against L1.
    EXPECT_NE(server->buildChannelHeader(model::CHANNEL_A).section(QLatin1Char('>'), 0, 0),
              before.section(QLatin1Char('>'), 0, 0));
}

} // namespace
