// A session without an end, set up from the front panel as a user sets one
// up, on the real meltra and the DSP board simulator: after a minute of
// 1-second records its overview chart draws them across its width while it
// runs, and again when the finished session is opened from the memory
// screen.
#include "chart/chartsettings.h"
#include "charts/overviewchartwidget.h"
#include "model/measured.h"
#include "screens/loggersetup/loggersetupscreen.h"
#include "screens/loggerview/loggerviewscreen.h"
#include "screens/memory/memoryscreen.h"
#include "session/filedatastorage.h"
#include "session/sessiontiming.h"
#include "support/readingscreenfixture.h"
#include "support/realmeltrafixture.h"
#include "support/storagetestsupport.h"
#include "support/widgetgrab.h"
#include "vantel/frontpanelmanager.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "widgets/selectionlist.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using nivra_ui::FrontPanelManager;
using nivra_ui::LoggerSetupScreen;
using nivra_ui::LoggerViewScreen;
using nivra_ui::MemoryScreen;

namespace {

QString focused()
{
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}

// Columns of the overview's power plot that the power curve's colour
// reaches: a curve drawn across the plot reaches nearly all of them.
int curveColumns(const LoggerViewScreen* screen)
{
    const chart::ChartSettings* power = screen->overviewCharts().value(chart::CHART_ACTIVE_POWER);
    auto* plot = screen->overviewChart()->findChild<QWidget*>(QStringLiteral("m_topPlot"));
    if (!power || !plot || !plot->isVisible())
        return 0;
    const QColor colour = power->getChannel(model::READING_kW_Total).colour;
    const QImage image = plot->grab().toImage();
    int columns = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y) == colour) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

class NoEndSessionWithMeltra : public nivra_test::RealMeltraFixture
{
protected:
    NoEndSessionWithMeltra() : RealMeltraFixture("loggerviewnoend_test") { }

    // Down (or Up) until the row named `row` has the cursor.
    void moveTo(const char* row, Qt::Key key = Qt::Key_Down)
    {
        for (int i = 0; i < 8 && focused() != QLatin1String(row); ++i)
            ASSERT_NO_FATAL_FAILURE(pressKey(key));
        ASSERT_EQ(QLatin1String(row), focused());
    }
    // Up to the first row of the option page's shown list, then Enter.
    void takeFirstRow(const char* list, const QString& text)
    {
        nivra_ui::SelectionList* rows = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (auto* candidate : LoggerSetupScreen::getInstance()->findChildren<nivra_ui::SelectionList*>(
                         QString::fromLatin1(list)))
                    if (candidate->isVisible() && candidate->hasFocus())
                        rows = candidate;
                return rows != nullptr;
            },
            10000));
        for (int i = 0; i < 12 && rows->currentRow() != 0; ++i)
            ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Up));
        ASSERT_EQ(0, rows->currentRow());
        EXPECT_TRUE(rows->item(0)->text().startsWith(text)) << rows->item(0)->text().toStdString();
        ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Return));
    }
    bool showsSession(const QString& name)
    {
        return QTest::qWaitFor(
            [&] {
                LoggerViewScreen* view = LoggerViewScreen::getInstance();
                session::LoggingSession shown;
                nivra_ui::copyActiveSession(shown);
                return window->getMode() == FrontPanelManager::MODE_LOGGER_VIEW && view && view->isVisible() &&
                       view->currentPageIndex() == LoggerViewScreen::PAGE_SESSION && shown.getName() == name;
            },
            20000);
    }
    // Until the overview chart draws its curve across nearly all of its
    // 320 columns (the overview is read again every few seconds).
    bool drawsAcrossTheWidth(int& columns)
    {
        return QTest::qWaitFor(
            [&] {
                columns = curveColumns(LoggerViewScreen::getInstance());
                return columns >= 300;
            },
            30000);
    }
};

