/*
 * Builds and fills a page with the session averages of one power quantity, per phase and in total,
 * above the total's three top values and their times. The constructor creates the widgets through
 * Form, setMeasurementType then sets the titles, the visible columns and the direction sign, and
 * updateValues copies readings from the container into the widgets. Set-up and update each read
 * m_forward for themselves, so after a change of direction both have to run, or the sign in the
 * title and the top values disagree.
 */
#include "screens/loggerview/sessiontop3gridpage.h"

#include "formatting/datetimeformatting.h"
#include "formatting/durationformatting.h"
#include "model/measured.h"
#include "model/measurementreading.h"
#include "model/measurementreadingtimestamped.h"
#include "model/measurementtype.h"
#include "screens/loggerview/sessionpageparts.h"
#include "session/loggingsession.h"
#include "widgets/formwidgets.h"
#include "widgets/simplereadingwidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// The rules find widgets by object name, so the names given in setupUi must match them:
// "#labelTitleA" applies to the label named from "labelTitle" and the column name "A".
const char* const PAGE_STYLE_SHEET =
    "* {\n    font-family: \"Tahoma\";\n\tbackground-color: white;\n}\n\nQLabel {\n    font-size: "
    "12px;\n\tfont-weight: "
    "normal;\n}\n\n#labelTitleA, #labelTitleB, #labelTitleC, #labelTitleTotal {\n    font-size: 20px;\n    "
    "font-weight: normal;\n\tmin-width: 105px;\n\tmax-width: 105px;\n\tborder-bottom: 2px solid;\n}\n\n"
    "#frameTop3Title QLabel {\n\tborder-bottom: 2px solid;\n}\n\n#labelTop3Interval {\n    padding-left: 5px;\n    "
    "padding-right: 5px;\n}\n\n#labelTop3Timestamp1, #labelTop3Timestamp2, #labelTop3Timestamp3 {\n    "
    "margin-bottom: -9px;\n}\n\n#widgetTop3Value1, #widgetTop3Value2, #widgetTop3Value3 {\n    min-width: 105px;\n    "
    "max-width: 105px;\n}";

// Each entry is both the heading on screen and the end of the widgets' object names, so changing
// one also cuts its label off from the style sheet.
const char* const COLUMN_NAMES[SessionTop3GridPage::COLUMN_COUNT] = {"A", "B", "C", "Total"};

// Quantities without a direction: their top values are all forward.
bool isUnsigned(int type)
{
    // Fundamental reactive power is not in this list, so it follows the chosen direction as active
    // power does. The title and the choice of top values both ask here and so agree on which
    // quantities carry a sign.
    return type == model::APPARENT_POWER || type == model::REACTIVE_POWER || type == model::FUNDAMENTAL_APPARENT_POWER;
}

// Makes a new item per call because a layout takes ownership of the item added to it; one spacer
// must not go into two layouts.
QSpacerItem* expandingSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

// Holds plain pointers to widgets that belong to their Qt parents, so destroying a Form deletes no
// widget. The pointers have no value until setupUi has run.
struct SessionTop3GridPage::Form
{
    QLabel* labelMeasurementTitle;
    QLabel* labelMeasurementDuration;
    QLabel* labelTitle[COLUMN_COUNT];
    QLabel* labelAverageTitle;
    SimpleReadingWidget* widgetAverageReading[COLUMN_COUNT];
    QLabel* labelTop3Interval;
    QLabel* labelTop3Timestamp[3];
    SimpleReadingWidget* widgetTop3Value[3];

