/*
 * Builds and fills the page that shows a logging session's demand: the elapsed time, the demand
 * interval, the energy consumed, the maximum demand and the energy cost. The constructor creates
 * all widgets once through Form, and later calls only change their contents. setSession writes the
 * texts that follow from the session alone, while updateValues writes the readings and the cost
 * and repeats those texts. A language change goes through changeEvent, which sets the fixed titles
 * again.
 */
#include "screens/loggerview/sessiondemandpage.h"

#include "formatting/durationformatting.h"
#include "formatting/valueformatting.h"
#include "model/buffers/buffertable.h"
#include "model/measured.h"
#include "model/measurementreading.h"
#include "screens/loggerview/sessionpageparts.h"
#include "session/loggingsession.h"
#include "system/instrumentconfig.h"
#include "views/guibuffers.h"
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

// The # selectors match the object names given in setupUi, so a widget renamed there loses its
// style unless the name is changed here too. The text must stay within Latin-1, because setupUi
// converts it with fromLatin1.
const char* const PAGE_STYLE_SHEET =
    "* {\n    font-family: \"Tahoma\";\n\tbackground-color: white;\n}\n\nQLabel {\n    font-size: "
    "12px;\n\tfont-weight: "
    "normal;\n}\n\n#frameDemandInterval {\n    background-color: #a7a9ac;\n}\n\n#frameDemandInterval QLabel {\n    "
    "background-color: #a7a9ac;\n    color: white;\n}\n\n#labelEnergyConsumedTitle, #labelEnergyMaxTitle, "
    "#labelTotalEnergyCostTitle {\n    font-size: 20px;\n\tfont-weight: normal;\n}\n\n#labelTotalEnergyCostValue {\n   "
    " "
    "font-size: 24px;\n\tfont-weight: bold;\n}\n\n#labelEnergyConsumedTitle {\n    padding-left: 0px;\n}\n\n"
    "#labelEnergyMaxTitle {\n    padding-top: 0px;\n}\n\n#labelTotalEnergyCostTitle {\n    background-color: "
    "#ffc20f;\n    padding-left: 10px;\n\tpadding-right: -5px;\n    padding-bottom: 3px;\n}\n\n"
    "#labelTotalEnergyCostValue {\n    background-color: #ffc20f;\n    padding-right: 10px;\n    padding-bottom: "
    "3px;\n}";

