#pragma once

#include "chart/chartbuilder.h"
#include "model/measurementenums.h"
#include "views/baseview.h"

#include <QMap>

#include <initializer_list>

class QAbstractButton;
class QLabel;
class QPushButton;
namespace kova {
struct KOVA_DSP_CONFIG;
struct KOVA_METERS_ENERGY;
} // namespace kova

namespace model {
class MeasurementReading;
class MeasurementReadingContainer;
class MeasurementType;
} // namespace model

namespace nivra_ui {

class LiveChartWidget;
class SideSelector;

// The common base of the meter and the power screen. A view code selects
// what a screen shows; the soft keys are mapped to view codes. The side menu
// chooses trend charts and table views by option number, and the base keeps
// the chart settings of the upper and the lower plot of the live chart.
class ReadingScreenBase : public BaseView
{
    Q_OBJECT

public:
    // View codes both screens share.
    enum VIEW_CODE { VIEW_SHOW_MENU = 15, VIEW_RESET = 16, VIEW_NONE = 17 };
    // The menu position at which no item is highlighted.
    static constexpr int MENU_NONE = 42;
    static constexpr int FIRST_TABLE_OPTION = 21;

    explicit ReadingScreenBase(ViewHost& host);
    ~ReadingScreenBase() override;

    void showInitialPage() override;

    int getInitialView() const { return m_initialView; }
    int getCurrentView() const { return m_currentView; }
    int getCurrentTableView() const { return m_currentTableView; }
    int getCurrentTrendChart() const { return m_currentTrendChart; }
    int getTrendChartMenuPosition() const { return m_trendChartMenuPosition; }
    int getTableViewMenuPosition() const { return m_tableViewMenuPosition; }
    SideSelector* getSideSelector() const { return m_sideSelector; }
    LiveChartWidget* getLiveChartWidget() const { return m_liveChart; }
    chart::ChartSettings* topChart(int chart) const { return m_topCharts.value(chart, nullptr); }
    chart::ChartSettings* bottomChart(int chart) const { return m_bottomCharts.value(chart, nullptr); }

    // Group of a table view: the page that shows it (7 above 21).
    static int tableViewGroup(int tableView);
    // Side-menu position of a trend chart (MENU_NONE above 23).
    static int chartMenuPosition(int chart);

    // Display helpers of the screens' tables.
    static void showReading(QLabel* valueLabel, QLabel* unitLabel, const model::MeasurementReadingContainer& container,
                            model::READING reading);
    static void setThdIndicator(QWidget* widget, const model::MeasurementReading& reading);
    void clearThdIndicator(QWidget* widget);
    static void updateAuxUnits();
    static bool isDeltaTopology();
    static bool isSinglePhaseTopology();
    static bool isEnergyStudy();
    // A copy of the buffered DSP configuration (the defaults without one).
    static kova::KOVA_DSP_CONFIG dspConfiguration();

signals:
    void initialScreenSpecified(int view);

public slots:
    virtual void updateLiveData() = 0;
    virtual void updateLiveTrendData() = 0;
    virtual void onUpdatedDspConfiguration() = 0;
    virtual void onUpdatedProbeConfiguration();
    virtual void onUpdatedInstrumentConfiguration() = 0;
    virtual void showMeterView(int view) = 0;
    void handleSideMenuOption(int option);
    void onResetCharts() override;

protected:
    // Carries out a view code: the menu and reset codes act on the view
    // on show, VIEW_NONE does nothing, any other becomes the current view.
    void showView(int view);
    // Shows the page of a current view that showView() has just stored.
    virtual void showViewPage(int view) = 0;
    // The screen's live chart, put in place of its placeholder on first use.
    virtual LiveChartWidget* liveChart() = 0;
    virtual void initializeReadings() = 0;
    virtual void createCharts(bool force) = 0;
    virtual void updateTitle() = 0;
    virtual void updateReadingRanges() = 0;
    virtual void updateSoftKeys() = 0;
    virtual void updateSideMenu() = 0;
    virtual void showCurrentTrendChart() = 0;
    virtual void rememberTrendChart(chart::CHART chart) = 0;
    virtual int currentPage() = 0;
    virtual void updateTablePage() = 0;

    void initialize(int initialView);
    void setLiveChartWidget(LiveChartWidget* chart);
    void showTitle(QLabel* titleLabel, QLabel* midTitleLabel, const QString& title);
    // Makes the charts if need be and puts the live chart in place.
    void prepareTrendView();

    void showTrendChart(chart::CHART chart);
    // Shows a chart unless it is CHART_NONE.
    void showChosenTrendChart(chart::CHART chart);
    void setTrendChart(chart::CHART chart);
    void showTableView(int tableView);
    void setTableView(int tableView);
    void showSideMenu();

    // The charts' curves on the buffered DSP configuration.
    static chart::ChartBuilder liveChartBuilder();
    chart::ChartMap& topCharts() { return m_topCharts; }
    chart::ChartMap& bottomCharts() { return m_bottomCharts; }
    // One chart's settings in the top or bottom plot, made on first use,
    // its curves cleared; and one curve added where the buffered wiring
    // measures its reading (false, and nothing added, where it does not).
    chart::ChartSettings* getTopChart(chart::CHART chart, const model::MeasurementType& type);
    chart::ChartSettings* getBottomChart(chart::CHART chart, const model::MeasurementType& type);
    static bool addChartChannel(chart::ChartSettings* settings, int key, model::READING reading);
    void updateLegendValues(model::MeasurementReadingContainer* readings);
    void refreshChartChannels();
    void relabelThdVoltageChannels();

    using ReadingContainers = std::initializer_list<model::MeasurementReadingContainer*>;
    static void createReadings(ReadingContainers containers);
    static void takeLiveRecord(const kova::KOVA_METERS_ENERGY& record, ReadingContainers containers);
    // The ranges of the buffered DSP and probe configurations (the defaults
    // without them).
    static void updateRanges(ReadingContainers containers);

    void keyPressEvent(QKeyEvent* event) override;

    int m_initialView;
    int m_currentView;

private:
    static bool hasCurves(const chart::ChartSettings* settings);

    int m_currentTableView;
    int m_tableViewMenuPosition;
    int m_currentTrendChart;
    int m_trendChartMenuPosition;
    LiveChartWidget* m_liveChart;
    SideSelector* m_sideSelector;
    chart::ChartMap m_topCharts;
    chart::ChartMap m_bottomCharts;
};

} // namespace nivra_ui
