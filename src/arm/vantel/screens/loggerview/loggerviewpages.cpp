/*
 * Fills the stack with one holder per page and puts the real page into its holder when it is first
 * asked for. build has to come first, since it creates the placeholder children that the accessors
 * and ensure hand to pageOnFirstUse. A view then takes two steps: setUp tells its page which
 * quantity to show, and fill passes the readings. Both steps choose the page by the row's fill
 * kind, so the two switches have to cover the same kinds.
 */
#include "screens/loggerview/loggerviewpages.h"

#include "charts/historychartwidget.h"
#include "page-widgets/sessioninfopage.h"
#include "screens/loggerview/loggerviewreadings.h"
#include "screens/loggerview/loggerviewsummary.h"
#include "screens/loggerview/sessiondemandpage.h"
#include "screens/loggerview/sessiongridpage.h"
#include "screens/loggerview/sessionmeasconfigpage.h"
#include "screens/loggerview/sessionpiechartpage.h"
#include "screens/loggerview/sessiontop3gridpage.h"
#include "session/loggingsession.h"
#include "widgets/formwidgets.h"
#include "widgets/pageonfirstuse.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

using T = LoggerViewTable;

} // namespace

// The slots start null and the summary's stays null after build, so made() answers null for it
// too.
LoggerViewPages::LoggerViewPages(ViewHost& host) : m_host(host), m_children{} { }

void LoggerViewPages::build(QStackedWidget* stack, LoggerViewSummary& summary)
{
    // Holders are added in page order to make the stack's index equal the page number, which the
    // screen relies on when it switches pages and reads the current one. Every page below
    // PAGE_COUNT needs a row in the table, since the row is dereferenced without a check.
    for (int page = 0; page < T::PAGE_COUNT; ++page) {
        const T::Page& row = *T::page(page);
        QWidget* holder = namedWidget(stack, QString::fromLatin1(row.holder));
        if (row.kind == T::KIND_SUMMARY) {
            summary.build(holder);
        } else {
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            QWidget* child = namedWidget(holder, QString::fromLatin1(row.child));
            column->addWidget(child);
            // The plain placeholder fails made()'s qobject_cast to a page class, which is how a
            // page not yet made reads as null.
            m_children[page] = child;
        }
        stack->addWidget(holder);
    }
}

SessionInfoPage* LoggerViewPages::sessionInfoPage()
{
    return pageOnFirstUse<SessionInfoPage>(m_children[T::PAGE_DETAILS], m_host);
}

SessionMeasConfigPage* LoggerViewPages::measConfigPage()
{
    return pageOnFirstUse<SessionMeasConfigPage>(m_children[T::PAGE_MEAS_CONFIG]);
}

SessionGridPage* LoggerViewPages::meterGridPage()
{
    return pageOnFirstUse<SessionGridPage>(m_children[T::PAGE_METER_GRID]);
}

HistoryChartWidget* LoggerViewPages::meterGraphChart()
{
    return pageOnFirstUse<HistoryChartWidget>(m_children[T::PAGE_METER_GRAPH]);
}

SessionTop3GridPage* LoggerViewPages::powerTop3GridPage()
{
    return pageOnFirstUse<SessionTop3GridPage>(m_children[T::PAGE_POWER_TOP3_GRID]);
}

SessionGridPage* LoggerViewPages::powerFactorGridPage()
{
    return pageOnFirstUse<SessionGridPage>(m_children[T::PAGE_POWER_FACTOR_GRID]);
}

HistoryChartWidget* LoggerViewPages::powerGraphChart()
{
    return pageOnFirstUse<HistoryChartWidget>(m_children[T::PAGE_POWER_GRAPH]);
}

SessionPieChartPage* LoggerViewPages::energyPieChartPage()
{
    return pageOnFirstUse<SessionPieChartPage>(m_children[T::PAGE_ENERGY_PIE_CHART]);
}

SessionDemandPage* LoggerViewPages::energyDemandPage()
{
    return pageOnFirstUse<SessionDemandPage>(m_children[T::PAGE_ENERGY_DEMAND]);
}

