/*
 * Builds a table page for one quantity of a logging session, with a column for each phase and the
 * total and rows for maximum, minimum and average. The constructor creates the widgets once;
 * setMeasurementType then titles, shows, hides and sizes them for the quantity and the session's
 * wiring. Both value updates run through updateValues, which finds a reading's column from its
 * channel. Updating never changes visibility, and choosing a quantity never clears a cell, so
 * after a change of quantity the values have to be updated too.
 */
#include "screens/loggerview/sessiongridpage.h"

#include "formatting/durationformatting.h"
#include "model/measured.h"
#include "model/measurementreading.h"
#include "screens/loggerview/sessionpageparts.h"
#include "session/loggingsession.h"
#include "widgets/formwidgets.h"
#include "widgets/readingwidget.h"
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

// The selectors find widgets by the object names that setupUi puts together from COLUMN_NAMES and
// a row digit, such as #widgetReadingB2 for the minimum in column B. A name changed on one side
// only loses its rule without any error.
const char* const PAGE_STYLE_SHEET =
    "* {\n    font-family: \"Tahoma\";\n\tbackground-color: white;\n}\n\nQLabel {\n    font-size: "
    "12px;\n\tfont-weight: "
    "normal;\n}\n\n#labelTitleA, #labelTitleB, #labelTitleC, #labelTitleTotal {\n    font-size: 20px;\n    "
    "font-weight: normal;\n\tmin-width: 105px;\n\tmax-width: 105px;\n\tborder-bottom: 2px solid;\n}\n\n"
    "#widgetReadingA1, #widgetReadingA2, #widgetReadingA3,\n#widgetReadingB1, #widgetReadingB2, #widgetReadingB3,\n"
    "#widgetReadingC1, #widgetReadingC2, #widgetReadingC3,\n#widgetReadingTotal1, #widgetReadingTotal2, "
    "#widgetReadingTotal3 {\n\tmin-width: 105px;\n\tmax-width: 105px;\n}\n\n#labelRowTitle1, #labelRowTitle2 {\n\t"
    "margin-bottom: 10px;\n}";

// Indexed by column and used twice in setupUi, as part of the object names and as the first title
// text. The order has to match the numbers columnOf returns, with Total at 3.
const char* const COLUMN_NAMES[SessionGridPage::COLUMN_COUNT] = {"A", "B", "C", "Total"};

// The column a reading's channel belongs to; -1 for the neutral and for
// readings without a channel.
int columnOf(model::READING reading)
{
    using namespace model;
    // Channels of one phase share a column, so CHANNEL_B, CHANNEL_BN and CHANNEL_BC all give 1.
    // Quantities without phases borrow the first columns: CHANNEL_AUX1, CHANNEL_FREQ and
    // CHANNEL_UNBAL_V go to 0, CHANNEL_AUX2 and CHANNEL_UNBAL_I to 1. A channel not listed gives
    // -1, and updateValues then drops its reading.
    switch (Measured::getChannelId(reading)) {
    case CHANNEL_A:
    case CHANNEL_AN:
    case CHANNEL_AB:
    case CHANNEL_AUX1:
    case CHANNEL_FREQ:
    case CHANNEL_UNBAL_V:
        return 0;
    case CHANNEL_B:
    case CHANNEL_BN:
    case CHANNEL_BC:
    case CHANNEL_AUX2:
    case CHANNEL_UNBAL_I:
        return 1;
    case CHANNEL_C:
    case CHANNEL_CN:
    case CHANNEL_CA:
        return 2;
    case CHANNEL_TOTAL:
        return 3;
    default:
        return -1;
    }
}

// The note under the table and whether the type has a minimum row.
struct TypeRows
{
    QString note;
    bool minimum;
};

