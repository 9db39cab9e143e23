/*
 * Stacks a plus button, a value label and a minus button, and steps a whole number through an
 * inclusive range. The constructor builds the parts and ties the buttons to the step slots;
 * setUp() then supplies range, start value, sizes and images, so it belongs before the first
 * showing. Each step changes the value, emits any signals and last rewrites the label.
 */
#include "widgets/largeverticalspinbox.h"

#include "images/imageresources.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

struct ColumnLook
{
    int width;
    const char* plus;
    // Bare declarations apply to the label itself, while the buttons need selectors to tell the
    // pressed image from the normal one.
    const char* value;
    const char* minus;
};

const ColumnLook DATE_LOOK = {
    69,
    "QPushButton{background-image: url(:/images/date-time-editor/addition_date.png);}QPushButton:pressed {   "
    "background-image: url(:/images/date-time-editor/addition_date-pressed.png);}",
    "background-image: url(:/images/date-time-editor/background_date.png);",
    "QPushButton{background-image: url(:/images/date-time-editor/subtraction_date.png);}QPushButton:pressed {   "
    "background-image: url(:/images/date-time-editor/subtraction_date-pressed.png);}"};

const ColumnLook TIME_LOOK = {
    44,
    "QPushButton{background-image: url(:/images/date-time-editor/addition_time.png);}QPushButton:pressed {   "
    "background-image: url(:/images/date-time-editor/addition_time-pressed.png);}",
    "background-image: url(:/images/date-time-editor/background_time.png);",
    "QPushButton{background-image: url(:/images/date-time-editor/subtraction_time.png);}QPushButton:pressed {   "
    "background-image: url(:/images/date-time-editor/subtraction_time-pressed.png);}"};

constexpr int BUTTON_HEIGHT = 38;
constexpr int VALUE_HEIGHT = 51;

} // namespace

// The pointers are not usable until setupUi() has run. The widgets are children of the form passed
// in and are deleted with it, not with this struct.
struct LargeVerticalSpinBox::Form
{
    QVBoxLayout* verticalLayout;
    QPushButton* buttonPlus;
    QLabel* labelValue;
    QPushButton* buttonMinus;

    void setupUi(QWidget* form)
    {
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("LargeVerticalSpinBox"));
        form->setWindowTitle(QStringLiteral("Form"));
        form->resize(103, 300);
        form->setStyleSheet(QStringLiteral("QLabel {\n\tfont-size: 20px;\n\tfont-weight: bold;\n}"));
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        buttonPlus = new QPushButton(form);
        buttonPlus->setObjectName(QStringLiteral("buttonPlus"));
        buttonPlus->setFocusPolicy(Qt::NoFocus);
        verticalLayout->addWidget(buttonPlus);
        labelValue = new QLabel(form);
        labelValue->setObjectName(QStringLiteral("labelValue"));
        labelValue->setAlignment(Qt::AlignCenter);
        verticalLayout->addWidget(labelValue);
        buttonMinus = new QPushButton(form);
        buttonMinus->setObjectName(QStringLiteral("buttonMinus"));
        buttonMinus->setFocusPolicy(Qt::NoFocus);
        verticalLayout->addWidget(buttonMinus);
    }
};

LargeVerticalSpinBox::LargeVerticalSpinBox(QWidget* parent) : QWidget(parent), m_form(new Form)
{
    ensureImageResources();
    m_form->setupUi(this);
    for (QPushButton* button : {m_form->buttonPlus, m_form->buttonMinus}) {
        // Each repeat emits clicked again, so holding a button runs the same slot as tapping it:
        // after the first second, about five steps a second.
        button->setAutoRepeat(true);
        button->setAutoRepeatDelay(AUTO_REPEAT_DELAY_MS);
        button->setAutoRepeatInterval(AUTO_REPEAT_INTERVAL_MS);
    }
    connect(m_form->buttonPlus, &QPushButton::clicked, this, &LargeVerticalSpinBox::incrementValue);
    connect(m_form->buttonMinus, &QPushButton::clicked, this, &LargeVerticalSpinBox::decrementValue);
    showValue();
}

// Defined here because unique_ptr needs the complete Form to delete it.
LargeVerticalSpinBox::~LargeVerticalSpinBox() = default;

void LargeVerticalSpinBox::setUp(bool dateStyle, int minimum, int maximum, int value, bool wrap)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_wrap = wrap;
    // Clamped without emitting changed(): in a range of 1 to 12, 0 becomes 1 and 15 becomes 12.
    // The minimum must not exceed the maximum.
    m_value = qMin(qMax(value, minimum), maximum);
    const ColumnLook& look = dateStyle ? DATE_LOOK : TIME_LOOK;
    m_form->buttonPlus->setFixedSize(look.width, BUTTON_HEIGHT);
    m_form->buttonPlus->setStyleSheet(QString::fromLatin1(look.plus));
    m_form->labelValue->setFixedSize(look.width, VALUE_HEIGHT);
    m_form->labelValue->setStyleSheet(QString::fromLatin1(look.value));
    m_form->buttonMinus->setFixedSize(look.width, BUTTON_HEIGHT);
    m_form->buttonMinus->setStyleSheet(QString::fromLatin1(look.minus));
    showValue();
}

void LargeVerticalSpinBox::setValueTexts(const QMap<int, QString>& texts)
{
    m_valueTexts = texts;
    showValue();
}

QString LargeVerticalSpinBox::text() const
{
    return m_form->labelValue->text();
}

// Steps first and checks afterwards. In a range of 0 to 59, 59 goes to 60, which wraps to 0 and
// emits changed(), then crossedUpperLimit(); without wrap it returns to 59 and emits nothing.
// Listeners already get the new value(), but text() still gives the former text until showValue()
// runs.
void LargeVerticalSpinBox::incrementValue()
{
    ++m_value;
    if (m_value <= m_maximum) {
        emit changed();
    } else if (m_wrap) {
        m_value = m_minimum;
        emit changed();
        emit crossedUpperLimit();
    } else {
        m_value = m_maximum;
    }
    showValue();
}

void LargeVerticalSpinBox::decrementValue()
{
    --m_value;
    if (m_value >= m_minimum) {
        emit changed();
    } else if (m_wrap) {
        // In a range of 1 to 12, 1 has dropped to 0 and becomes 12 here, before the signals, so a
        // listener reads the wrapped value.
        m_value = m_maximum;
        emit changed();
        emit crossedLowerLimit();
    } else {
        m_value = m_minimum;
    }
    showValue();
}

void LargeVerticalSpinBox::showValue()
{
    const auto text = m_valueTexts.constFind(m_value);
    // Values missing from the map are shown as digits, padded to at least two: 7 gives 07, 2024
    // stays 2024.
    m_form->labelValue->setText(text != m_valueTexts.constEnd() ? *text
                                                                : QStringLiteral("%1").arg(m_value, 2, 10, QChar('0')));
}

} // namespace nivra_ui