    // Creates the widget tree once, from top to bottom: title line, averages, top-3 heading, top-3
    // rows. The sample texts only stand until the set-up and update methods replace them.
    void setupUi(QWidget* page)
    {
        if (page->objectName().isEmpty())
            page->setObjectName(QStringLiteral("SessionTop3GridPage"));
        page->resize(480, 213);
        page->setWindowTitle(QStringLiteral("Form"));
        page->setStyleSheet(QString::fromLatin1(PAGE_STYLE_SHEET));

        auto* verticalLayout = new QVBoxLayout(page);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(5, 5, 5, 5);

        QFrame* frameTopLine = namedFrame(page, QStringLiteral("frameTopLine"));
        auto* horizontalLayout_22 = new QHBoxLayout(frameTopLine);
        horizontalLayout_22->setObjectName(QStringLiteral("horizontalLayout_22"));
        horizontalLayout_22->setSpacing(5);
        horizontalLayout_22->setContentsMargins(0, 0, 0, 0);
        labelMeasurementTitle =
            namedLabel(frameTopLine, QStringLiteral("labelMeasurementTitle"), QStringLiteral("TextLabel"));
        labelMeasurementDuration = namedLabel(frameTopLine, QStringLiteral("labelMeasurementDuration"),
                                              QStringLiteral("Elapsed Time: 10 days, 15 hours"));
        horizontalLayout_22->addWidget(labelMeasurementTitle);
        horizontalLayout_22->addItem(expandingSpacer());
        horizontalLayout_22->addWidget(labelMeasurementDuration);
        verticalLayout->addWidget(frameTopLine);

        QFrame* frameAverageValues = namedFrame(page, QStringLiteral("frameAverageValues"));
        auto* horizontalLayout_23 = new QHBoxLayout(frameAverageValues);
        horizontalLayout_23->setObjectName(QStringLiteral("horizontalLayout_23"));
        horizontalLayout_23->setSpacing(0);
        horizontalLayout_23->setContentsMargins(0, 0, 0, 0);
        QFrame* frameAverageValuesInner = namedFrame(frameAverageValues, QStringLiteral("frameAverageValuesInner"));
        auto* gridLayout_5 = new QGridLayout(frameAverageValuesInner);
        gridLayout_5->setObjectName(QStringLiteral("gridLayout_5"));
        gridLayout_5->setSpacing(5);
        gridLayout_5->setContentsMargins(0, 0, 0, 0);
        // Grid column 0 is kept for the "Avg:" label, so column 0 of the arrays sits in grid
        // column 1 and Total, index 3, in grid column 4. Headings take grid row 1 and readings row
        // 2.
        for (int column = 0; column < COLUMN_COUNT; ++column) {
            const QString name = QString::fromLatin1(COLUMN_NAMES[column]);
            labelTitle[column] = namedLabel(frameAverageValuesInner, QStringLiteral("labelTitle") + name, name);
            labelTitle[column]->setAlignment(Qt::AlignCenter);
            gridLayout_5->addWidget(labelTitle[column], 1, column + 1);
            widgetAverageReading[column] = new SimpleReadingWidget(frameAverageValuesInner);
            widgetAverageReading[column]->setObjectName(QStringLiteral("widgetAverageReading") + name);
            gridLayout_5->addWidget(widgetAverageReading[column], 2, column + 1);
        }
        labelAverageTitle = namedLabel(frameAverageValuesInner, QStringLiteral("labelAverageTitle"));
        labelAverageTitle->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        gridLayout_5->addWidget(labelAverageTitle, 2, 0);
        // Only the label's column stretches, so spare width inside the frame goes there and not
        // between the readings.
        gridLayout_5->setColumnStretch(0, 1);
        // This spacer and the one after the frame share the remaining width, which keeps the block
        // of averages centred.
        horizontalLayout_23->addItem(expandingSpacer());
        horizontalLayout_23->addWidget(frameAverageValuesInner);
        horizontalLayout_23->addItem(expandingSpacer());
        verticalLayout->addWidget(frameAverageValues);
        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        QFrame* frameTop3Title = namedFrame(page, QStringLiteral("frameTop3Title"));
        auto* horizontalLayout_20 = new QHBoxLayout(frameTop3Title);
        horizontalLayout_20->setObjectName(QStringLiteral("horizontalLayout_20"));
        horizontalLayout_20->setSpacing(0);
        horizontalLayout_20->setContentsMargins(0, 10, 0, 0);
        labelTop3Interval = namedLabel(frameTop3Title, QStringLiteral("labelTop3Interval"),
                                       QStringLiteral("Top-3 of 1 sec. average kW+:"));
        horizontalLayout_20->addItem(new QSpacerItem(220, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        horizontalLayout_20->addWidget(labelTop3Interval);
        // Stretch is set by position in the layout, so the spacer (0) and the label (1) must
        // already have been added, in this order.
        horizontalLayout_20->setStretch(0, 10);
        horizontalLayout_20->setStretch(1, 1);
        verticalLayout->addWidget(frameTop3Title);

        QFrame* frameTop3Values = namedFrame(page, QStringLiteral("frameTop3Values"));
        auto* horizontalLayout_21 = new QHBoxLayout(frameTop3Values);
        horizontalLayout_21->setObjectName(QStringLiteral("horizontalLayout_21"));
        horizontalLayout_21->setSpacing(0);
        horizontalLayout_21->setContentsMargins(0, 5, 0, 0);
        QFrame* frameTop3ValuesInner = namedFrame(frameTop3Values, QStringLiteral("frameTop3ValuesInner"));
        auto* gridLayout_4 = new QGridLayout(frameTop3ValuesInner);
        gridLayout_4->setObjectName(QStringLiteral("gridLayout_4"));
        gridLayout_4->setHorizontalSpacing(0);
        gridLayout_4->setVerticalSpacing(2);
        gridLayout_4->setContentsMargins(0, 0, 0, 0);
        // The spacer in column 0 takes up the free width and pushes the timestamps and values to
        // the right edge.
        gridLayout_4->addItem(expandingSpacer(), 1, 0);
        // Object names count from 1 while the arrays count from 0: row 0 becomes
        // "labelTop3Timestamp1" and "widgetTop3Value1", the names used in the style sheet.
        for (int row = 0; row < 3; ++row) {
            labelTop3Timestamp[row] =
                namedLabel(frameTop3ValuesInner, QStringLiteral("labelTop3Timestamp%1").arg(row + 1),
                           QStringLiteral("Wed, 12/14/2012 08:12"));
            labelTop3Timestamp[row]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            gridLayout_4->addWidget(labelTop3Timestamp[row], row, 1);
            widgetTop3Value[row] = new SimpleReadingWidget(frameTop3ValuesInner);
            widgetTop3Value[row]->setObjectName(QStringLiteral("widgetTop3Value%1").arg(row + 1));
            gridLayout_4->addWidget(widgetTop3Value[row], row, 2);
        }
        horizontalLayout_21->addWidget(frameTop3ValuesInner);
        verticalLayout->addWidget(frameTop3Values);
        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        // Must come after the average label has been created, since it writes to that label.
        retranslateUi();
        QMetaObject::connectSlotsByName(page);
    }

    // Covers just the one fixed text. The top-3 heading is translated when updateTop3Title
    // composes it, so it takes a new language at the next set-up.
    void retranslateUi() { labelAverageTitle->setText(QCoreApplication::translate("SessionTop3GridPage", "Avg:")); }
};

SessionTop3GridPage::SessionTop3GridPage(QWidget* parent) : QWidget(parent), m_form(new Form)
{
    m_form->setupUi(this);
    // Pairs the heading and the reading of a column so that setMeasurementType can show or hide
    // the two together.
    for (int column = 0; column < COLUMN_COUNT; ++column)
        m_columnWidgets[column] = {m_form->labelTitle[column], m_form->widgetAverageReading[column]};
    for (SimpleReadingWidget* widget : m_form->widgetTop3Value) {
        widget->setAlignment(SimpleReadingWidget::ALIGN_RIGHT);
        // The style sheet's 105 px, which it does not give reading widgets.
        widget->setFixedWidth(105);
        widget->dropLayoutMargins();
    }
    for (SimpleReadingWidget* widget : m_form->widgetAverageReading)
        widget->dropLayoutMargins();
}

// Defined here because the unique_ptr needs the complete Form to delete it, and the header only
// declares that type.
SessionTop3GridPage::~SessionTop3GridPage() = default;

// Call this before updateValues whenever the quantity or the direction changes; updateValues
// touches neither the titles nor the visibility of the columns.
void SessionTop3GridPage::setMeasurementType(model::MEASUREMENT type, const session::LoggingSession& session)
{
    // Has to come first: m_columns is handed over here, and the loop below reads the available
    // flags from it.
    showSessionQuantity(type, session, m_form->labelMeasurementTitle, m_columns, m_form->labelTitle);
    // Sets visibility both ways, so a column hidden for one quantity comes back when the next one
    // has it.
    for (int column = 0; column < COLUMN_COUNT; ++column)
        for (QWidget* widget : qAsConst(m_columnWidgets[column]))
            widget->setVisible(m_columns[column].available);
    updateTop3Title(type, session);
    updateElapsedTime(session);
}

// Composes the heading from the session's trend interval, the unit and the direction. Active power
// in the forward direction gives "kW+", in reverse "kW-", and apparent power plain "kVA".
void SessionTop3GridPage::updateTop3Title(model::MEASUREMENT type, const session::LoggingSession& session)
{
    using namespace model;
    QString unit;
    switch (type) {
    case ACTIVE_POWER:
    case FUNDAMENTAL_ACTIVE_POWER:
        unit = QStringLiteral("kW");
        break;
    case APPARENT_POWER:
    case FUNDAMENTAL_APPARENT_POWER:
        unit = QStringLiteral("kVA");
        break;
    case REACTIVE_POWER:
    case FUNDAMENTAL_REACTIVE_POWER:
        unit = QStringLiteral("kvar");
        break;
    // A type without a unit here leaves the text empty, and the heading then shows the sign alone.
    default:
        break;
    }
    if (!isUnsigned(type))
        unit += m_forward ? QLatin1Char('+') : QLatin1Char('-');
    // Both at once: an interval text holding "%2" must not take the unit.
    m_form->labelTop3Interval->setText(
        QCoreApplication::translate("nivra_ui::SessionTop3GridPage", "Top-3 of %1 average %2:", "SessionTop3GridPage")
            .arg(formatting::formatShortInterval(int(session.getDspConfig().trendInterval)), unit));
}

void SessionTop3GridPage::updateValues(model::READING a, model::READING b, model::READING c, model::READING total,
                                       const model::MinMaxAvgReadingContainerBase& container,
                                       const session::LoggingSession& session)
{
    using namespace model;
    // Same order as COLUMN_NAMES, so that an index means the same phase in the readings and in the
    // widgets.
    const READING readings[COLUMN_COUNT] = {a, b, c, total};
    // A reading the container does not have is skipped, and its widget keeps what it showed
    // before.
    for (int column = 0; column < COLUMN_COUNT; ++column)
        if (const MeasurementReading* average = container.getReading(readings[column], CONTAINER_AVG))
            m_form->widgetAverageReading[column]->updateFromReading(average);

    // Without the first phase's average the quantity is known from the
    // reading itself, which says the same.
    const MeasurementReading* first = container.getReading(a, CONTAINER_AVG);
    const int type = first ? first->getMeasurementType().getId() : Measured::getReadingMeasurementType(a).getId();
    // Overrides a reverse choice for quantities without direction: with m_forward false, apparent
    // power still reads the positive tops.
    const bool forward = m_forward || isUnsigned(type);
    // Indexed by the bool, so the negative containers must stay first: false picks row 0, true row
    // 1. Reverse and row 2 of the page, for example, give CONTAINER_TOP_NEGATIVE_3.
    const CONTAINER tops[2][3] = {{CONTAINER_TOP_NEGATIVE_1, CONTAINER_TOP_NEGATIVE_2, CONTAINER_TOP_NEGATIVE_3},
                                  {CONTAINER_TOP_POSITIVE_1, CONTAINER_TOP_POSITIVE_2, CONTAINER_TOP_POSITIVE_3}};
    // Only the total's reading is looked up; the phases have averages but no top values on this
    // page.
    for (int row = 0; row < 3; ++row)
        showTopValue(row, container.getReading(total, tops[forward][row]));
    updateElapsedTime(session);
}

void SessionTop3GridPage::showTopValue(int row, const model::MeasurementReading* reading)
{
    // Leaves before either widget is touched, so an old time and its old value stay together.
    if (!reading)
        return;
    // The cast yields null for a reading without a timestamp. Its value is still shown, and the
    // time is blanked so that the previous one does not stand beside it.
    const auto* timestamped = dynamic_cast<const model::MeasurementReadingTimestamped*>(reading);
    m_form->labelTop3Timestamp[row]->setText(
        timestamped ? formatting::formatTimestampWithWeekday(timestamped->getTimestamp()) : QString());
    m_form->widgetTop3Value[row]->updateFromReading(reading);
}

// Public as well as called from set-up and update, so the duration can be refreshed without new
// readings.
void SessionTop3GridPage::updateElapsedTime(const session::LoggingSession& session)
{
    m_form->labelMeasurementDuration->setText(sessionElapsedTimeText(session));
}

// A language change is dealt with entirely here; other changes go on to QWidget.
void SessionTop3GridPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_form->retranslateUi();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
