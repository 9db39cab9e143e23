#include "tourscreens.h"

#include "tourdata.h"

#include "ipc/ipcmsg.h"
#include "kova/kovastructures.h"
#include "model/readings/energyreadings.h"
#include "screens/meter/meterscreen.h"
#include "screens/power/powerscreen.h"
#include "support/temproot.h"
#include "vantel/frontpanelmanager.h"
#include "views/guibuffers.h"
#include "widgets/sideselector.h"

namespace nivra_tour {

namespace {

// The simulator starts without a study; the pictures show an energy study,
// in which every reading of the reading screens is measured. Shows the main
// window and gives back the simulator's configuration.
kova::KOVA_DSP_CONFIG showWindowInEnergyStudy()
{
    nivra_ui::DspConfigBuffer* dsp = nivra_ui::DspConfigBuffer::getInstance();
    const kova::KOVA_DSP_CONFIG simulated = dsp->getData();
    kova::KOVA_DSP_CONFIG energy = simulated;
    energy.studyType = 1;
    dsp->setData(energy);
    nivra_ui::FrontPanelManager* window = nivra_ui::FrontPanelManager::createInstance();
    window->show();
    window->updateStatusBar();
    return simulated;
}

// A reading screen in the view it shows, composed as a screenshot shows it
// after the next live record; then the window goes and the simulator's
// configuration comes back.
QWidget* readingScreenPicture(nivra_ui::ReadingScreenBase* screen, bool trend, bool withMenu,
                              const kova::KOVA_DSP_CONFIG& simulated)
{
    nivra_ui::FrontPanelManager* window = nivra_ui::FrontPanelManager::getInstance();
    TourData::settle();
    // The tables fill on the next live record.
    emit nivra_ui::LiveReadingsBuffer::getInstance()->updated(ipc::IPC_MSG_EVENT_LIVE_DATA);
    if (trend)
        emit nivra_ui::LiveTrendBuffer::getInstance()->updated(ipc::IPC_MSG_EVENT_LIVE_DATA);
    TourData::settle();
    if (withMenu) {
        screen->showMeterView(nivra_ui::ReadingScreenBase::VIEW_SHOW_MENU);
        nivra_ui::SideSelector* menu = screen->getSideSelector();
        nivra_test::waitFor([menu] { return menu->isShown() && menu->pos().x() == 361; }, 5000);
        TourData::settle();
    }
    QWidget* picture = TourData::takePicture(window);
    nivra_ui::DspConfigBuffer::getInstance()->setData(simulated);
    return picture;
}

// The meter screen in one view.
QWidget* meterView(TourData& data, int view, bool withMenu)
{
    // The trend views show a full live trend.
    if (view >= 6)
        data.liveTrend();
    const kova::KOVA_DSP_CONFIG simulated = showWindowInEnergyStudy();
    nivra_ui::FrontPanelManager::getInstance()->doInstrumentModeChange(nivra_ui::FrontPanelManager::MODE_METER);
    nivra_ui::MeterScreen* screen = nivra_ui::MeterScreen::getInstance();
    screen->showMeterView(view);
    return readingScreenPicture(screen, view >= 6, withMenu, simulated);
}

// The power screen in one view and table view (or, in a trend view, with
// a chosen side-menu option).
QWidget* powerView(TourData& data, int view, int tableOption, bool withMenu)
{
    const bool trend = view >= 13;
    if (trend)
        data.liveTrend();
    const kova::KOVA_DSP_CONFIG simulated = showWindowInEnergyStudy();
    nivra_ui::FrontPanelManager* window = nivra_ui::FrontPanelManager::getInstance();
    // Ten minutes of the simulator's live record for the energy page.
    kova::KOVA_METERS_ENERGY live = nivra_ui::LiveReadingsBuffer::getInstance()->getData();
    for (uint32_t second = 0; second < 600; ++second) {
        live.timestamp.seconds += 1;
        window->getLiveEnergyReadings().updateValues(live);
    }
    window->doInstrumentModeChange(nivra_ui::FrontPanelManager::MODE_POWER);
    nivra_ui::PowerScreen* screen = nivra_ui::PowerScreen::getInstance();
    screen->showMeterView(trend ? view - 2 : view);
    if (tableOption >= 0 && !trend)
        screen->handleSideMenuOption(tableOption);
    if (trend) {
        // The screen builds its charts once per process; an earlier picture's
        // screen took them along.
        emit window->resetLiveCharts();
        screen->showMeterView(view);
    }
    if (tableOption >= 0 && trend)
        screen->handleSideMenuOption(tableOption);
    return readingScreenPicture(screen, trend, withMenu, simulated);
}

// The meter screen as the instrument starts on a fresh root: the main
// window's start, on meltra's default configuration, which chooses no study.
QWidget* meterAsStarted(TourData&)
{
    nivra_ui::FrontPanelManager* window = nivra_ui::FrontPanelManager::getInstance();
    window->start();
    nivra_test::waitFor(
        [] { return nivra_ui::MeterScreen::getInstance() && nivra_ui::MeterScreen::getInstance()->isVisible(); },
        10000);
    TourData::settle();
    emit nivra_ui::LiveReadingsBuffer::getInstance()->updated(ipc::IPC_MSG_EVENT_LIVE_DATA);
    TourData::settle();
    return TourData::takePicture(window);
}

} // namespace

std::vector<TourEntry> startTourEntries()
{
    return {{QStringLiteral("start-meter-no-study"),
             QStringLiteral("The meter screen as the instrument starts: no study chosen, nothing measured"),
             meterAsStarted}};
}

std::vector<TourEntry> screenTourEntries()
{
    const struct
    {
        int view;
        bool menu;
        const char* name;
        const char* caption;
    } views[] = {
        {0, false, "meter-view-0", "Meter screen, view 0: phase-to-neutral voltages, currents, frequency"},
        {1, false, "meter-view-1", "Meter screen, view 1: phase-to-phase voltages, currents, frequency"},
        {3, false, "meter-view-3", "Meter screen, view 3: the AUX inputs"},
        {4, false, "meter-view-4", "Meter screen, view 4: voltage THD with the voltages"},
        {5, false, "meter-view-5", "Meter screen, view 5: current THD with the currents"},
        {6, true, "meter-view-6-menu", "Meter screen, view 6: live trend of the voltages, side menu open"},
    };
    std::vector<TourEntry> entries;
    for (const auto& v : views)
        entries.push_back({QString::fromLatin1(v.name), QString::fromLatin1(v.caption),
                           [view = v.view, menu = v.menu](TourData& data) { return meterView(data, view, menu); }});
    const struct
    {
        int view;
        int option;
        bool menu;
        const char* name;
        const char* caption;
    } powerViews[] = {
        {11, -1, false, "power-table-rms", "Power screen: RMS table of kW, kVA, kvar and PF"},
        {12, -1, false, "power-table-fundamental", "Power screen: fundamental table of kW, kVA, kvar and DPF"},
        {11, 21, false, "power-detail-0", "Power screen, detail view 0: active power of every channel"},
        {11, 24, false, "power-detail-3", "Power screen, detail view 3: power factor of every channel"},
        {11, 31, false, "power-detail-10", "Power screen, detail view 10: the quantities of L3"},
        {11, 39, false, "power-energy-kwh", "Power screen, energy page: active energy with its pie"},
        {13, 11, false, "power-trend-kw", "Power screen, live trend of active power: phases above, total below"},
        {13, 15, true, "power-trend-pf-menu", "Power screen, live trend of PF +/-, side menu open"},
    };
    for (const auto& v : powerViews)
        entries.push_back({QString::fromLatin1(v.name), QString::fromLatin1(v.caption),
                           [view = v.view, option = v.option, menu = v.menu](TourData& data) {
                               return powerView(data, view, option, menu);
                           }});
    return entries;
}

} // namespace nivra_tour
