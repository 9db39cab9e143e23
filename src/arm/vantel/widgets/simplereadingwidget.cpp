/*
 * Shows a reading as one line inside a frame: prefix, value, then a nested frame with unit and
 * symbol, all between two expanding spacers. The constructor builds the widgets, has them polished
 * and then hands the labels, the line's layout and the spacers to the base class. A size mode
 * changes the look by replacing the frame's whole style sheet, whose rules find the labels by
 * their object names. Renaming an object therefore means changing both style texts as well.
 */
#include "widgets/simplereadingwidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// The look of size mode 1, which the form starts with.
const char* const INITIAL_STYLE = "* {font-family: \"Tahoma\";}\n"
                                  "#frameReading {max-width: 200px;}\n"
                                  "#labelValuePrefix {font-weight: normal; font-size: 12px;}\n"
                                  "#labelValue {font-weight: bold; font-size: 24px; padding-bottom: -3px;}\n"
                                  "#labelUnit {font-weight: normal; font-size: 14px;}\n"
                                  "#labelValueSymbol {min-width: 12px; max-width: 12px; padding-bottom: 1px;}";

// Markers 1 to 3 are the font sizes of prefix, value and unit, 4 to 7 the bottom paddings of
// prefix, value, unit and symbol. Marker 8 stands twice, as minimum and maximum, and so fixes the
// symbol's width. The numbers have to match the order of the arg() calls in applyLabelStyle.
const char* const STYLE_TEMPLATE = "* {font-family: \"Tahoma\";}\n"
                                   "#frameReading {max-width: 200px;}\n"
                                   "#labelValuePrefix {font-weight: normal; font-size: %1px; padding-bottom: %4px;}\n"
                                   "#labelValue {font-weight: bold; font-size: %2px; padding-bottom: %5px;}\n"
                                   "#labelUnit {font-weight: normal; font-size: %3px; padding-bottom: %6px;}\n"
                                   "#labelValueSymbol {min-width: %8px; max-width: %8px; padding-bottom: %7px;}";

// Sets family and weight and leaves the size to the style sheet, which also wins over this font
// wherever both set the same property.
QFont tahoma(bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setBold(bold);
    return font;
}

} // namespace

// Plain pointers into the widget tree. Qt deletes the widgets and layouts through their parents,
// not through this struct.
struct SimpleReadingWidget::Form
{
    QVBoxLayout* verticalLayout;
    QFrame* frameReading;
    QHBoxLayout* horizontalLayout_2;
    // Both spacers expand alike, so as built they share the free width equally and the texts stand
    // in the middle.
    QSpacerItem* leftSpacer;
    QLabel* labelValuePrefix;
    QLabel* labelValue;
    // Unit and symbol share a frame of their own so that one fixed width can cover both, whatever
    // the length of the unit text.
    QFrame* frameUnitAndSymbol;
    QHBoxLayout* horizontalLayout;
    QLabel* labelUnit;
    QLabel* labelValueSymbol;
    QSpacerItem* rightSpacer;

    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("SimpleReadingWidget"));
        form->setWindowTitle(QStringLiteral("Form"));
        form->resize(230, 49);
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);

        frameReading = new QFrame(form);
        frameReading->setObjectName(QStringLiteral("frameReading"));
        // 16777215 is Qt's own upper limit for a widget's size, so the height stays unrestricted
        // and just the width is capped.
        frameReading->setMaximumSize(202, 16777215);
        frameReading->setFrameShape(QFrame::StyledPanel);
        frameReading->setFrameShadow(QFrame::Sunken);
        // Set on the frame and not on the whole widget, so the \"*\" rule reaches the frame and
        // its children and nothing outside. applyLabelStyle has to replace the sheet on this same
        // frame.
        frameReading->setStyleSheet(QString::fromLatin1(INITIAL_STYLE));
        horizontalLayout_2 = new QHBoxLayout(frameReading);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(2);

        leftSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_2->addItem(leftSpacer);

        labelValuePrefix = new QLabel(frameReading);
        labelValuePrefix->setObjectName(QStringLiteral("labelValuePrefix"));
        labelValuePrefix->setFont(tahoma(false));
        // Prefix, value, unit and symbol are all aligned to the bottom, so a label's bottom
        // padding shifts its text against the lower edge of the line.
        labelValuePrefix->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        horizontalLayout_2->addWidget(labelValuePrefix);

        labelValue = new QLabel(frameReading);
        labelValue->setObjectName(QStringLiteral("labelValue"));
        labelValue->setFont(tahoma(true));
        labelValue->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        horizontalLayout_2->addWidget(labelValue);

        frameUnitAndSymbol = new QFrame(frameReading);
        frameUnitAndSymbol->setObjectName(QStringLiteral("frameUnitAndSymbol"));
        horizontalLayout = new QHBoxLayout(frameUnitAndSymbol);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        labelUnit = new QLabel(frameUnitAndSymbol);
        labelUnit->setObjectName(QStringLiteral("labelUnit"));
        labelUnit->setFont(tahoma(false));
        labelUnit->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        horizontalLayout->addWidget(labelUnit);
        labelValueSymbol = new QLabel(frameUnitAndSymbol);
        labelValueSymbol->setObjectName(QStringLiteral("labelValueSymbol"));
        labelValueSymbol->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        horizontalLayout->addWidget(labelValueSymbol);
        horizontalLayout_2->addWidget(frameUnitAndSymbol);

        rightSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_2->addItem(rightSpacer);

        verticalLayout->addWidget(frameReading);
    }
};

