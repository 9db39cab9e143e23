/*
 * Builds a form of two framed lines, the value above and the moment below, and hands its labels
 * and spacers to the base class, which does the updating. The constructor has to run setupUi
 * before it passes on the pointers, as they are unset until then. From there an update enters
 * through updateFromReading in the base, which fills the value line and calls updateTimestamp here
 * as its last step.
 */
#include "widgets/readingwidget.h"

#include "formatting/datetimeformatting.h"
#include "model/measurementreadingtimestamped.h"
#include "widgets/formwidgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// The selectors go by the object names set in setupUi, so a widget renamed there loses its rule
// here without any error. Equal minimum and maximum widths hold the symbol's column at 12 pixels
// whichever picture it shows.
const char* const FORM_STYLE = "* {font-family: \"Tahoma\";}\n"
                               "#frameReading, #frameTimestamp {max-width: 200px;}\n"
                               "#labelValuePrefix {font-weight: normal; font-size: 12px;}\n"
                               "#labelValue {font-weight: bold; font-size: 24px; padding-bottom: -3px;}\n"
                               "#labelUnit {font-weight: normal; font-size: 14px;}\n"
                               "#labelValueSymbol {min-width: 12px; max-width: 12px; padding-bottom: 1px;}\n"
                               "#frameTimestamp QLabel {font-size: 11px; padding-bottom: 1px;}";

} // namespace

// Plain pointers into the widget tree. The Qt parents own the widgets and layouts, so deleting the
// Form frees none of them, and the children live on until the QWidget destructor runs.
struct ReadingWidget::Form
{
    QVBoxLayout* verticalLayout;
    QFrame* frameReading;
    QHBoxLayout* horizontalLayout_2;
    QSpacerItem* leftSpacer;
    QLabel* labelValuePrefix;
    QLabel* labelValue;
    QLabel* labelUnit;
    QLabel* labelValueSymbol;
    QSpacerItem* rightSpacer;
    QFrame* frameTimestamp;
    QHBoxLayout* horizontalLayout;
    QLabel* labelTimestamp;

    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("ReadingWidget"));
        form->setWindowTitle(QStringLiteral("Form"));
        form->resize(230, 107);
        form->setStyleSheet(QString::fromLatin1(FORM_STYLE));
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);

        frameReading = new QFrame(form);
        frameReading->setObjectName(QStringLiteral("frameReading"));
        frameReading->setMaximumSize(202, 16777215);
        frameReading->setFrameShape(QFrame::StyledPanel);
        frameReading->setFrameShadow(QFrame::Raised);
        horizontalLayout_2 = new QHBoxLayout(frameReading);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(2);
        // This spacer and its twin after the symbol expand alike, so the line starts out centred,
        // as the base's initial alignment expects. The base keeps both pointers and resizes the
        // spacers when the alignment changes.
        leftSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_2->addItem(leftSpacer);
        // The texts given to the labels here are samples that stand until updates replace them.
        labelValuePrefix = new QLabel(QStringLiteral("PF"), frameReading);
        labelValuePrefix->setObjectName(QStringLiteral("labelValuePrefix"));
        labelValuePrefix->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        horizontalLayout_2->addWidget(labelValuePrefix);
        labelValue = new QLabel(QStringLiteral("1.234"), frameReading);
        labelValue->setObjectName(QStringLiteral("labelValue"));
        QFont bold(QStringLiteral("Tahoma"));
        bold.setBold(true);
        labelValue->setFont(bold);
        labelValue->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        horizontalLayout_2->addWidget(labelValue);
        labelUnit = new QLabel(QStringLiteral("Mvar"), frameReading);
        labelUnit->setObjectName(QStringLiteral("labelUnit"));
        labelUnit->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        horizontalLayout_2->addWidget(labelUnit);
        labelValueSymbol = new QLabel(frameReading);
        labelValueSymbol->setObjectName(QStringLiteral("labelValueSymbol"));
        horizontalLayout_2->addWidget(labelValueSymbol);
        rightSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_2->addItem(rightSpacer);
        verticalLayout->addWidget(frameReading);

        frameTimestamp = new QFrame(form);
        frameTimestamp->setObjectName(QStringLiteral("frameTimestamp"));
        frameTimestamp->setMaximumSize(202, 51);
        frameTimestamp->setFrameShape(QFrame::StyledPanel);
        frameTimestamp->setFrameShadow(QFrame::Raised);
        horizontalLayout = new QHBoxLayout(frameTimestamp);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(5);
        // The spacers around the timestamp are not kept in a member: setAlignment moves the value
        // line, while the moment below stays centred.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        labelTimestamp = new QLabel(QStringLiteral("1/27/2001 01:03am"), frameTimestamp);
        labelTimestamp->setObjectName(QStringLiteral("labelTimestamp"));
        labelTimestamp->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        horizontalLayout->addWidget(labelTimestamp);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addWidget(frameTimestamp);
    }
};

ReadingWidget::ReadingWidget(QWidget* parent)
    : ReadingWidgetBase(parent)
    , m_form(new Form)
{
    // setLabels hides the prefix and symbol labels straight away, so it needs the finished form.
    m_form->setupUi(this);
    setLabels(m_form->labelValuePrefix, m_form->labelValue, m_form->labelUnit, m_form->labelValueSymbol);
    setValueLine(m_form->horizontalLayout_2, m_form->leftSpacer, m_form->rightSpacer);
    updateGeometry();
}

// Defined here because the unique_ptr can delete a Form only where the struct is complete; the
// header just declares it.
ReadingWidget::~ReadingWidget() = default;

void ReadingWidget::updateTimestamp(const model::MeasurementReading* reading)
{
    // Only readings of a stored session carry a moment; any other shows none.
    const auto* timestamped = dynamic_cast<const model::MeasurementReadingTimestamped*>(reading);
    // The empty string clears the label, so the moment of an earlier reading does not stay beside
    // a newer value without one.
    const QString text = timestamped ? formatting::formatTimestampShort(timestamped->getTimestamp()) : QString();
    setTextWhenDifferent(m_form->labelTimestamp, text);
}

// The base declares this pure virtual, so it has to exist even with nothing to do. setSizeMode has
// stored the mode before the call, and the base also reads it for the power factor's prefix and
// sign column.
void ReadingWidget::applySizeMode(int /*mode*/)
{
    // The fonts stay; the size mode still picks the symbol pictures.
}

} // namespace nivra_ui
