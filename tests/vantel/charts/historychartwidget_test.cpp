/*
 * Drives the history chart widget as a user would see it: a test stores and loads a session of
 * generated records, hands the widget its chart settings and reads the resulting axis, labels and
 * statistics back from the child widgets. The records reach the chart through the shared
 * SessionHistoryBuffer, which fills in the background, so loading has to come before the checks,
 * and one test catches it half filled. Settings stay owned by the test; the widget receives raw
 * pointers.
 */
#include "charts/historychartwidget.h"

#include "chart/chartsettings.h"
#include "charts/historyplotwidget.h"
#include "charts/xaxiswidget.h"
#include "charts/yaxiswidget.h"
#include "formatting/datetimeformatting.h"
#include "model/measured.h"
#include "widgets/simplereadingwidget.h"

#include "storedsession.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTranslator>

#include <memory>

namespace {

using charts_test::StoredSessionFixture;

// Phase A active power ramps from 1000 W to 4990 W over 400 records, each
// record's band 100 W either side; phase A voltage from 200 V to 239.9 V.
// The history's extremes are those of the averages.
kova::KOVA_TREND_ENERGY rampRecord(int k)
{
    // Starts from a complete generic record, so that only the two ramped quantities differ. The
    // initialisers are in the order minimum, maximum, average, and k = 0 gives 900, 1100 and 1000.
    kova::KOVA_TREND_ENERGY r = storage_test::trendRecord(k);
    const float power = 1000.0f + 10.0f * k;
    r.power[0][0] = kova::KOVA_MIN_MAX_AVG{power - 100.0f, power + 100.0f, power};
    const float voltage = 200.0f + 0.1f * k;
    r.voltage[0] = kova::KOVA_MIN_MAX_AVG{voltage - 1.0f, voltage + 1.0f, voltage};
    return r;
}

std::unique_ptr<chart::ChartSettings> makeSettings(int chart, const model::MeasurementType& type,
                                                   std::initializer_list<model::READING> readings)
{
    // The first 1 is the mode in which a chart can have minimum and maximum pointers; in another
    // mode the statistics columns would have nothing to show. The settings take the address of the
    // type, so pass one that outlives them, such as a constant of Measured.
    std::unique_ptr<chart::ChartSettings> settings(new chart::ChartSettings(chart, &type, 1, 1, 5, 10));
    for (model::READING reading : readings) {
        chart::ChartChannel curve;
        curve.reading = reading;
        curve.name = model::readingName(reading);
        curve.colour = QColor(Qt::red);
        curve.nominal = type.getNominalValue();
        settings->setChannel(reading, curve);
    }
    return settings;
}

class HistoryChartTest : public StoredSessionFixture
{
protected:
    // Finds a child by its object name and type. findChild returns null when either does not
    // match, so renaming a widget breaks the tests that use its name.
    template <class W> W* part(const char* name) { return chart.findChild<W*>(QLatin1String(name)); }
    QString valueText(const char* display)
    {
        return part<QWidget>(display)->findChild<QLabel*>(QStringLiteral("labelValue"))->text();
    }
    QString unitText(const char* display)
    {
        return part<QWidget>(display)->findChild<QLabel*>(QStringLiteral("labelUnit"))->text();
    }