TypeRows typeRows(model::MEASUREMENT type, const session::LoggingSession& session)
{
    using namespace model;
    // A free function has no QObject::tr, so the translation context is named by hand; if the
    // catalogue has no entry under it, the English text is shown.
    const auto tr = [](const char* text) { return QCoreApplication::translate("nivra_ui::SessionGridPage", text); };
    switch (type) {
    case VOLTAGE_P_N:
    case VOLTAGE_P_P:
        return {tr("Max, Min: Full cycle RMS values"), true};
    case CURRENT:
        return {tr("Max: Half cycle RMS values"), false};
    case FREQUENCY:
    case UNBALANCE:
    case AUX_1:
    case AUX_2:
        return {tr("Max, Min: 200 ms average values"), true};
    case POWER_FACTOR_FR:
    case POWER_FACTOR_IC:
    case POWER_FACTOR_COMBINED:
    case FUNDAMENTAL_POWER_FACTOR_FR:
    case FUNDAMENTAL_POWER_FACTOR_COMBINED:
    case FUNDAMENTAL_POWER_FACTOR_IC:
        // The averaging time is not fixed as in the other notes but comes from the session's trend
        // interval, which is why the session is a parameter.
        return {tr("Max, Min: %1 average values")
                    .arg(formatting::formatShortInterval(int(session.getDspConfig().trendInterval))),
                true};
    case THD_VOLTAGE:
    case THD_CURRENT:
        return {tr("Max: 200 ms average values"), false};
    default:
        // A type without a case of its own keeps its minimum row and gets a blank for a note,
        // which also clears the note of the type shown before.
        return {QStringLiteral(" "), true};
    }
}

} // namespace

// Holds plain pointers that have no value until setupUi has run. The widgets belong to the page
// through Qt's parent chain, so destroying the Form deletes none of them.
struct SessionGridPage::Form
{
    QVBoxLayout* verticalLayout;
    QFrame* frameMeasurementTitle;
    QLabel* labelMeasurementTitle;
    QLabel* labelMeasurementDuration;
    QFrame* frameValues;
    QFrame* frameValuesInner;
    QGridLayout* gridLayout;
    QLabel* labelTitle[COLUMN_COUNT];
    QLabel* labelRowTitle[3];
    ReadingWidget* widgetReadingMax[COLUMN_COUNT];
    ReadingWidget* widgetReadingMin[COLUMN_COUNT];
    SimpleReadingWidget* widgetReadingAvg[COLUMN_COUNT];
    QFrame* frameMeterSummaryNotes;
    QLabel* labelValuesDescriptionNote;

    void setupUi(QWidget* page)
    {
        if (page->objectName().isEmpty())
            page->setObjectName(QStringLiteral("SessionGridPage"));
        page->resize(480, 213);
        page->setWindowTitle(QStringLiteral("Form"));
        page->setStyleSheet(QString::fromLatin1(PAGE_STYLE_SHEET));

        verticalLayout = new QVBoxLayout(page);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 5, 0, 5);

        frameMeasurementTitle = namedFrame(page, QStringLiteral("frameMeasurementTitle"));
        auto* horizontalLayout = new QHBoxLayout(frameMeasurementTitle);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(5, 0, 5, 0);
        labelMeasurementTitle =
            namedLabel(frameMeasurementTitle, QStringLiteral("labelMeasurementTitle"), QStringLiteral("Voltage"));
        labelMeasurementDuration = namedLabel(frameMeasurementTitle, QStringLiteral("labelMeasurementDuration"),
                                              QStringLiteral("Elapsed Time: 10 days, 15 hours"));
        horizontalLayout->addWidget(labelMeasurementTitle);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout->addWidget(labelMeasurementDuration);
        verticalLayout->addWidget(frameMeasurementTitle);

