// The session demand page: consumed energy, maximum demand, the cost in the
// instrument's present currency and the demand interval.
#include "screens/loggerview/sessiondemandpage.h"

#include "sessionresultfixture.h"

#include <QCoreApplication>
#include <QEvent>

#include <cmath>
#include <limits>

using namespace model;
using nivra_ui::SessionDemandPage;

namespace {

// The fixture feeds one demand record and one energy price to the page, and sets the instrument's
// currency apart from the session. The page combines both sources: energy and price come from the
// session side, the currency symbol from the shared instrument buffer each time updateValues runs.
class SessionDemandPageTest : public nivra_test::SessionResultPageTest<SessionDemandPage>
{
protected:
    // Energy is in Wh while the price is per kWh. The price has to be in the session before the
    // page receives it, since updateValues computes the cost from it.
    void showEnergy(float wattHours, float price)
    {
        session::META_DEMAND_ENERGY meta = session::DEFAULT_META_DEMAND_ENERGY;
        meta.energy = wattHours;
        meta.maxDemand = session::SAMPLE{4200.0f, {START + 900u, 0u}};
        fill(meta);
        session.setEnergyCost(price);
        page->setSession(session);
        page->updateValues(demand, session);
    }
    static void setCurrency(nivra_system::CURRENCY_SYMBOL currency)
    {
        nivra_system::INSTRUMENT_CONFIG config = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
        config.currency = currency;
        nivra_ui::InstrumentConfigBuffer::getInstance()->setData(config);
    }
};

TEST_F(SessionDemandPageTest, CostOfTheConsumedEnergy)
{
    setCurrency(nivra_system::CURRENCY_DOLLAR);
    const QString dollar = QStringLiteral("$");
    // 12000 Wh is 12 kWh, and 12 * 0.25 gives 3.00. A price of zero still prints a cost of 0.00,
    // whereas an energy that is not a number prints dashes and keeps the currency.
    const struct
    {
        float energy;
        float price;
        QString cost;
    } cases[] = {
        {12000.0f, 0.25f, "3.00 " + dollar},
        {12000.0f, 0.0f, "0.00 " + dollar},
        {std::numeric_limits<float>::quiet_NaN(), 0.25f, QString::fromUtf8("‒.‒‒ ") + dollar},
    };
    for (const auto& c : cases) {
        showEnergy(c.energy, c.price);
        EXPECT_EQ(c.cost, text("labelTotalEnergyCostValue")) << c.energy << " " << c.price;
    }
    // The peak of 4200 set by showEnergy appears scaled by a thousand. Only the first three
    // characters are compared, so further decimals and the unit are left open.
    EXPECT_EQ("4.2", valueText("widgetEnergyMaxValue").trimmed().left(3))
        << valueText("widgetEnergyMaxValue").toStdString();
    EXPECT_EQ("15 min Demand Interval", text("labelDemandIntervalDuration"));
    EXPECT_EQ("Max: 15 min average values", text("labelDemandIntervalAverage"));
    EXPECT_EQ("Elapsed time: 2 hours", text("labelMeasurementDuration"));
}

TEST_F(SessionDemandPageTest, CurrencyIsTheInstrumentsNotTheSessions)
{
    nivra_system::INSTRUMENT_CONFIG recorded = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    recorded.currency = nivra_system::CURRENCY_POUND;
    session.setInstrumentConfig(recorded);
    setCurrency(nivra_system::CURRENCY_EURO);
    // 4000 Wh at 0.5 per kWh is 2.00. The pound in the session's own record must not appear.
    showEnergy(4000.0f, 0.5f);
    EXPECT_EQ("2.00 " + nivra_system::currencyText(nivra_system::CURRENCY_EURO), text("labelTotalEnergyCostValue"));
    // A change of the instrument's currency shows on the next refresh.
    setCurrency(nivra_system::CURRENCY_YEN);
    page->updateValues(demand, session);
    EXPECT_EQ("2.00 " + nivra_system::currencyText(nivra_system::CURRENCY_YEN), text("labelTotalEnergyCostValue"));
}

TEST_F(SessionDemandPageTest, LanguageChangeBringsBackTheFormTitles)
{
    showEnergy(1000.0f, 0.1f);
    // sendEvent delivers the event before it returns, so the labels can be read at once, and the
    // event may live on the stack.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(page.get(), &change);
    EXPECT_EQ("Demand", text("labelMeasurementTitle"));
    EXPECT_EQ("Energy Consumed:", text("labelEnergyConsumedTitle"));
    EXPECT_EQ("Max Demand:", text("labelEnergyMaxTitle"));
    EXPECT_EQ("Total Energy Cost:", text("labelTotalEnergyCostTitle"));
}

} // namespace
