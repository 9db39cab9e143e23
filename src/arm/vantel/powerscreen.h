#pragma once

#include "shared/initsingleton.h"
#include "vantel/readingscreenbase.h"
#include "vantel/viewform.h"

class QLabel;

namespace nivra_ui {

class PowerScreen;
typedef shared::InitSingletonT<PowerScreen> BASE_InitSingletonT_OF_PowerScreen;

// The power screen; made by the main window on first use. Until its tables
// and pages are built it shows its name and the view code.
class PowerScreen : public ReadingScreenBase, public BASE_InitSingletonT_OF_PowerScreen
{
    Q_OBJECT

public:
    PowerScreen();
    ~PowerScreen() override;

public slots:
    void updateLiveData() override { }
    void updateLiveTrendData() override { }
    void onUpdatedDspConfiguration() override { }
    void onUpdatedProbeConfiguration() override { }
    void onUpdatedInstrumentConfiguration() override { }
    void showMeterView(int view) override;

protected:
    void initializeReadings() override { }
    void createCharts(bool) override { }
    void updateTitle() override { }
    void updateReadingRanges() override { }
    void updateSoftKeys() override { }
    void updateSideMenu() override { }
    void showCurrentTrendChart() override { }
    void rememberTrendChart(chart::CHART) override { }
    int currentPage() override { return 0; }
    void updateTablePage() override { }

private:
    ViewForm m_form;
    QLabel* m_text;
};

} // namespace nivra_ui