// Makes a page by its kind instead of its name, so a page added to the table with a known kind
// needs no case here. The summary has nothing to make, as build laid it out.
void LoggerViewPages::ensure(int page)
{
    const T::Page* row = T::page(page);
    if (!row)
        return;
    // Indexing is allowed only after the row was found, because that check keeps numbers off the
    // table away from the array. The slot is a reference, so a page made through it can take the
    // placeholder's place.
    QWidget*& slot = m_children[page];
    switch (row->kind) {
    case T::KIND_SUMMARY:
        break;
    case T::KIND_INFO:
        pageOnFirstUse<SessionInfoPage>(slot, m_host);
        break;
    case T::KIND_MEAS_CONFIG:
        pageOnFirstUse<SessionMeasConfigPage>(slot);
        break;
    case T::KIND_GRID:
        pageOnFirstUse<SessionGridPage>(slot);
        break;
    case T::KIND_CHART:
        pageOnFirstUse<HistoryChartWidget>(slot);
        break;
    case T::KIND_TOP3:
        pageOnFirstUse<SessionTop3GridPage>(slot);
        break;
    case T::KIND_PIE:
        pageOnFirstUse<SessionPieChartPage>(slot);
        break;
    case T::KIND_DEMAND:
        pageOnFirstUse<SessionDemandPage>(slot);
        break;
    }
}

// The meter and the power factors each have a grid of their own, so the row's page decides which
// one is meant.
SessionGridPage* LoggerViewPages::gridOf(const LoggerViewTable::Row& row)
{
    return pageOnFirstUse<SessionGridPage>(m_children[row.page]);
}

void LoggerViewPages::setUp(const LoggerViewTable::Row* row, const session::LoggingSession& active)
{
    // Without a row for the view, the page is set up as for the voltages in a topology that is not
    // delta; the table has to hold that row, as it is used unchecked.
    if (!row)
        row = T::find(T::VIEW_V, false);
    // Both grid kinds are set up alike; they differ only in which update fill calls.
    switch (row->fill) {
    case T::FILL_MAX_MIN_AVG:
    case T::FILL_MAX_AVG:
        if (SessionGridPage* page = gridOf(*row))
            page->setMeasurementType(row->measurement, active);
        break;
    case T::FILL_TOP3:
        if (SessionTop3GridPage* page = powerTop3GridPage())
            page->setMeasurementType(row->measurement, active);
        break;
    case T::FILL_PIE:
        if (SessionPieChartPage* page = energyPieChartPage())
            page->setMeasurementType(row->measurement, active);
        break;
    case T::FILL_DEMAND:
        if (SessionDemandPage* page = energyDemandPage())
            page->setSession(active);
        break;
    }
}

void LoggerViewPages::fill(const LoggerViewTable::Row& row, LoggerViewReadings& readings,
                           const session::LoggingSession& active)
{
    QList<model::READING> list;
    for (int index = 0; index < row.readingCount; ++index)
        list << row.readings[index];
    const model::READING first = row.readings[0];
    // The top-3 and pie rows name only their first reading, and the other three are counted up
    // from it: a first value of 40 would give 40, 41, 42 and 43. The four enumerators therefore
    // have to stay consecutive and in the order the pages expect.
    const auto next = [first](int phase) { return model::READING(first + phase); };
    model::SessionTrendReadings& trend = readings.trend();
    switch (row.fill) {
    case T::FILL_MAX_MIN_AVG:
        if (SessionGridPage* page = gridOf(row))
            page->updateMaxMinAvgValues(list, trend, active);
        break;
    case T::FILL_MAX_AVG:
        if (SessionGridPage* page = gridOf(row))
            page->updateMaxAvgValues(list, trend, active);
        break;
    case T::FILL_TOP3:
        if (SessionTop3GridPage* page = powerTop3GridPage())
            page->updateValues(first, next(1), next(2), next(3), trend, active);
        break;
    case T::FILL_PIE:
        if (SessionPieChartPage* page = energyPieChartPage())
            page->updateValues(first, next(1), next(2), next(3), trend, active);
        break;
    case T::FILL_DEMAND:
        // The demand page is fed from the demand readings instead of the trend, so the row's own
        // readings play no part.
        if (SessionDemandPage* page = energyDemandPage())
            page->updateValues(readings.demand(), active);
        break;
    }
}

} // namespace nivra_ui
