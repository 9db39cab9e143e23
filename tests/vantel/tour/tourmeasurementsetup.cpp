/*
 * Shows the measurement setup pages one by one, each preset from the current DSP configuration so
 * that the matching list row is marked. Most builders take a copy of that configuration, create a
 * page, select the value and pass the page to shownActive(). The topology rows also switch the
 * instrument's region for a moment, and the AUX rows use a stand-alone host with fixed sensors.
 * prepareMeasurementSetup() serves pictures of the whole screen instead: it shows the root page
 * under another study type and has the old one put back from the event loop.
 */
#include "tourmeasurementsetup.h"

#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "screens/measurementsetup/measurementauxhost.h"
#include "screens/measurementsetup/measurementeditauxpage.h"
#include "screens/measurementsetup/measurementsetupauxpage.h"
#include "screens/measurementsetup/measurementsetupconfigdiagram.h"
#include "screens/measurementsetup/measurementsetupcurrentrangepage.h"
#include "screens/measurementsetup/measurementsetupnominalvoltagepage.h"
#include "screens/measurementsetup/measurementsetuppowerpage.h"
#include "screens/measurementsetup/measurementsetupscreen.h"
#include "screens/measurementsetup/measurementsetupstudypage.h"
#include "system/instrumentconfig.h"
#include "vantel/frontpanelmanager.h"
#include "views/guibuffers.h"
#include "views/screenof.h"

#include <QApplication>
#include <QTimer>

