/*
 * Makes the logger view's result pages as separate widgets, without the front panel or a screen
 * around them. Each builder reads the tour's stored session, creates a page, computes the trend or
 * demand statistics where the page needs them, sets the measurement or session and then the
 * values, and hands the page to shown(). The statistics live as long as their page, and the caller
 * receives the live widget, not an image.
 */
#include "tourloggerpages.h"

#include "tourdata.h"

#include "model/readings/sessiondemandreadings.h"
#include "model/readings/sessiontrendreadings.h"
#include "screens/loggerview/sessiondemandpage.h"
#include "screens/loggerview/sessiongridpage.h"
#include "screens/loggerview/sessionmeasconfigpage.h"
#include "screens/loggerview/sessionpiechartpage.h"
#include "screens/loggerview/sessiontop3gridpage.h"
#include "session/loggingsession.h"

#include <QCoreApplication>

#include <functional>

namespace nivra_tour {

namespace {

using namespace model;

// The session's statistics as the logger view reads them; they go with the
// page that shows them.
template <class Container, class Meta>
const Container& statistics(QWidget* page, const session::LoggingSession& s, const Meta& meta)
{
    // The caller gets a reference, so the container has to outlive this call. It is freed by the
    // page's destroyed signal, which QObject sends after the destructor of the page class has run,
    // so the page can still read it while being torn down.
    auto* container = new Container;
    QObject::connect(page, &QObject::destroyed, [container] { delete container; });
    // The ranges come from the session's DSP and probe configuration and are set before the values
    // are filled in.
    container->updateRanges(s.getDspConfig(), &s.getProbeConfig());
    container->updateValues(meta);
    return *container;
}

// Shows the page and runs the event loop a fixed ten times, since layout and paint events handled
// in one pass can post more for the next. The fixed count means that a page which keeps posting
// events cannot hold up the tour.
QWidget* shown(QWidget* page)
{
    page->show();
    for (int pass = 0; pass < 10; ++pass)
        QCoreApplication::processEvents();
    return page;
}

// The readings become the columns, in the order of the list. With withMinimum false, as for the
// currents, the page is filled through the call that takes no minimum; voltages, frequency, AUX
// and power factor take the other one.
QWidget* grid(TourData& data, MEASUREMENT type, const QList<READING>& readings, bool withMinimum)
{
    const session::LoggingSession& s = data.storedSession();
    auto* page = new nivra_ui::SessionGridPage;
    // Tied to the page created just above, so the page has to exist before its statistics.
    const auto& trend = statistics<SessionTrendReadings>(page, s, s.getMetaTrendEnergy());
    page->setMeasurementType(type, s);
    if (withMinimum)
        page->updateMaxMinAvgValues(readings, trend, s);
    else
        page->updateMaxAvgValues(readings, trend, s);
    return shown(page);
}

// Takes the first of four readings that follow each other in the READING enumeration. With
// READING_kW_A the page gets that value and the next three, so the order of the enumeration
// matters here: a value inserted between them would put a wrong reading in a column.
QWidget* top3(TourData& data, MEASUREMENT type, READING a, bool reverse)
{
    const session::LoggingSession& s = data.storedSession();
    auto* page = new nivra_ui::SessionTop3GridPage;
    const auto& trend = statistics<SessionTrendReadings>(page, s, s.getMetaTrendEnergy());
    // The direction is turned before the type and values are set, so the page is filled once,
    // already in the wanted direction.
    if (reverse)
        page->toggleDirection();
    page->setMeasurementType(type, s);
    page->updateValues(a, READING(a + 1), READING(a + 2), READING(a + 3), trend, s);
    return shown(page);
}

// Unlike the other pages it uses the session's demand data, not its trend data. The signature
// matches TourEntry::make, so the function goes into the row list without a lambda.
QWidget* demand(TourData& data)
{
    const session::LoggingSession& s = data.storedSession();
    auto* page = new nivra_ui::SessionDemandPage;
    const auto& readings = statistics<SessionDemandReadings>(page, s, s.getMetaDemandEnergy());
    // The page is given the session before the values that belong to it.
    page->setSession(s);
    page->updateValues(readings, s);
    return shown(page);
}

// Relies on the same run of four readings as top3(), here starting at an energy reading such as
// READING_ACTIVE_ENERGY_A. There is no direction to choose, as forward and reverse are shown
// together where the type has them.
QWidget* pie(TourData& data, MEASUREMENT type, READING a)
{
    const session::LoggingSession& s = data.storedSession();
    auto* page = new nivra_ui::SessionPieChartPage;
    const auto& trend = statistics<SessionTrendReadings>(page, s, s.getMetaTrendEnergy());
    page->setMeasurementType(type, s);
    page->updateValues(a, READING(a + 1), READING(a + 2), READING(a + 3), trend, s);
    return shown(page);
}

// Needs no statistics: the page is filled from the session itself.
QWidget* measConfig(TourData& data)
{
    auto* page = new nivra_ui::SessionMeasConfigPage;
    page->setSession(data.storedSession());
    return shown(page);
}

} // namespace

std::vector<TourEntry> loggerPageTourEntries()
{
    // These lists are locals, so the lambdas below capture them by value; a reference would dangle
    // once the rows are returned. QList shares its data, so the copies cost little.
    const QList<READING> voltages = {READING_V_AN, READING_V_BN, READING_V_CN};
    const QList<READING> currents = {READING_I_A, READING_I_B, READING_I_C};
    // Four readings where the voltages and currents have three: the last one is the total.
    const QList<READING> factors = {READING_PF_CMB_A, READING_PF_CMB_B, READING_PF_CMB_C, READING_PF_CMB_Total};
    return {
        {QStringLiteral("session-grid-voltage"),
         QStringLiteral("Session grid page: phase voltages of the recorded session, maximum, minimum, average"),
         [voltages](TourData& data) { return grid(data, VOLTAGE_P_N, voltages, true); }},
        {QStringLiteral("session-grid-current"),
         QStringLiteral("Session grid page: currents of the recorded session, no minimum row"),
         [currents](TourData& data) { return grid(data, CURRENT, currents, false); }},
        {QStringLiteral("session-grid-frequency"), QStringLiteral("Session grid page: frequency, column A only"),
         [](TourData& data) { return grid(data, FREQUENCY, {READING_FREQ}, true); }},
        {QStringLiteral("session-grid-aux"), QStringLiteral("Session grid page: AUX inputs in 170 px columns"),
         [](TourData& data) {
             // Both AUX inputs share one grid, although the measurement type names the first.
             return grid(data, AUX_1, {READING_AUX_1, READING_AUX_2}, true);
         }},
        {QStringLiteral("session-grid-power-factor"),
         QStringLiteral("Session grid page: power factor with the total, trend-interval note"),
         [factors](TourData& data) { return grid(data, POWER_FACTOR_COMBINED, factors, true); }},
        {QStringLiteral("session-top3-active-forward"),
         QStringLiteral("Session top-3 grid page: active power, forward top values"),
         [](TourData& data) { return top3(data, ACTIVE_POWER, READING_kW_A, false); }},
        {QStringLiteral("session-top3-active-reverse"),
         QStringLiteral("Session top-3 grid page: active power after the direction key, reverse top values"),
         [](TourData& data) { return top3(data, ACTIVE_POWER, READING_kW_A, true); }},
        {QStringLiteral("session-top3-apparent"), QStringLiteral("Session top-3 grid page: apparent power, no sign"),
         [](TourData& data) { return top3(data, APPARENT_POWER, READING_kVA_A, false); }},
        {QStringLiteral("session-demand"),
         QStringLiteral("Session demand page: consumed energy, maximum demand, cost in the instrument's currency"),
         demand},
        {QStringLiteral("session-energy-pie-active"),
         QStringLiteral("Session energy pie page: active energy with forward and reverse"),
         [](TourData& data) { return pie(data, ACTIVE_ENERGY, READING_ACTIVE_ENERGY_A); }},
        {QStringLiteral("session-energy-pie-apparent"),
         QStringLiteral("Session energy pie page: apparent energy, no forward and reverse rows"),
         [](TourData& data) { return pie(data, APPARENT_ENERGY, READING_APPARENT_ENERGY_A); }},
        {QStringLiteral("session-measurement-configuration"),
         QStringLiteral("Session measurement configuration page of the recorded session"), measConfig},
    };
}

} // namespace nivra_tour
