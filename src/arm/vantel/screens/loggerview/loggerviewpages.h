#pragma once

#include "screens/loggerview/loggerviewtable.h"

#include <QWidget>

class QStackedWidget;

namespace session {
class LoggingSession;
}

namespace nivra_ui {

class HistoryChartWidget;
class LoggerViewReadings;
class LoggerViewSummary;
class SessionDemandPage;
class SessionGridPage;
class SessionInfoPage;
class SessionMeasConfigPage;
class SessionPieChartPage;
class SessionTop3GridPage;
class ViewHost;

// The logger view's pages in its stack: the summary first, then the details,
// the configuration and the result pages, each made on first use in the
// place held for it, and set up for and filled with a view of the table.
class LoggerViewPages
{
public:
    explicit LoggerViewPages(ViewHost& host);

    // Puts a holder for every page into `stack`, the summary's laid out.
    void build(QStackedWidget* stack, LoggerViewSummary& summary);

    SessionInfoPage* sessionInfoPage();
    SessionMeasConfigPage* measConfigPage();
    SessionGridPage* meterGridPage();
    HistoryChartWidget* meterGraphChart();
    SessionTop3GridPage* powerTop3GridPage();
    SessionGridPage* powerFactorGridPage();
    HistoryChartWidget* powerGraphChart();
    SessionPieChartPage* energyPieChartPage();
    SessionDemandPage* energyDemandPage();
    // The page made already, null before its first use.
    template <class Page> Page* made(int page) const { return qobject_cast<Page*>(m_children[page]); }
    // Makes `page`, what its row holds.
    void ensure(int page);

    // `row`'s page set up for its quantity, falling back on the voltages'.
    void setUp(const LoggerViewTable::Row* row, const session::LoggingSession& active);
    // `row`'s page filled with its readings.
    void fill(const LoggerViewTable::Row& row, LoggerViewReadings& readings, const session::LoggingSession& active);

private:
    SessionGridPage* gridOf(const LoggerViewTable::Row& row);

    ViewHost& m_host;
    QWidget* m_children[LoggerViewTable::PAGE_COUNT];
};

} // namespace nivra_ui
