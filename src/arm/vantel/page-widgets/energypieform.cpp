/*
 * Builds one page's widget tree in code, sets its texts and hands three phase readings to its pie.
 * setupUi() has to run first, since it assigns every widget pointer the other methods dereference.
 * The widgets belong to the page through Qt's parent chain, so the form only borrows them and must
 * not be used after the page is gone. Afterwards retranslateUi() may run again at any time,
 * rowLabel() and rowWidget() turn a row index into widgets, and showPhaseShares() passes on new
 * values.
 */
#include "page-widgets/energypieform.h"

#include "charts/piechartwidget.h"
#include "model/measured.h"
#include "model/measurementchannel.h"
#include "model/measurementreading.h"
#include "widgets/formwidgets.h"
#include "widgets/simplereadingwidget.h"

#include <QColor>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// The # selectors match the object names given in setupUi(), so a renamed widget silently loses
// its rule. An id selector outranks the plain QLabel rule: labels below frameEnergyTotal and
// frameEnergyValues get 20px, while the forward and reverse titles in frameEnergySummary stay at
// 12px.
const char* const PAGE_STYLE_SHEET =
    "* { font-family: \"Tahoma\"; background-color: white; }\n"
    "QLabel { font-size: 12px; font-weight: normal; }\n"
    "#frameEnergyTotal QLabel, #frameEnergyValues QLabel { font-size: 20px; font-weight: normal; }\n"
    "#frameEnergySummary { min-width: 120px; }\n"
    "#widgetEnergyValueTotal, #widgetEnergyValueA, #widgetEnergyValueB, #widgetEnergyValueC "
    "{ min-width: 110px; max-width: 110px; }\n"
    "#widgetPieChart { min-width: 120px; max-width: 120px; min-height: 120px; max-height: 120px; }\n"
    "#labelEnergyTitleA, #labelEnergyTitleB, #labelEnergyTitleC, #labelEnergyTitleTotal { margin-bottom: -3px; }\n";