namespace nivra_tour {

namespace {

// Returns a copy, so a builder can read several fields that belong together while the shared
// buffer goes on changing.
kova::KOVA_DSP_CONFIG dspConfig()
{
    return model::BufferTable::snapshot<nivra_ui::DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
}

// Shown as the active window, so that the list's current row looks as it
// does on the instrument.
QWidget* shownActive(QWidget* page)
{
    // The page must be visible before it can be activated. QApplication is also told directly,
    // because the window system may activate the page late or not at all, and Qt draws the
    // selection of an inactive window in other colours.
    page->show();
    page->activateWindow();
    QApplication::setActiveWindow(page);
    QApplication::processEvents();
    return page;
}

// The topology page in a region; the instrument's own region comes back
// afterwards.
QWidget* topologyPage(nivra_system::COLOR_SCHEME region)
{
    // A reference to the shared instrument settings, so the change is visible to all readers until
    // it is undone.
    nivra_system::INSTRUMENT_CONFIG& instrument = nivra_ui::InstrumentConfigBuffer::getInstance()->getData();
    const nivra_system::COLOR_SCHEME own = instrument.colorScheme;
    instrument.colorScheme = region;
    // The other region holds while the page is built and its power type selected, and is gone
    // before the page is shown. Anything in the page that depends on the region therefore has to
    // be read in these two calls.
    auto* page = new nivra_ui::MeasurementSetupPowerPage;
    page->selectPowerType(nivra_ui::POWER_TYPE(dspConfig().topology));
    instrument.colorScheme = own;
    return shownActive(page);
}

// The instrument's AUX settings with custom sensor 1 on a current loop and
// AUX 1 wired to it, as the AUX page's host would keep them.
class TourAuxHost : public nivra_ui::MeasurementAuxHost
{
public:
    // Starts from the default settings, so the entries not set below keep valid values.
    TourAuxHost() : m_aux(nivra_system::DEFAULT_INSTRUMENT_CONFIG.aux)
    {
        m_aux.customSensors[0] = {L"Pressure", L"bar", nivra_system::AUX_SENSOR_TYPE_4_20MA, 250.0f, 0.0f, 100.0f};
        // The sensor for the editor picture: showSensor(1) opens this entry, whose type is the one
        // for the input range Other.
        m_aux.customSensors[1] = {L"Flow", L"l/s", nivra_system::AUX_SENSOR_TYPE_OTHER, 50.0f, 2.5f, -1.0f};
        // Array indexes start at zero, so auxType[0] belongs to AUX 1.
        m_aux.auxType[0] = nivra_system::AUX_TYPE(0);
    }
    // Gives out the host's own settings to write to; a change made through this reference stays
    // for as long as the host does.
    nivra_system::AUX_CONFIG& auxConfiguration() override { return m_aux; }
    const nivra_system::AUX_SENSOR& auxSensor(int type) const override
    {
        // Looked up in this host's settings, so custom sensors resolve to the two defined above
        // and not to those of the instrument.
        return *nivra_system::getAuxSensor(&m_aux, type);
    }
    // The setters and notifications do nothing, so a page that reports a change through them
    // leaves the settings as constructed, and the picture comes out the same each time.
    void setAuxSensorType(int, int) override { }
    void updateSoftKeys() override { }
    void setCustomAuxSensorName(int, const QString&) override { }
    void setCustomAuxSensorUnit(int, const QString&) override { }
    void setCustomAuxSensorInputRange(int, int) override { }
    void setCustomAuxSensorResistor(int, float) override { }
    void setCustomAuxSensorLowValue(int, float) override { }
    void setCustomAuxSensorHighValue(int, float) override { }
    // There is no screen around the page here.
    QWidget* auxScreen() override { return nullptr; }
    void showPage(int) override { }

private:
    // A copy held by value: the instrument's real AUX settings are not touched.
    nivra_system::AUX_CONFIG m_aux;
};

} // namespace

// Leaves the window on the setup's root page with studyType in the DSP buffer. The value lasts
// until the event loop next handles timers, so code that needs it must read it before then; a
// processEvents() call is enough to bring the old study back.
void prepareMeasurementSetup(nivra_ui::FrontPanelManager* window, uint16_t studyType)
{
    nivra_ui::screenOf<nivra_ui::MeasurementSetupScreen>(*window)->showRootPage();
    kova::KOVA_DSP_CONFIG& dsp = nivra_ui::DspConfigBuffer::getInstance()->getData();
    // Captured by value in the timer's lambda, which runs after this function has returned and
    // fetches the buffer anew.
    const uint16_t own = dsp.studyType;
    dsp.studyType = studyType;
    // The later rows see the simulator's study again.
    QTimer::singleShot(0, [own] { nivra_ui::DspConfigBuffer::getInstance()->getData().studyType = own; });
}

std::vector<TourEntry> measurementSetupTourEntries()
{
    // Filled step by step rather than as one list, because the topology rows come from a loop.
    std::vector<TourEntry> entries;
    entries.push_back({QStringLiteral("measurement-setup-study"),
                       QStringLiteral("Measurement setup: study type page, the DSP's study marked"), [](TourData&) {
                           auto* page = new nivra_ui::MeasurementSetupStudyPage;
                           page->selectStudyType(kova::STUDY_TYPE(dspConfig().studyType));
                           return shownActive(page);
                       }});
    entries.push_back({QStringLiteral("measurement-setup-current-range"),
                       QStringLiteral("Measurement setup: current range page, the DSP's range marked"), [](TourData&) {
                           auto* page = new nivra_ui::MeasurementSetupCurrentRangePage;
                           // The first element of the range array decides which row is marked.
                           page->selectCurrentRange(nivra_ui::I_RANGE(dspConfig().currentRange[0]));
                           return shownActive(page);
                       }});
    entries.push_back({QStringLiteral("measurement-setup-nominal-voltage"),
                       QStringLiteral("Measurement setup: nominal voltage page for the DSP's topology and voltage"),
                       [](TourData&) {
                           // One copy for both fields, so that topology and voltage come from the
                           // same configuration.
                           const kova::KOVA_DSP_CONFIG dsp = dspConfig();
                           auto* page = new nivra_ui::MeasurementSetupNominalVoltagePage;
                           page->fillNominalVoltageList(nivra_ui::POWER_TYPE(dsp.topology), dsp.nominalVoltage);
                           return shownActive(page);
                       }});
    // One topology row per region. The code becomes the end of the file name, so the codes must
    // differ: "eu" gives measurement-setup-topology-eu.
    const struct
    {
        nivra_system::COLOR_SCHEME region;
        const char* code;
    } regions[] = {{nivra_system::COLOR_SCHEME_USA, "us"},
                   {nivra_system::COLOR_SCHEME_CANADA, "ca"},
                   {nivra_system::COLOR_SCHEME_EUROPE, "eu"},
                   {nivra_system::COLOR_SCHEME_UK_OLD, "uk"},
                   {nivra_system::COLOR_SCHEME_CHINA, "cn"}};
    // Name and caption are made now, the page later; the lambda therefore copies the region
    // instead of referring to the local table.
    for (const auto& region : regions)
        entries.push_back({QStringLiteral("measurement-setup-topology-%1").arg(QLatin1String(region.code)),
                           QStringLiteral("Measurement setup: topology page, the DSP's topology and study, region %1")
                               .arg(nivra_system::regionText(region.region)),
                           [scheme = region.region](TourData&) { return topologyPage(scheme); }});
    entries.push_back({QStringLiteral("measurement-setup-wiring-diagram"),
                       QStringLiteral("Measurement setup: wiring diagram of the DSP's topology and study"),
                       [](TourData&) {
                           // As above, topology and study are taken from one copy, since the
                           // diagram depends on the pair.
                           const kova::KOVA_DSP_CONFIG dsp = dspConfig();
                           auto* page = new nivra_ui::MeasurementSetupConfigDiagram;
                           page->showConfigDiagram(nivra_ui::POWER_TYPE(dsp.topology), kova::STUDY_TYPE(dsp.studyType));
                           return shownActive(page);
                       }});
    entries.push_back({QStringLiteral("measurement-setup-aux"),
                       QStringLiteral("Measurement setup: AUX 1 page, a 4-20 mA sensor chosen"), [](TourData&) {
                           // Static, because the page is given the host by reference and is still
                           // in use after the lambda returns. It is built on the first call and
                           // reused after that.
                           static TourAuxHost host;
                           auto* page = new nivra_ui::MeasurementSetupAuxPage(host);
                           // Input 0 is AUX 1, which the host has wired to a custom sensor.
                           page->showAuxInput(0);
                           return shownActive(page);
                       }});
    entries.push_back(
        {QStringLiteral("measurement-setup-aux-edit-other"),
         QStringLiteral("Measurement setup: editor of a custom sensor with the input range Other"), [](TourData&) {
             // A separate object from the host of the AUX row, so neither picture can affect the
             // other.
             static TourAuxHost host;
             // The front panel instance is dereferenced, so it has to exist before this row is
             // made.
             auto* page = new nivra_ui::MeasurementEditAuxPage(*nivra_ui::FrontPanelManager::getInstance(), host);
             page->showSensor(1);
             return shownActive(page);
         }});
    return entries;
}

} // namespace nivra_tour