TEST_F(NoEndSessionWithMeltra, ItsOverviewDrawsWhatItRecordedLiveAndOpenedFromTheMemory)
{
    // The logger key on a new instrument opens a new setup.
    ASSERT_NO_FATAL_FAILURE(
        nivra_test::openOnRealMeltra(rig, *app, kova::STUDY_TYPE_ENERGY, FrontPanelManager::MODE_METER, Qt::Key_F7));
    window = FrontPanelManager::getInstance();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window->getMode() == FrontPanelManager::MODE_LOGGER_SETUP_NEW && LoggerSetupScreen::getInstance() &&
                   LoggerSetupScreen::getInstance()->isVisible();
        },
        10000));
    LoggerSetupScreen* setup = LoggerSetupScreen::getInstance();
    const QString name = setup->workingSession().getName();
    ASSERT_TRUE(
        nivra_test::waitForActiveSession([&](const session::LoggingSession& s) { return s.getName() == name; }));

    // Edit Setup (a touch), then "No end" and averages of 1 second with the
    // keys.
    QTest::mouseClick(nivra_test::screenChild<LoggerSetupScreen, QPushButton>("buttonEditSetup"), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return setup->currentPageIndex() == LoggerSetupScreen::PAGE_SESSION_EDITOR; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([] { return focused() == QLatin1String("buttonName"); }, 5000));
    ASSERT_NO_FATAL_FAILURE(moveTo("buttonDuration"));
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Return));
    ASSERT_NO_FATAL_FAILURE(takeFirstRow("listDurations", QStringLiteral("No end")));
    ASSERT_TRUE(nivra_test::waitForActiveSession([&](const session::LoggingSession& s) {
        return s.getName() == name && s.getDurationOption() == session::DURATION_OPTION_NO_END;
    }));
    ASSERT_TRUE(QTest::qWaitFor([] { return focused().startsWith(QLatin1String("button")); }, 5000));
    ASSERT_NO_FATAL_FAILURE(moveTo("buttonInterval"));
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Return));
    ASSERT_NO_FATAL_FAILURE(takeFirstRow("listIntervals", QStringLiteral("1 second")));
    ASSERT_TRUE(nivra_test::waitForActiveSession([&](const session::LoggingSession& s) {
        return s.getTiming().getTrendInterval() == 1 && s.getDurationOption() == session::DURATION_OPTION_NO_END;
    }));

    // Done, then Start Logging (a touch): the logger view follows it.
    ASSERT_TRUE(QTest::qWaitFor([] { return focused().startsWith(QLatin1String("button")); }, 5000));
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F4));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return setup->currentPageIndex() == LoggerSetupScreen::PAGE_SESSION_INFO; }, 10000));
    QTest::mouseClick(nivra_test::screenChild<LoggerSetupScreen, QPushButton>("buttonStartStopLogging"),
                      Qt::LeftButton);
    ASSERT_TRUE(showsSession(name));
    LoggerViewScreen* view = LoggerViewScreen::getInstance();

    // A minute of records.
    ASSERT_TRUE(nivra_test::waitForActiveSession(
        [&](const session::LoggingSession& s) {
            return s.getName() == name && s.getState() == session::SESSION_STATE_ACTIVE &&
                   s.getDurationOption() == session::DURATION_OPTION_NO_END && s.getTrendRecordCount() >= 60;
        },
        120000));
    int columns = 0;
    EXPECT_TRUE(drawsAcrossTheWidth(columns)) << columns << " columns of the running session's curve";
    nivra_test::WidgetGrab(window->composeScreenImage()).save(QStringLiteral("noend-session-running"));

    // Stop Logging, confirmed.
    answerMessageBoxes(SharedInfoView::ANSWERED);
    QTest::mouseClick(view->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(nivra_test::waitForActiveSession([&](const session::LoggingSession& s) {
        return s.getName() == name && s.getState() == session::SESSION_STATE_DONE;
    }));
    EXPECT_EQ(QList<int>{nivra_ui::InfoMessageIds::MESSAGE_STOPPING_ACTIVE_SESSION}, asked);

    // The memory key, Logging Sessions, the session, Enter.
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F8));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window->getMode() == FrontPanelManager::MODE_MEMORY && MemoryScreen::getInstance() &&
                   MemoryScreen::getInstance()->isVisible();
        },
        10000));
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F1));
    auto* list = nivra_test::screenChild<MemoryScreen, QListWidget>("listSessions");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && list->count() > 0 && list->hasFocus(); }, 10000));
    for (int i = 0; i < list->count() && (!list->currentItem() || list->currentItem()->text() != name); ++i)
        ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Down));
    ASSERT_TRUE(list->currentItem() && list->currentItem()->text() == name);
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Return));
    ASSERT_TRUE(showsSession(name));
    EXPECT_TRUE(drawsAcrossTheWidth(columns)) << columns << " columns of the stored session's curve";
    nivra_test::WidgetGrab(window->composeScreenImage()).save(QStringLiteral("noend-session-stored"));

    // Its overview, recomputed over what it recorded, is stored with it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            session::FileDataStorage storage;
            storage_test::SessionSetup scratch;
            session::META_TREND_OVERVIEW overview;
            return storage.reopen(name, scratch.config, scratch.dsp, scratch.probes, scratch.instrument) &&
                   storage.read(overview) && overview.buffer.count == session::TREND_OVERVIEW_POINT_COUNT;
        },
        20000));
}

} // namespace