QLabel* titleLabel(const char* name, QWidget* parent)
{
    QLabel* label = namedLabel(parent, QLatin1String(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return label;
}

SimpleReadingWidget* readingWidget(const char* name, QWidget* parent)
{
    auto* widget = new SimpleReadingWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    // The phase values are only 110 px wide; the widget's default layout
    // margins would leave too little room for a value and its unit.
    widget->dropLayoutMargins();
    return widget;
}

// The layout that receives the item through addItem() owns and deletes it, so each call must
// return a new one. Expanding lets the width take up slack or shrink to nothing, while Minimum
// keeps the height at 20 px or more.
QSpacerItem* horizontalSpacer()
{
    return new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QSpacerItem* verticalSpacer()
{
    return new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

} // namespace

// The page must not have a layout yet, because Qt refuses to install a second one. Calling this
// twice on the same page would also create all the widgets again.
void EnergyPieForm::setupUi(QWidget* page, const QString& pageName, const char* context)
{
    // Only the pointer is kept, so the text must live as long as the form; a string literal does.
    m_context = context;
    // A page that was named before keeps its name, and pageName is then ignored.
    if (page->objectName().isEmpty())
        page->setObjectName(pageName);
    page->resize(480, 213);
    page->setWindowTitle(QStringLiteral("Form"));
    // Set on the page, the sheet also applies to the children created below, so their order of
    // creation does not matter.
    page->setStyleSheet(QString::fromLatin1(PAGE_STYLE_SHEET));

    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(5);
    verticalLayout->setContentsMargins(6, 2, 6, 2);

    frameTopLine = namedFrame(page, QStringLiteral("frameTopLine"));
    auto* horizontalLayout_20 = new QHBoxLayout(frameTopLine);
    horizontalLayout_20->setObjectName(QStringLiteral("horizontalLayout_20"));
    horizontalLayout_20->setContentsMargins(0, 0, 0, 0);
    labelMeasurementTitle = titleLabel("labelMeasurementTitle", frameTopLine);
    labelMeasurementDuration = titleLabel("labelMeasurementDuration", frameTopLine);
    // Untranslated initial text. retranslateUi() does not touch this label, so a change of
    // language leaves the duration shown at that moment in place.
    labelMeasurementDuration->setText(QStringLiteral("Elapsed Time = 10 days, 15 hours"));
    horizontalLayout_20->addWidget(labelMeasurementTitle);
    horizontalLayout_20->addItem(horizontalSpacer());
    horizontalLayout_20->addWidget(labelMeasurementDuration);
    verticalLayout->addWidget(frameTopLine);

    frameEnergyTotal = namedFrame(page, QStringLiteral("frameEnergyTotal"));
    horizontalLayout_21 = new QHBoxLayout(frameEnergyTotal);
    horizontalLayout_21->setObjectName(QStringLiteral("horizontalLayout_21"));
    horizontalLayout_21->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_21->setSpacing(5);
    labelEnergyTitleTotal = titleLabel("labelEnergyTitleTotal", frameEnergyTotal);
    widgetEnergyValueTotal = readingWidget("widgetEnergyValueTotal", frameEnergyTotal);
    horizontalLayout_21->addWidget(labelEnergyTitleTotal);
    horizontalLayout_21->addWidget(widgetEnergyValueTotal);
    // The spacer comes last, so the title and its value stay together at the left edge.
    horizontalLayout_21->addItem(horizontalSpacer());
    verticalLayout->addWidget(frameEnergyTotal);

    frameEnergyPieChartAndSummary = namedFrame(page, QStringLiteral("frameEnergyPieChartAndSummary"));
    horizontalLayout = new QHBoxLayout(frameEnergyPieChartAndSummary);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->setSpacing(10);

    frameEnergySummary = namedFrame(frameEnergyPieChartAndSummary, QStringLiteral("frameEnergySummary"));
    verticalLayout_9 = new QVBoxLayout(frameEnergySummary);
    verticalLayout_9->setObjectName(QStringLiteral("verticalLayout_9"));
    verticalLayout_9->setContentsMargins(0, 0, 0, 0);
    verticalLayout_9->setSpacing(0);
    labelForwardEnergy = titleLabel("labelForwardEnergy", frameEnergySummary);
    widgetForwardEnergy = readingWidget("widgetForwardEnergy", frameEnergySummary);
    labelReverseEnergy = titleLabel("labelReverseEnergy", frameEnergySummary);
    widgetReverseEnergy = readingWidget("widgetReverseEnergy", frameEnergySummary);
    // Together with the spacer at the end of this column, this one centres the four widgets
    // vertically between them.
    verticalLayout_9->addItem(verticalSpacer());
    verticalLayout_9->addWidget(labelForwardEnergy);
    verticalLayout_9->addWidget(widgetForwardEnergy);
    verticalLayout_9->addWidget(labelReverseEnergy);
    verticalLayout_9->addWidget(widgetReverseEnergy);
    verticalLayout_9->addItem(verticalSpacer());

    frameEnergyValues = namedFrame(frameEnergyPieChartAndSummary, QStringLiteral("frameEnergyValues"));
    auto* verticalLayout_2 = new QVBoxLayout(frameEnergyValues);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    verticalLayout_2->setSpacing(10);
    // The four arrays run in parallel, with one index per phase. Index 1, for example, builds
    // frameEnergyValueB with labelEnergyTitleB and widgetEnergyValueB.
    const char* const frames[] = {"frameEnergyValueA", "frameEnergyValueB", "frameEnergyValueC"};
    const char* const layouts[] = {"horizontalLayout_23", "horizontalLayout_24", "horizontalLayout_25"};
    const char* const titles[] = {"labelEnergyTitleA", "labelEnergyTitleB", "labelEnergyTitleC"};
    const char* const values[] = {"widgetEnergyValueA", "widgetEnergyValueB", "widgetEnergyValueC"};
    for (int phase = 0; phase < 3; ++phase) {
        frameEnergyValue[phase] = namedFrame(frameEnergyValues, QString::fromLatin1(frames[phase]));
        auto* line = new QHBoxLayout(frameEnergyValue[phase]);
        line->setObjectName(QString::fromLatin1(layouts[phase]));
        line->setSpacing(1);
        line->setContentsMargins(0, 0, 0, 0);
        labelEnergyTitle[phase] = titleLabel(titles[phase], frameEnergyValue[phase]);
        // Phases are counted from 0 but labelled from 1, so index 0 reads L1 and index 2 reads L3.
        // The text is the same in every language and is therefore set only here.
        labelEnergyTitle[phase]->setText(QStringLiteral("L%1").arg(phase + 1));
        widgetEnergyValue[phase] = readingWidget(values[phase], frameEnergyValue[phase]);
        line->addWidget(labelEnergyTitle[phase]);
        line->addWidget(widgetEnergyValue[phase]);
        verticalLayout_2->addWidget(frameEnergyValue[phase]);
    }

    frameEnergyPieChart = namedFrame(frameEnergyPieChartAndSummary, QStringLiteral("frameEnergyPieChart"));
    auto* verticalLayout_3 = new QVBoxLayout(frameEnergyPieChart);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    verticalLayout_3->setSpacing(0);
    widgetPieChart = new PieChartWidget(frameEnergyPieChart);
    widgetPieChart->setObjectName(QStringLiteral("widgetPieChart"));
    verticalLayout_3->addItem(verticalSpacer());
    verticalLayout_3->addWidget(widgetPieChart);
    verticalLayout_3->addItem(verticalSpacer());

    // The order on screen is decided here, not by the order of creation above. The two equal
    // spacers share the spare width, which puts the phase values between the summary and the pie
    // with matching gaps.
    horizontalLayout->addWidget(frameEnergySummary);
    horizontalLayout->addItem(horizontalSpacer());
    horizontalLayout->addWidget(frameEnergyValues);
    horizontalLayout->addItem(horizontalSpacer());
    horizontalLayout->addWidget(frameEnergyPieChart);
    verticalLayout->addWidget(frameEnergyPieChartAndSummary);

    // The style sheet's fixed sizes, also for widgets it does not size.
    for (SimpleReadingWidget* widget :
         {widgetEnergyValueTotal, widgetEnergyValue[0], widgetEnergyValue[1], widgetEnergyValue[2]})
        widget->setFixedWidth(110);
    // This repeats the size in PAGE_STYLE_SHEET, so a new size has to be entered in both places.
    widgetPieChart->setFixedSize(120, 120);

    // Must stay behind the creation of the labels and the assignment of m_context, as it uses
    // both.
    retranslateUi();
}

// The English texts are the lookup keys as well as the fallback: translate() returns them
// unchanged when no translation is installed for the context. Rewording one here therefore
// detaches it from its existing translations.
void EnergyPieForm::retranslateUi()
{
    labelMeasurementTitle->setText(QCoreApplication::translate(m_context, "Active Energy"));
    labelEnergyTitleTotal->setText(QCoreApplication::translate(m_context, "Total"));
    labelForwardEnergy->setText(QCoreApplication::translate(m_context, "Forward Energy:"));
    labelReverseEnergy->setText(QCoreApplication::translate(m_context, "Reverse Energy:"));
}

// The row must lie within 0 to ROW_COUNT - 1. Rows 0 to 2 are the phases, so row 3 gives the Total
// title and row 5 the reverse energy title. The order has to match rowWidget(), or titles and
// values would be paired wrongly.
QLabel* EnergyPieForm::rowLabel(int row) const
{
    QLabel* const labels[ROW_COUNT] = {labelEnergyTitle[0],   labelEnergyTitle[1], labelEnergyTitle[2],
                                       labelEnergyTitleTotal, labelForwardEnergy,  labelReverseEnergy};
    return labels[row];
}

SimpleReadingWidget* EnergyPieForm::rowWidget(int row) const
{
    SimpleReadingWidget* const widgets[ROW_COUNT] = {widgetEnergyValue[0],   widgetEnergyValue[1], widgetEnergyValue[2],
                                                     widgetEnergyValueTotal, widgetForwardEnergy,  widgetReverseEnergy};
    return widgets[row];
}

void EnergyPieForm::showPhaseShares(const model::MeasurementReading* const (&phases)[3], const bool (&available)[3],
                                    const QWidget* page)
{
    using model::Measured;
    // A missing reading ends the call even if its phase is marked unavailable. isVisibleTo() asks
    // whether the pie would show once the page does, so a pie on a page still hidden is filled
    // too; one hidden within the page is skipped.
    if (!phases[0] || !phases[1] || !phases[2] || !widgetPieChart->isVisibleTo(page))
        return;
    // An unavailable phase counts as zero whatever its reading holds. With readings 30, 10 and 5
    // and the third phase unavailable, the pie receives 30, 10 and 0.
    const auto value = [&](int phase) { return available[phase] ? phases[phase]->getValue() : 0.0f; };
    // The readings are passed as they are, without being scaled to percentages here. Each is
    // followed by its own channel's colour, so value and colour must be moved together.
    widgetPieChart->setValues(value(0), QColor(Measured::CHANNEL_A.getColor()), value(1),
                              QColor(Measured::CHANNEL_B.getColor()), value(2), QColor(Measured::CHANNEL_C.getColor()));
}

} // namespace nivra_ui
