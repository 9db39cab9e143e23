#pragma once

#include "model/auxreadings.h"
#include "model/basicreadings.h"
#include "model/measurementenums.h"
#include "model/thdreadings.h"
#include "screens/meter/meterviewtable.h"
#include "screens/readingscreenbase.h"
#include "shared/initsingleton.h"

#include <QList>

#include <memory>

namespace nivra_ui {

class MeterScreen;
struct MeterScreenForm;
typedef shared::InitSingletonT<MeterScreen> BASE_InitSingletonT_OF_MeterScreen;

// The meter screen: live voltages, currents, frequency, THD and the AUX
// inputs as a table of three phase columns or as a live trend. The main
// window makes it on first use and keeps it.
class MeterScreen : public ReadingScreenBase, public BASE_InitSingletonT_OF_MeterScreen
{
    Q_OBJECT

public:
    static constexpr int ROW_COUNT = 11;

    explicit MeterScreen(ViewHost& host);
    ~MeterScreen() override;

    int getLastTableView() const { return m_lastTableView; }
    int getVahzChart() const { return m_vahzChart; }
    int getAuxChart() const { return m_auxChart; }
    int rowWidgetCount(int row) const;

public slots:
    void updateLiveData() override;
    void updateLiveTrendData() override;
    void onUpdatedDspConfiguration() override;
    void onUpdatedInstrumentConfiguration() override;
    void showMeterView(int view) override;
    void switchToMeasurementSetup();
    void switchToConnectionSetup();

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
    // Rows 0 to 6 are the table's value cells, then the column titles,
    // then the cells no view uses.
    static constexpr int TITLE_ROW = MeterViewTable::CELL_COUNT;
    static constexpr int UNUSED_ROW = TITLE_ROW + MeterViewTable::COLUMN_COUNT;
    static_assert(UNUSED_ROW + 1 == ROW_COUNT, "meter screen rows");
    struct Row
    {
        model::MEASUREMENT type = model::MEASUREMENT_NONE;
        model::CHANNEL channel = model::CHANNEL_NONE;
        bool visible = false;
        QList<QWidget*> widgets;
    };

    void retranslateForm();
    model::MeasurementReadingContainer& readings(int source);
    static MeterViewTable::Wiring wiring();

    std::unique_ptr<MeterScreenForm> m_form;
    int m_lastTableView;
    int m_vahzChart;
    int m_auxChart;
    model::BasicReadings m_basic;
    model::ThdReadings m_thd;
    model::AuxReadings m_aux;
    Row m_rows[ROW_COUNT];
    // The charts belong to this screen: a screen made again (a new
    // application object) builds its own.
    bool m_chartsBuilt = false;
};

} // namespace nivra_ui