        frameValues = namedFrame(page, QStringLiteral("frameValues"));
        auto* horizontalLayout_6 = new QHBoxLayout(frameValues);
        horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
        horizontalLayout_6->setSpacing(0);
        horizontalLayout_6->setContentsMargins(0, 0, 0, 0);
        frameValuesInner = namedFrame(frameValues, QStringLiteral("frameValuesInner"));
        gridLayout = new QGridLayout(frameValuesInner);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setSpacing(5);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        // Grid column 0 is a spacer and 1 holds the row titles, so table column 0 lands in grid
        // column 2 and the total, 3, in grid column 5. Grid column 6 is left for the spacer on the
        // right.
        for (int column = 0; column < COLUMN_COUNT; ++column) {
            const QString name = QString::fromLatin1(COLUMN_NAMES[column]);
            labelTitle[column] = namedLabel(frameValuesInner, QStringLiteral("labelTitle") + name, name);
            labelTitle[column]->setAlignment(Qt::AlignCenter);
            gridLayout->addWidget(labelTitle[column], 1, column + 2);
            widgetReadingMax[column] = new ReadingWidget(frameValuesInner);
            widgetReadingMax[column]->setObjectName(QStringLiteral("widgetReading") + name + QLatin1Char('1'));
            gridLayout->addWidget(widgetReadingMax[column], 2, column + 2);
            widgetReadingMin[column] = new ReadingWidget(frameValuesInner);
            widgetReadingMin[column]->setObjectName(QStringLiteral("widgetReading") + name + QLatin1Char('2'));
            gridLayout->addWidget(widgetReadingMin[column], 3, column + 2);
            widgetReadingAvg[column] = new SimpleReadingWidget(frameValuesInner);
            widgetReadingAvg[column]->setObjectName(QStringLiteral("widgetReading") + name + QLatin1Char('3'));
            gridLayout->addWidget(widgetReadingAvg[column], 7, column + 2);
        }
        // The grid rows of maximum, minimum and average, which must equal the rows the cells were
        // added to in the loop above, or a title stands beside the wrong values.
        const int rows[3] = {2, 3, 7};
        for (int row = 0; row < 3; ++row) {
            labelRowTitle[row] = namedLabel(frameValuesInner, QStringLiteral("labelRowTitle%1").arg(row + 1));
            labelRowTitle[row]->setAlignment(Qt::AlignRight | (row < 2 ? Qt::AlignVCenter : Qt::AlignBottom));
            gridLayout->addWidget(labelRowTitle[row], rows[row], 1);
        }
        gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 8, 1);
        gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 0);
        gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 6);
        // Equal stretch on the two outer columns, and none on the others, splits the spare width
        // evenly and centres the table.
        gridLayout->setColumnStretch(0, 100);
        gridLayout->setColumnStretch(6, 100);
        horizontalLayout_6->addWidget(frameValuesInner);
        verticalLayout->addWidget(frameValues);

        frameMeterSummaryNotes = namedFrame(page, QStringLiteral("frameMeterSummaryNotes"));
        auto* horizontalLayout_7 = new QHBoxLayout(frameMeterSummaryNotes);
        horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
        horizontalLayout_7->setSpacing(5);
        horizontalLayout_7->setContentsMargins(5, 0, 5, 0);
        labelValuesDescriptionNote = namedLabel(frameMeterSummaryNotes, QStringLiteral("labelValuesDescriptionNote"));
        horizontalLayout_7->addWidget(labelValuesDescriptionNote);
        verticalLayout->addWidget(frameMeterSummaryNotes);

        retranslateUi();
        QMetaObject::connectSlotsByName(page);
    }

    void retranslateUi()
    {
        labelRowTitle[0]->setText(QCoreApplication::translate("SessionGridPage", "Max:"));
        labelRowTitle[1]->setText(QCoreApplication::translate("SessionGridPage", "Min:"));
        labelRowTitle[2]->setText(QCoreApplication::translate("SessionGridPage", "Avg:"));
        labelValuesDescriptionNote->setText(QCoreApplication::translate("SessionGridPage", "Full cycle RMS values"));
    }
};

SessionGridPage::SessionGridPage(QWidget* parent) : QWidget(parent), m_form(new Form)
{
    m_form->setupUi(this);
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        // Groups a column's title with its three cells so that setMeasurementType can show, hide
        // and size them together.
        m_columnWidgets[column] = {m_form->labelTitle[column], m_form->widgetReadingMax[column],
                                   m_form->widgetReadingMin[column], m_form->widgetReadingAvg[column]};
        // The style sheet's 105 px, which it does not give the reading
        // widgets; their own margins would leave a value too little room.
        ReadingWidgetBase* const cells[] = {m_form->widgetReadingMax[column], m_form->widgetReadingMin[column],
                                            m_form->widgetReadingAvg[column]};
        for (ReadingWidgetBase* cell : cells) {
            cell->setFixedWidth(105);
            cell->dropLayoutMargins();
        }
    }
}