    // Has the same name as the namespace chart. A name in front of :: is looked up among
    // namespaces and types only, so chart::ChartSettings still works inside the tests.
    nivra_ui::HistoryChartWidget chart;
};

TEST_F(HistoryChartTest, ScaleAndStatisticsShowTheSessionsExtremesWithPrefixes)
{
    ASSERT_TRUE(storeAndLoad(QStringLiteral("ES.001"), 400, 60, rampRecord));
    auto power = makeSettings(6, model::Measured::ACTIVE_POWER, {model::READING_kW_A});
    chart.setChartSettings(power.get(), nullptr, false);
    chart.show();

    const nivra_ui::ChartRange& range = chart.topRange();
    ASSERT_TRUE(range.valid);
    EXPECT_LE(range.minimum, 1000.0f);
    EXPECT_GE(range.maximum, 4990.0f);
    // The range has to hold the data without squeezing them: they span 3990 W, and anything from
    // about twice that is rejected.
    EXPECT_LT(range.maximum - range.minimum, 8000.0f);
    auto* axis = part<nivra_ui::YAxisWidget>("m_topYAxis");
    EXPECT_EQ(QStringLiteral("kW"), axis->unitText());
    EXPECT_EQ(5, axis->labels().size());

    // Row A of both columns, in kW.
    EXPECT_FALSE(part<QWidget>("m_widgetReadingMaxA")->isHidden());
    EXPECT_FALSE(part<QWidget>("m_widgetReadingMinA")->isHidden());
    // The highest average is 1000 + 10 × 399 = 4990 W, shown as 4.990 kW. Had the band's upper
    // edge been used, it would read 5.090.
    EXPECT_TRUE(valueText("m_widgetReadingMaxA").contains(QStringLiteral("4.990")))
        << valueText("m_widgetReadingMaxA").toStdString();
    EXPECT_TRUE(valueText("m_widgetReadingMinA").contains(QStringLiteral("1.000")))
        << valueText("m_widgetReadingMinA").toStdString();
    EXPECT_EQ(QStringLiteral("kW"), unitText("m_widgetReadingMaxA"));
    EXPECT_EQ(QStringLiteral("READING_kW_A"), part<QLabel>("m_labelTitleMaxA")->text());
    // Only phase A has a curve, so the row of phase B stays hidden.
    EXPECT_TRUE(part<QWidget>("m_widgetReadingMaxB")->isHidden());
}

TEST_F(HistoryChartTest, WhileTheHistoryFillsTheScalesStay)
{
    ASSERT_TRUE(storeAndLoad(QStringLiteral("ES.001"), 100, 60, rampRecord));
    auto power = makeSettings(6, model::Measured::ACTIVE_POWER, {model::READING_kW_A});
    chart.setChartSettings(power.get(), nullptr, false);
    chart.show();
    const nivra_ui::ChartRange before = chart.topRange();
    // The first session peaks at 1990 W and the second at 109900 W. A scale below 5000 here makes
    // sure that a premature rescale would be noticed.
    ASSERT_LT(before.maximum, 5000.0f);

    // Ten times the power, computed with a long pause after the first batch.
    ASSERT_TRUE(store(QStringLiteral("ES.002"), 1000, 60, [](int k) {
        kova::KOVA_TREND_ENERGY r = rampRecord(k);
        // Scaling the average is enough, because the extremes are taken from the averages.
        r.power[0][0].avg *= 10.0f;
        return r;
    }));
    model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance();
    // Set before loading, so that the task lingers after its first batch and leaves time to
    // examine a half-filled history.
    model::SessionHistoryBuffer::setPartialUpdatePause(5000);
    int partial = 0;
    // Serves as the connection's context: its destruction disconnects the lambda. It is declared
    // after the counter and therefore destroyed first, so the lambda cannot touch a counter that
    // is gone.
    QObject receiver;
    QObject::connect(history, &model::SessionHistoryBuffer::updatedPartially, &receiver, [&] { ++partial; });
    ASSERT_TRUE(load(QStringLiteral("ES.002")));
    ASSERT_TRUE(nivra_test::waitFor([&] { return partial > 0; }, 20000));
    ASSERT_TRUE(history->isFilling());
    chart.updateChart();
    // Sampled straight after the update. If the task had finished by then, the chart might rightly
    // have rescaled, and the last assertion of this block tells such a timing miss from a real
    // failure.
    const bool fillingThroughout = history->isFilling();
    EXPECT_EQ(before.minimum, chart.topRange().minimum);
    EXPECT_EQ(before.maximum, chart.topRange().maximum);
    ASSERT_TRUE(fillingThroughout) << "the history was complete before the check ended";

    // Once the task has ended, the same call to updateChart does adapt the scale, which must then
    // reach 10 × 10990 = 109900 W.
    ASSERT_TRUE(nivra_test::waitFor([&] { return !history->isTaskRunning(); }, 20000));
    chart.updateChart();
    EXPECT_GE(chart.topRange().maximum, 10.0f * (1000.0f + 10.0f * 999));
}

TEST_F(HistoryChartTest, CurrentChartsShowOnlyTheMaximumAndNeutralGetsNoEntry)
{
    ASSERT_TRUE(storeAndLoad(QStringLiteral("ES.002"), 50, 60, rampRecord));
    auto current = makeSettings(3, model::Measured::CURRENT, {model::READING_I_A, model::READING_I_N});
    chart.setChartSettings(current.get(), nullptr, false);

    // isHidden reports an explicit hide and works on a chart that has not been shown, which is why
    // no show() is needed up to here.
    EXPECT_FALSE(part<QLabel>("m_labelTitleMax")->isHidden());
    EXPECT_TRUE(part<QLabel>("m_labelTitleMin")->isHidden());
    EXPECT_FALSE(part<QWidget>("m_widgetReadingMaxA")->isHidden());
    EXPECT_TRUE(part<QWidget>("m_widgetReadingMinA")->isHidden());
    for (const char* name : {"m_widgetReadingMaxTotal", "m_widgetReadingMinTotal", "m_labelTitleMaxTotal",
                             "m_widgetReadingMaxB", "m_widgetReadingMaxC"})
        EXPECT_TRUE(part<QWidget>(name)->isHidden()) << name;

    // A bottom chart without curves is no bottom chart.
    chart::ChartSettings empty(2, &model::Measured::VOLTAGE_P_N, 1, 1, 5, 10);
    chart.setChartSettings(current.get(), &empty, false);
    // isVisible is false for any child of a window that is not shown, so without this call the
    // next check would pass whatever the chart did.
    chart.show();
    EXPECT_FALSE(part<QFrame>("m_frameBottomChart")->isVisible());
    EXPECT_EQ(5, part<nivra_ui::YAxisWidget>("m_topYAxis")->labels().size());
}

TEST_F(HistoryChartTest, OnlyTimesAfterTheDefaultTimeAreLabelled)
{
    auto* axis = part<nivra_ui::XAxisWidget>("m_xAxis");
    const QDateTime first(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    const QDateTime last(QDate(2024, 5, 2), QTime(10, 0), Qt::UTC);
    // The default time, which stands for a time that was not set. Such a time gets no label, and
    // neither does an invalid QDateTime.
    const QDateTime unset(QDate(2012, 1, 1), QTime(0, 0), Qt::UTC);

    // The label map is keyed by position: the last time sits at 0 and the first at 330, so the
    // newest end has the lower position. An unusable time drops its own label and leaves the
    // other.
    chart.setTimeAxisLabels(first, last);
    EXPECT_EQ(
        (QMap<int, QString>{{0, formatting::formatDateTimeShort(last)}, {330, formatting::formatDateTimeShort(first)}}),
        axis->labels());
    chart.setTimeAxisLabels(first, unset);
    EXPECT_EQ(QList<int>{330}, axis->labels().keys());
    chart.setTimeAxisLabels(unset, QDateTime());
    EXPECT_TRUE(axis->labels().isEmpty());
}

// Translates the two headings only.
class HeadingTranslator : public QTranslator
{
public:
    // A translator without a loaded file counts as empty, and installTranslator may turn an empty
    // one away without announcing a language change.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // A null string means that this translator has no answer, so Qt goes on to the next one
        // and finally to the source text. Texts of the matching context come back in angle
        // brackets, which makes a retranslated label easy to recognise.
        if (QLatin1String(context) != QLatin1String("HistoryChartWidget"))
            return QString();
        return QStringLiteral("<%1>").arg(QLatin1String(source));
    }
};

TEST_F(HistoryChartTest, ALanguageChangeRetranslatesTheHeadingsButNotTheCurveNames)
{
    auto voltage = makeSettings(2, model::Measured::VOLTAGE_P_N, {model::READING_V_AN});
    chart.setChartSettings(voltage.get(), nullptr, false);
    HeadingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // The application passes the language change on to its top-level widgets as posted events, so
    // the labels keep their old text until the events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(QStringLiteral("<Maximum>"), part<QLabel>("m_labelTitleMax")->text());
    EXPECT_EQ(QStringLiteral("<Minimum>"), part<QLabel>("m_labelTitleMin")->text());
    // Curve names come from the settings and not from the widget's own texts, so they have no
    // brackets.
    EXPECT_EQ(QStringLiteral("READING_V_AN"), part<QLabel>("m_labelTitleMaxA")->text());
    // Taken out before the local object ends, so that later tests see untranslated texts.
    QCoreApplication::removeTranslator(&translator);
}

// Relies on the fixture starting with an empty history, since nothing is stored or loaded here.
TEST_F(HistoryChartTest, WithoutExtremesTheStatisticsShowNoValueAndNoSymbol)
{
    // Nothing loaded: the history holds no extremes.
    auto pf = makeSettings(18, model::Measured::POWER_FACTOR_FR, {model::READING_PF_FR_A});
    chart.setChartSettings(pf.get(), nullptr, false);
    chart.updateChart();
    auto* display = part<QWidget>("m_widgetReadingMaxA");
    // A missing extreme must not look like a measured zero, so no digit 0 may appear in the text.
    EXPECT_FALSE(display->findChild<QLabel*>(QStringLiteral("labelValue"))->text().contains(QLatin1Char('0')));
    EXPECT_TRUE(display->findChild<QLabel*>(QStringLiteral("labelValueSymbol"))->isHidden());
    // The range falls back to the power factor's own.
    float minimum = 0.0f, maximum = 0.0f;
    bool valid = false;
    // The limits start at 0 so that -1 and 1 can only have been written by the call. They equal
    // the fixed range that computeYRange gives power factor charts.
    chart.findMinMax(pf.get(), minimum, maximum, valid);
    EXPECT_EQ(-1.0f, minimum);
    EXPECT_EQ(1.0f, maximum);
}

} // namespace