// The width is only the preferred one; the spacer grows sideways to take the free room. The layout
// it is added to takes ownership.
QSpacerItem* expandingSpacer(int width = 40)
{
    return new QSpacerItem(width, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

// The members are plain pointers to widgets owned by the page through Qt's parent chain, so Form
// deletes none of them. They hold no valid address until setupUi has run.
struct SessionDemandPage::Form
{
    QLabel* labelMeasurementTitle;
    QLabel* labelMeasurementDuration;
    QLabel* labelDemandIntervalDuration;
    QLabel* labelEnergyConsumedTitle;
    SimpleReadingWidget* widgetEnergyConsumedValue;
    QLabel* labelEnergyMaxTitle;
    ReadingWidget* widgetEnergyMaxValue;
    QLabel* labelTotalEnergyCostTitle;
    QLabel* labelTotalEnergyCostValue;
    QLabel* labelDemandIntervalAverage;

    void setupUi(QWidget* page)
    {
        // A name already given to the page is kept.
        if (page->objectName().isEmpty())
            page->setObjectName(QStringLiteral("SessionDemandPage"));
        page->resize(480, 213);
        page->setWindowTitle(QStringLiteral("Form"));
        page->setStyleSheet(QString::fromLatin1(PAGE_STYLE_SHEET));

        auto* verticalLayout = new QVBoxLayout(page);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(5);
        verticalLayout->setContentsMargins(5, 5, 5, 5);

        QFrame* frameDemandTopLine = namedFrame(page, QStringLiteral("frameDemandTopLine"), FrameLook::RAISED_PANEL);
        auto* horizontalLayout_26 = new QHBoxLayout(frameDemandTopLine);
        horizontalLayout_26->setObjectName(QStringLiteral("horizontalLayout_26"));
        horizontalLayout_26->setSpacing(0);
        horizontalLayout_26->setContentsMargins(0, 0, 0, 0);
        labelMeasurementTitle = namedLabel(frameDemandTopLine, QStringLiteral("labelMeasurementTitle"));
        // This text stands until updateElapsedTime replaces it; the interval labels below are
        // likewise rewritten by updateDemandInterval.
        labelMeasurementDuration = namedLabel(frameDemandTopLine, QStringLiteral("labelMeasurementDuration"),
                                              QStringLiteral("Elapsed Time: 10 days, 15 hours"));
        horizontalLayout_26->addWidget(labelMeasurementTitle);
        // The spacer between the two labels pushes the title to the left edge and the elapsed time
        // to the right.
        horizontalLayout_26->addItem(expandingSpacer(205));
        horizontalLayout_26->addWidget(labelMeasurementDuration);
        verticalLayout->addWidget(frameDemandTopLine);

        QFrame* frameDemandInterval = namedFrame(page, QStringLiteral("frameDemandInterval"), FrameLook::RAISED_PANEL);
        auto* horizontalLayout_28 = new QHBoxLayout(frameDemandInterval);
        horizontalLayout_28->setObjectName(QStringLiteral("horizontalLayout_28"));
        horizontalLayout_28->setSpacing(5);
        horizontalLayout_28->setContentsMargins(5, 0, 5, 0);
        labelDemandIntervalDuration = namedLabel(frameDemandInterval, QStringLiteral("labelDemandIntervalDuration"),
                                                 QStringLiteral("30 min. Demand Interval"));
        horizontalLayout_28->addWidget(labelDemandIntervalDuration);
        horizontalLayout_28->addItem(expandingSpacer());
        verticalLayout->addWidget(frameDemandInterval);

        QFrame* frameDemandValues = namedFrame(page, QStringLiteral("frameDemandValues"));
        auto* horizontalLayout_27 = new QHBoxLayout(frameDemandValues);
        horizontalLayout_27->setObjectName(QStringLiteral("horizontalLayout_27"));
        horizontalLayout_27->setSpacing(0);
        horizontalLayout_27->setContentsMargins(0, 0, 0, 0);
        QFrame* inner = namedFrame(frameDemandValues, QStringLiteral("frameframeDemandValuesInner"));
        auto* gridLayout_4 = new QGridLayout(inner);
        gridLayout_4->setObjectName(QStringLiteral("gridLayout_4"));
        gridLayout_4->setHorizontalSpacing(0);
        gridLayout_4->setVerticalSpacing(5);
        gridLayout_4->setContentsMargins(0, 0, 0, 0);
        labelEnergyConsumedTitle = namedLabel(inner, QStringLiteral("labelEnergyConsumedTitle"));
        labelEnergyConsumedTitle->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        widgetEnergyConsumedValue = new SimpleReadingWidget(inner);
        widgetEnergyConsumedValue->setObjectName(QStringLiteral("widgetEnergyConsumedValue"));
        labelEnergyMaxTitle = namedLabel(inner, QStringLiteral("labelEnergyMaxTitle"));
        labelEnergyMaxTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        widgetEnergyMaxValue = new ReadingWidget(inner);
        widgetEnergyMaxValue->setObjectName(QStringLiteral("widgetEnergyMaxValue"));
        labelTotalEnergyCostTitle = namedLabel(inner, QStringLiteral("labelTotalEnergyCostTitle"));
        labelTotalEnergyCostTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // setSession does not touch this label; the cost is written by updateValues.
        labelTotalEnergyCostValue =
            namedLabel(inner, QStringLiteral("labelTotalEnergyCostValue"), QStringLiteral("$ 1,234.56"));
        labelTotalEnergyCostValue->setAlignment(Qt::AlignCenter);
        gridLayout_4->addWidget(labelEnergyConsumedTitle, 0, 0);
        gridLayout_4->addWidget(widgetEnergyConsumedValue, 0, 1);
        gridLayout_4->addWidget(labelEnergyMaxTitle, 1, 0);
        gridLayout_4->addWidget(widgetEnergyMaxValue, 1, 1);
        gridLayout_4->addWidget(labelTotalEnergyCostTitle, 3, 0);
        gridLayout_4->addWidget(labelTotalEnergyCostValue, 3, 1);
        // Expanding spacers on both sides, with nearly equal widths of 85 and 86, keep the inner
        // frame in the middle.
        horizontalLayout_27->addItem(expandingSpacer(85));
        horizontalLayout_27->addWidget(inner);
        horizontalLayout_27->addItem(expandingSpacer(86));
        verticalLayout->addWidget(frameDemandValues);

        // Takes the spare height, so that the note about average values sits at the bottom edge.
        verticalLayout->addItem(new QSpacerItem(20, 11, QSizePolicy::Minimum, QSizePolicy::Expanding));
        labelDemandIntervalAverage = namedLabel(page, QStringLiteral("labelDemandIntervalAverage"),
                                                QStringLiteral("Max: 5 second average values"));
        verticalLayout->addWidget(labelDemandIntervalAverage);

        // Writes to four title labels, so it has to come after all of them are created.
        retranslateUi();
        // Finds slots by the object names of the child widgets, so it must run once these are all
        // named.
        QMetaObject::connectSlotsByName(page);
    }

    // Covers the fixed titles only. The texts that contain values are translated where they are
    // composed, under the context nivra_ui::SessionDemandPage instead of the one used here, so a
    // translation needs entries in both contexts.
    void retranslateUi()
    {
        labelMeasurementTitle->setText(QCoreApplication::translate("SessionDemandPage", "Demand"));
        labelEnergyMaxTitle->setText(QCoreApplication::translate("SessionDemandPage", "Max Demand:"));
        labelTotalEnergyCostTitle->setText(QCoreApplication::translate("SessionDemandPage", "Total Energy Cost:"));
        labelEnergyConsumedTitle->setText(QCoreApplication::translate("SessionDemandPage", "Energy Consumed:"));
    }
};

// Form's pointers are filled by setupUi, so it has to run before the lines that use the widgets.
SessionDemandPage::SessionDemandPage(QWidget* parent) : QWidget(parent), m_form(new Form)
{
    m_form->setupUi(this);
    m_form->widgetEnergyMaxValue->setAlignment(ReadingWidget::ALIGN_CENTER_NO_FILL);
    // The page has 213 px for three values, the cost and the notes.
    m_form->widgetEnergyConsumedValue->dropLayoutMargins();
    m_form->widgetEnergyMaxValue->dropLayoutMargins();
}

// Defaulted in this file because Form is a complete type only here, which an owning smart pointer
// needs in order to delete it.
SessionDemandPage::~SessionDemandPage() = default;

// Leaves the two readings and the cost as they were; updateValues has to follow for the page to
// show the session's values.
void SessionDemandPage::setSession(const session::LoggingSession& session)
{
    updateElapsedTime(session);
    updateDemandInterval(session);
}

// One formatted interval feeds both the heading and the note at the bottom, so the two cannot
// disagree.
void SessionDemandPage::updateDemandInterval(const session::LoggingSession& session)
{
    const QString interval = formatting::formatShortInterval(int(session.getDspConfig().demandInterval));
    // The text is looked up with %1 still in it and the interval is put in afterwards; filling it
    // first would give a key that no translation has. The third argument is a disambiguation and
    // part of that key, so changing it loses the translation.
    m_form->labelDemandIntervalDuration->setText(
        QCoreApplication::translate("nivra_ui::SessionDemandPage", "%1 Demand Interval", "SessionDemandPage")
            .arg(interval));
    m_form->labelDemandIntervalAverage->setText(
        QCoreApplication::translate("nivra_ui::SessionDemandPage", "Max: %1 average values").arg(interval));
}

void SessionDemandPage::updateValues(const model::MinMaxAvgReadingContainerBase& container,
                                     const session::LoggingSession& session)
{
    using namespace model;
    // Kept in a variable because it serves twice, for the value shown and for the cost. It can be
    // null, which the cost below allows for.
    const MeasurementReading* consumed = container.getReading(READING_CONSUMED_ACTIVE_ENERGY, CONTAINER_VALUE);
    m_form->widgetEnergyConsumedValue->updateFromReading(consumed);
    // The maximum demand is the container's maximum of total active power, not a figure worked out
    // from the energy.
    m_form->widgetEnergyMaxValue->updateFromReading(container.getReading(READING_kW_Total, CONTAINER_MAX));
    // Repeats what setSession does, so the elapsed time moves on with each update and the interval
    // matches the session passed in.
    updateElapsedTime(session);
    updateDemandInterval(session);

    // The currency the user has chosen now, also for sessions recorded
    // under another.
    const nivra_system::INSTRUMENT_CONFIG instrument =
        BufferTable::snapshot<InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
    // Without a consumed reading the cost is worked out for 0 energy. The energy cost comes from
    // the session but the symbol from the instrument's present settings, and no amount is
    // converted between currencies here.
    m_form->labelTotalEnergyCostValue->setText(formatting::formatEnergyCost(
        consumed ? consumed->getValue() : 0.0f, session.getEnergyCost(), nivra_system::currencySymbol(instrument)));
}

void SessionDemandPage::updateElapsedTime(const session::LoggingSession& session)
{
    m_form->labelMeasurementDuration->setText(sessionElapsedTimeText(session));
}

void SessionDemandPage::changeEvent(QEvent* event)
{
    // Only a language change touches the form. Other change events can arrive while setupUi is
    // still running, as setting the style sheet sends one, and at that point the labels do not
    // exist yet.
    if (event->type() == QEvent::LanguageChange) {
        // The elapsed time and interval texts keep their old language until the next setSession or
        // updateValues writes them again.
        m_form->retranslateUi();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