// Defined here because unique_ptr needs the complete Form to delete it, and the header only
// declares that type.
SessionGridPage::~SessionGridPage() = default;

// Can be called again for another quantity on the same page. Visibility and widths are set for
// both outcomes, so nothing hidden or widened for an earlier quantity remains.
void SessionGridPage::setMeasurementType(model::MEASUREMENT type, const session::LoggingSession& session)
{
    using namespace model;
    showSessionQuantity(type, session, m_form->labelMeasurementTitle, m_columns, m_form->labelTitle);
    for (int column = 0; column < COLUMN_COUNT; ++column)
        for (QWidget* widget : qAsConst(m_columnWidgets[column]))
            widget->setVisible(m_columns[column].available);
    // After the columns: a type without minimum keeps its row hidden in
    // the columns the wiring measures.
    const TypeRows rows = typeRows(type, session);
    // For voltage the row title is shown again and the cells keep the visibility set above. For
    // current the title and the minimum cells of all columns are hidden, whether the wiring
    // measures them or not.
    if (rows.minimum) {
        m_form->labelRowTitle[1]->setVisible(true);
    } else {
        m_form->labelRowTitle[1]->setVisible(false);
        for (ReadingWidget* widget : m_form->widgetReadingMin)
            widget->setVisible(false);
    }
    m_form->labelValuesDescriptionNote->setText(rows.note);

    // AUX values carry their sensor's units and need the room.
    const bool aux = type == AUX_1 || type == AUX_2;
    for (const QList<QWidget*>& widgets : m_columnWidgets)
        for (QWidget* widget : widgets) {
            // Both limits replace the 105 px fixed in the constructor. AUX gets 170 to 170, a
            // fixed width; other types get 0 to 110, which lets the layout make a column narrower
            // but not wider than 110 px.
            widget->setMinimumWidth(aux ? 170 : 0);
            widget->setMaximumWidth(aux ? 170 : 110);
        }
    updateElapsedTime(session);
}

void SessionGridPage::updateMaxMinAvgValues(const QList<model::READING>& readings,
                                            const model::MinMaxAvgReadingContainerBase& container,
                                            const session::LoggingSession& session)
{
    updateValues(readings, container, session, true);
}

// Leaves the minimum cells with whatever they held, which goes unseen as long as
// setMeasurementType was called with a type that has no minimum row.
void SessionGridPage::updateMaxAvgValues(const QList<model::READING>& readings,
                                         const model::MinMaxAvgReadingContainerBase& container,
                                         const session::LoggingSession& session)
{
    updateValues(readings, container, session, false);
}

// Works through the list in order and writes straight to the cells. If two readings belong to the
// same column, as with CHANNEL_A and CHANNEL_AN, the later one replaces the earlier.
void SessionGridPage::updateValues(const QList<model::READING>& readings,
                                   const model::MinMaxAvgReadingContainerBase& container,
                                   const session::LoggingSession& session, bool withMinimum)
{
    for (model::READING reading : readings) {
        const int column = columnOf(reading);
        // Has to come before any cell is touched, as -1 would index in front of the arrays.
        if (column < 0)
            continue;
        // A missing statistic leaves its cell as it was; the widget says so.
        m_form->widgetReadingMax[column]->updateFromReading(container.getReading(reading, model::CONTAINER_MAX));
        if (withMinimum)
            m_form->widgetReadingMin[column]->updateFromReading(container.getReading(reading, model::CONTAINER_MIN));
        m_form->widgetReadingAvg[column]->updateFromReading(container.getReading(reading, model::CONTAINER_AVG));
    }
    updateElapsedTime(session);
}

// Can be called alone to advance the duration while no new readings arrive; for a pending or
// active session the text changes as time passes.
void SessionGridPage::updateElapsedTime(const session::LoggingSession& session)
{
    m_form->labelMeasurementDuration->setText(sessionElapsedTimeText(session));
}

void SessionGridPage::changeEvent(QEvent* event)
{
    // The language event is handled here and not passed on; other changes go to QWidget.
    if (event->type() == QEvent::LanguageChange) {
        m_form->retranslateUi();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