SimpleReadingWidget::SimpleReadingWidget(QWidget* parent)
    : ReadingWidgetBase(parent)
    , m_form(new Form)
{
    m_form->setupUi(this);
    // Polished now, with the form's own style: Qt keeps the first style of a
    // label polished later than its frame's next style change, so the power
    // factor's prefix would never take the fonts of a size mode.
    ensurePolished();
    setLabels(m_form->labelValuePrefix, m_form->labelValue, m_form->labelUnit, m_form->labelValueSymbol);
    setValueLine(m_form->horizontalLayout_2, m_form->leftSpacer, m_form->rightSpacer);
    // Tells a surrounding layout to ask for the size hint again now that the line is complete.
    updateGeometry();
}

// Defined here because the unique_ptr needs the complete Form to delete it, and the header just
// declares that type.
SimpleReadingWidget::~SimpleReadingWidget() = default;

// Equal minimum and maximum make the width fixed. The style sheets carry a max-width of 200px for
// the same frame, a second limit to mind when choosing wider values.
void SimpleReadingWidget::setReadingFrameWidth(int width)
{
    m_form->frameReading->setMinimumWidth(width);
    m_form->frameReading->setMaximumWidth(width);
}

void SimpleReadingWidget::setUnitFrameWidth(int width)
{
    m_form->frameUnitAndSymbol->setMinimumWidth(width);
    m_form->frameUnitAndSymbol->setMaximumWidth(width);
}

void SimpleReadingWidget::applySizeMode(int mode)
{
    // A size mode brings its own layout; callers that want another alignment
    // set it afterwards.
    setAlignment(ALIGN_CENTER);
    switch (mode) {
    case 0:
        // The arguments are three font sizes, then four bottom paddings, then the symbol's width:
        // here all texts are 12px, the paddings 0, 0, 0 and 1, and the symbol is 6px wide.
        applyLabelStyle(12, 12, 12, 0, 0, 0, 1, 6);
        break;
    case 2:
        applyLabelStyle(24, 36, 24, -1, -3, -1, -1, 16);
        break;
    case 3:
        applyLabelStyle(24, 48, 24, -1, -6, -1, -1, 25);
        break;
    // Unknown modes end here too. After mode 3 a change to mode 1 leaves the value at 48px; just
    // the alignment goes back to the centre.
    default:
        // Mode 1 keeps whatever look the widget has.
        break;
    }
}

// Replaces the complete sheet, so nothing of the earlier look remains and a call has to supply all
// eight numbers.
void SimpleReadingWidget::applyLabelStyle(int prefixPx, int valuePx, int unitPx, int prefixPad, int valuePad,
                                          int unitPad, int symbolPad, int symbolWidth)
{
    // Each arg() fills the lowest marker still left, so the order of the calls decides which
    // number goes where. For mode 3 the value's rule becomes \"font-size: 48px; padding-bottom:
    // -6px\", and the last call puts 25 into both width rules.
    m_form->frameReading->setStyleSheet(QString::fromLatin1(STYLE_TEMPLATE)
                                            .arg(prefixPx)
                                            .arg(valuePx)
                                            .arg(unitPx)
                                            .arg(prefixPad)
                                            .arg(valuePad)
                                            .arg(unitPad)
                                            .arg(symbolPad)
                                            .arg(symbolWidth));
}

} // namespace nivra_ui
