#pragma once

#include "model/fundamentalpowerreadings.h"
#include "model/measurementenums.h"
#include "model/powerreadings.h"
#include "page-widgets/shownreading.h"
#include "screens/readingscreenbase.h"
#include "shared/initsingleton.h"

#include <QList>

#include <memory>

namespace nivra_ui {

class PowerDetailPage;
class PowerPieChartPage;
class SimpleReadingWidget;
class PowerScreen;
struct PowerScreenForm;
typedef shared::InitSingletonT<PowerScreen> BASE_InitSingletonT_OF_PowerScreen;

// The power screen: active, apparent and reactive power and the power
// factor of the phases and the total, RMS or of the fundamental, as a 4 x 4
// table, as a detail page or as a live trend, and the accumulated energies
// with their pie. The main window makes it on first use and keeps it.
class PowerScreen : public ReadingScreenBase, public BASE_InitSingletonT_OF_PowerScreen
{
    Q_OBJECT

public:
    static constexpr int CELL_COUNT = 16;
    // The screen's view codes.
    enum POWER_VIEW { VIEW_RMS_TABLE = 11, VIEW_FUNDAMENTAL_TABLE, VIEW_RMS_TREND, VIEW_FUNDAMENTAL_TREND };

    explicit PowerScreen(ViewHost& host);
    ~PowerScreen() override;

    int getRmsTrendChart() const { return m_rmsTrendChart; }
    int getFundamentalTrendChart() const { return m_fundamentalTrendChart; }
    int getRememberedRmsTableView() const { return m_rmsTableView; }
    int getRememberedFundamentalTableView() const { return m_fundamentalTableView; }
    // Type and availability of table cell i (column i / 4, row i % 4).
    model::MEASUREMENT cellType(int cell) const;
    bool isCellAvailable(int cell) const;

public slots:
    void updateLiveData() override;
    void updateLiveTrendData() override;
    void onUpdatedDspConfiguration() override;
    void onUpdatedInstrumentConfiguration() override;
    void showMeterView(int view) override;

protected:
    void showViewPage(int view) override;
    LiveChartWidget* liveChart() override;
    void initializeReadings() override;
    void createCharts(bool force) override;
    void updateTitle() override;
    void updateReadingRanges() override;
    void updateSoftKeys() override;
    void updateSideMenu() override;
    void showCurrentTrendChart() override;
    void rememberTrendChart(chart::CHART chart) override;
    int currentPage() override;
    void updateTablePage() override;
    void changeEvent(QEvent* event) override;

private:
    struct Entry
    {
        SimpleReadingWidget* widget = nullptr;
        QList<QWidget*> followers;
    };

    // Apparent power of channels A, B, C and the total in the current view.
    void measuredApparentPower(bool measured[4]) const;
    void chooseTableView(bool reset);
    void updateTableCells();
    void refreshTableWidgets();
    void checkTrendChart();
    void updateTrendLegend();
    void takeLiveValues();
    PowerDetailPage* detailPage();
    PowerPieChartPage* pieChartPage();

    std::unique_ptr<PowerScreenForm> m_form;
    chart::CHART m_rmsTrendChart;
    chart::CHART m_fundamentalTrendChart;
    int m_rmsTableView;
    int m_fundamentalTableView;
    model::PowerReadings m_power;
    model::FundamentalPowerReadings m_fundamental;
    ShownReading m_cells[CELL_COUNT];
    Entry m_entries[CELL_COUNT];
    bool m_tableReady;
    // The charts belong to this screen: a screen made again (a new
    // application object) builds its own.
    bool m_chartsBuilt = false;
};

} // namespace nivra_ui
