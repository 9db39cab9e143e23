// The memory overview on the storage of a fresh root whose free space the
// tests set: the share available, the count of recommended sessions at the
// edge of one session's size, a failing query, the save key and the
// refreshes that follow the status bar only while the page shows.
#include "screens/memory/memorymainpage.h"
#include "session/filedatastorage.h"
#include "support/logcapture.h"
#include "support/sessiontestclock.h"

#include "support/sessionpagefixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using nivra_ui::MemoryMainPage;

class MemoryMainPageTest : public nivra_test::SessionPageTest
{
protected:
    void SetUp() override
    {
        nivra_test::SessionPageTest::SetUp();
        MemoryMainPage::resetProcessState();
        pagePointer.reset(new MemoryMainPage);
    }
    void TearDown() override
    {
        pagePointer.reset();
        nivra_test::SessionPageTest::TearDown();
    }
    // The bytes the storage keeps back from what the partition offers, so
    // that a test can make exactly `bytes` available to sessions.
    void setAvailable(size_t bytes)
    {
        room.set("1000000000");
        size_t used = 0;
        size_t available = 0;
        ASSERT_TRUE(session::FileDataStorage::getStorageInfo(used, available));
        const size_t reserve = 1000000000u - available;
        room.set(std::to_string(reserve + bytes).c_str());
    }
    static size_t usedBytes()
    {
        size_t used = 0;
        size_t available = 0;
        session::FileDataStorage::getStorageInfo(used, available);
        return used;
    }
    QString text(const char* name) const { return page().findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    MemoryMainPage& page() const { return *pagePointer; }

    nivra_test::ScopedEnv room{"NIVRA_DATA_FREE_BYTES"};
    std::unique_ptr<MemoryMainPage> pagePointer;
};

TEST_F(MemoryMainPageTest, AvailableShareIsRoundedToWholePercent)
{
    const size_t used = usedBytes();
    ASSERT_GT(used, 0u);
    const struct
    {
        double freePercent;
        const char* expected;
    } cases[] = {{0.4, "0% available"}, {99.6, "100% available"}, {50.0, "50% available"}};
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(setAvailable(size_t(double(used) * c.freePercent / (100.0 - c.freePercent))));
        page().updateAllStatistics();
        EXPECT_EQ(QString::fromLatin1(c.expected), text("labelMemoryAvailableValue")) << c.freePercent;
    }
}

TEST_F(MemoryMainPageTest, OneRecommendedSessionFitsInExactlyItsOwnSize)
{
    const size_t required = session::FileDataStorage::getRequiredSpace(604800, 60, 300);
    nivra_test::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(setAvailable(required));
    EXPECT_EQ(1u, page().calculateSessionCount());
    page().updateAllStatistics();
    EXPECT_EQ(QStringLiteral("1 "), text("labelRecommendedCount"));
    EXPECT_EQ(2, log.count(QStringLiteral("memory_logger"), QStringLiteral("INFO"),
                           QStringLiteral("Size of recommended session is ")))
        << log.dump();
    EXPECT_EQ(2, log.count(QStringLiteral("memory_logger"), QStringLiteral("INFO"),
                           QStringLiteral("Available disk space is %1MB")
                               .arg(double(float(required) * 9.5367431640625e-07f), 0, 'f', 6)))
        << log.dump();

    ASSERT_NO_FATAL_FAILURE(setAvailable(required - 1));
    EXPECT_EQ(0u, page().calculateSessionCount());
    ASSERT_NO_FATAL_FAILURE(setAvailable(14 * required + required / 2));
    EXPECT_EQ(14u, page().calculateSessionCount());
}

TEST_F(MemoryMainPageTest, AFailedQueryShowsTheMemoryFull)
{
    room.set("fail");
    page().updateAllStatistics();
    EXPECT_EQ(QStringLiteral("0% available"), text("labelMemoryAvailableValue"));
    EXPECT_EQ(QStringLiteral("0 "), text("labelRecommendedCount"));
    EXPECT_EQ(text("labelOneSessionDuration1"), text("labelOneSessionDuration4"));
    EXPECT_FALSE(text("labelOneSessionDuration1").isEmpty());
}

TEST_F(MemoryMainPageTest, TablesFillOnRefreshAndSaveKeyIsReported)
{
    EXPECT_EQ(QStringLiteral("100% available"), text("labelMemoryAvailableValue"));
    EXPECT_EQ(QStringLiteral("20 "), text("labelRecommendedCount"));
    EXPECT_TRUE(text("labelRecommendedDuration1").isEmpty());
    page().updateAllStatistics();
    EXPECT_EQ(QStringLiteral("3 hours"), text("labelRecommendedDuration1"));
    EXPECT_EQ(QStringLiteral("15 weeks"), text("labelRecommendedDuration4"));
    EXPECT_FALSE(text("labelOneSessionInterval4").isEmpty());
    // 100 GB free: years at every interval, also where the seconds pass
    // what an int holds.
    for (const char* name : {"labelOneSessionDuration1", "labelOneSessionDuration2", "labelOneSessionDuration3",
                             "labelOneSessionDuration4"})
        EXPECT_EQ(QStringLiteral("> 2 years"), text(name)) << name;

    QSignalSpy saved(&page(), &MemoryMainPage::saveToUsbClicked);
    page().findChild<QPushButton*>(QStringLiteral("buttonSaveToUsb"))->click();
    EXPECT_EQ(1, saved.count());

    // A language change empties the figures but not the counts.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&page(), &change);
    EXPECT_TRUE(text("labelRecommendedDuration1").isEmpty());
    EXPECT_TRUE(text("labelOneSessionDuration1").isEmpty());
    EXPECT_FALSE(text("labelRecommendedCount").isEmpty());
}

TEST_F(MemoryMainPageTest, ClockRefreshesOnlyWhileShownAndOnlyTheFirstShowingWaits)
{
    page().updateAllStatisticsPeriodically();
    EXPECT_TRUE(text("labelRecommendedDuration1").isEmpty());

    page().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page()));
    // The first showing of the process leaves the figures out for a moment.
    EXPECT_TRUE(text("labelRecommendedDuration1").isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text("labelRecommendedDuration1").isEmpty(); }, 5000));

    page().hide();
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&page(), &change);
    page().updateAllStatisticsPeriodically();
    EXPECT_TRUE(text("labelRecommendedDuration1").isEmpty());

    // Any later showing, also of a page made anew, refreshes at once.
    MemoryMainPage second;
    second.show();
    EXPECT_EQ(QStringLiteral("3 hours"),
              second.findChild<QLabel*>(QStringLiteral("labelRecommendedDuration1"))->text());
    second.updateAllStatisticsPeriodically();
}

} // namespace
