// The logger view's result pages on a session read back from its files:
// every page shows what the stored records hold.
#include "screens/loggerview/sessiondemandpage.h"
#include "screens/loggerview/sessiongridpage.h"
#include "screens/loggerview/sessionmeasconfigpage.h"
#include "screens/loggerview/sessionpiechartpage.h"
#include "screens/loggerview/sessiontop3gridpage.h"

#include "session/filedatastorage.h"
#include "sessionresultfixture.h"
#include "support/storagetestsupport.h"
#include "support/temproot.h"

#include <cstdlib>

using namespace model;

namespace {

// The pages are made inside the test, so the fixture is used with a plain QWidget as its page.
// What counts here is the base class's session and its trend and demand containers, which
// storeAndLoad() fills from files.
class SessionStoredPagesTest : public nivra_test::SessionResultPageTest<QWidget>
{
protected:
    // Being a member of this class, it is set up after the base class and its session, but before
    // a test body creates a storage.
    const nivra_test::ScopedEnv room{"NIVRA_DATA_FREE_BYTES", "100000000000"};

    // Six 10-minute trend records and two demand records, stored and read
    // back as the logger view loads a session.
    bool storeAndLoad()
    {
        // The intervals are in seconds and match the lengths given to the records below: 600 for
        // trend, 900 for demand.
        storage_test::SessionSetup s(600, 900);
        s.dsp.studyType = kova::STUDY_TYPE_ENERGY;
        // A cost other than zero lets the test tell a calculated total from an amount of 0.00.
        s.config.energyCost = 0.5f;
        {
            // The inner scope ends the writing storage before a second one opens the same session,
            // so what follows comes from the files and not from an object still in memory.
            session::FileDataStorage storage;
            if (!storage.create(QStringLiteral("Stored"), s.config, s.dsp, s.probes, s.instrument))
                return false;
            for (int k = 0; k < 6; ++k)
                if (storage.append(storage_test::trendRecord(k, 600)) != session::IDataStorage::APPEND_OK)
                    return false;
            for (int k = 0; k < 2; ++k)
                if (storage.append(storage_test::demandRecord(k, 900)) != session::IDataStorage::APPEND_OK)
                    return false;
            if (!storage.close())
                return false;
        }
        // A fresh setup and empty metadata receive what is read, kept apart from the setup used
        // for writing.
        storage_test::SessionSetup read;
        session::FileDataStorage storage;
        session::META_SESSION_DATA data;
        session::META_TREND_ENERGY trendMeta;
        session::META_DEMAND_ENERGY demandMeta;
        // The session must be reopened before its parts can be read. The first failing step ends
        // the chain, and the fixture's session is then left as it was.
        if (!storage.reopen(QStringLiteral("Stored"), read.config, read.dsp, read.probes, read.instrument) ||
            !storage.read(data) || !storage.read(trendMeta) || !storage.read(demandMeta))
            return false;
        // This has to come before fill(), which takes the ranges from the session's DSP and probe
        // configuration and is given the statistics the session now holds.
        session.setData(QStringLiteral("Stored"), read.config, data, read.dsp, read.probes, read.instrument, trendMeta,
                        demandMeta);
        fill(session.getMetaTrendEnergy());
        fill(session.getMetaDemandEnergy());
        return true;
    }
    // Takes the page as an argument because the base class's valueText() looks in the fixture's
    // own page, which has no reading widgets here. Padding around the number is trimmed.
    static QString value(const QWidget& page, const char* widget)
    {
        return page.findChild<QWidget*>(QString::fromLatin1(widget))
            ->findChild<QLabel*>(QStringLiteral("labelValue"))
            ->text()
            .trimmed();
    }
    static QString label(const QWidget& page, const char* name)
    {
        return page.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }

    // Hides the base class's member of the same name. It is made after the base class is complete
    // and removed before it.
    nivra_test::TempRoot root;
};

TEST_F(SessionStoredPagesTest, EveryPageShowsTheStoredSession)
{
    ASSERT_TRUE(storeAndLoad());
    // The six records of the writing loop, k = 0 to 5. The largest voltage expected below comes
    // from the last of them.
    ASSERT_EQ(6u, session.getTrendRecordCount());

    nivra_ui::SessionGridPage grid;
    grid.setMeasurementType(VOLTAGE_P_N, session);
    // The three checks take a different phase and a different statistic each: 236.0 is the
    // largest, 229.0 the smallest and 230.0 lies between them.
    grid.updateMaxMinAvgValues({READING_V_AN, READING_V_BN, READING_V_CN}, trend, session);
    EXPECT_EQ("236.0", value(grid, "widgetReadingA1")); // 231 + the last record's k
    EXPECT_EQ("229.0", value(grid, "widgetReadingC2"));
    EXPECT_EQ("230.0", value(grid, "widgetReadingB3"));

    nivra_ui::SessionTop3GridPage top3;
    top3.setMeasurementType(ACTIVE_POWER, session);
    top3.updateValues(READING_kW_A, READING_kW_B, READING_kW_C, READING_kW_Total, trend, session);
    // 600 seconds are shown as 10 min, and a new page starts in the forward direction, hence the
    // plus sign.
    EXPECT_EQ("Top-3 of 10 min average kW+:", label(top3, "labelTop3Interval"));
    EXPECT_FALSE(value(top3, "widgetTop3Value1").isEmpty());
    EXPECT_FALSE(label(top3, "labelTop3Timestamp1").isEmpty());
    EXPECT_FALSE(value(top3, "widgetAverageReadingTotal").isEmpty());

    nivra_ui::SessionDemandPage demandPage;
    demandPage.setSession(session);
    demandPage.updateValues(demand, session);
    EXPECT_FALSE(value(demandPage, "widgetEnergyConsumedValue").isEmpty());
    // Comparing four characters leaves out whatever follows the number in the label.
    EXPECT_NE(label(demandPage, "labelTotalEnergyCostValue").left(4), QStringLiteral("0.00"));
    // 900 / 60 = 15 minutes, from the stored demand interval.
    EXPECT_EQ("15 min Demand Interval", label(demandPage, "labelDemandIntervalDuration"));

    nivra_ui::SessionPieChartPage pie;
    pie.setMeasurementType(ACTIVE_ENERGY, session);
    pie.updateValues(READING_ACTIVE_ENERGY_A, READING_ACTIVE_ENERGY_B, READING_ACTIVE_ENERGY_C,
                     READING_ACTIVE_ENERGY_TOTAL, trend, session);
    EXPECT_FALSE(value(pie, "widgetEnergyValueTotal").isEmpty());
    EXPECT_FALSE(value(pie, "widgetForwardEnergy").isEmpty());

    nivra_ui::SessionMeasConfigPage config;
    config.setSession(session);
    EXPECT_EQ(nivra_system::studyTypeText(kova::STUDY_TYPE_ENERGY), label(config, "labelStudyTypeValue"));
    EXPECT_EQ("1:1", label(config, "labelCurrentRatioValue"));

    // Both pages derive the duration from the same session, so they must agree, whatever the
    // wording is.
    EXPECT_EQ(label(grid, "labelMeasurementDuration"), label(pie, "labelMeasurementDuration"));
}

} // namespace
