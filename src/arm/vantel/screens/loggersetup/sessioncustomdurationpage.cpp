/*
 * Lets the user key in a session length as whole days or whole hours, with the longest length the
 * current intervals allow shown beside the keypad. setDuration() must run first: it stores the two
 * intervals, picks the unit and gives the keypad its value and range. After that the Days and
 * Hours handlers convert the entry in place, and getDuration() turns it back into seconds. The
 * keypad holds a bare number, so m_daysMode alone says what it means, and the two must change
 * together.
 */
#include "screens/loggersetup/sessioncustomdurationpage.h"

#include "formatting/durationformatting.h"
#include "keyboard/numerickeyboard.h"
#include "session/sessiontiming.h"
#include "widgets/formwidgets.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace nivra_ui {

namespace {

constexpr int DAY_SECONDS = 86400;
constexpr int HOUR_SECONDS = 3600;
// Up to two days and three hours reads better as hours.
constexpr int LONGEST_IN_HOURS = 176399;

// The # selectors match the object names given in setupUi() and switchHalf(), so renaming a widget
// there silently drops its styling. The fixed widths fit together: of the page's 461 pixels, 162
// go to the title and 148 to the keypad, leaving 151 for two 70-pixel buttons side by side.
const char* const PAGE_STYLE_SHEET =
    "* {\n    background-color: #dadee0;\n}\n\n"
    "#frameDurationTitle {\n    min-width: 162px;\n    max-width: 162px;\n}\n\n"
    "#frameKeyboard {\n    min-width: 148px;\n    max-width: 148px;\n}\n\n"
    "#labelDurationTitle, #labelMaxDurationValue {\n    font-size: 14px;\n    font-weight: bold;\n}\n\n"
    "#labelMaxDurationTitle {\n    font-size: 14px;\n    font-weight: normal;\n}\n\n"
    "#frameButtons QToolButton {\n    min-width: 70px;\n    max-width: 70px;\n    min-height: 36px;\n"
    "    max-height: 36px;\n    color: white;\n    font-size: 14px;\n    font-weight: bold;\n    border: none;\n}\n\n"
    "#buttonDays {\n    background-image: url(:/images/keyboard-buttons/toggle_key_left_up_70px_x_36px);\n}\n"
    "#buttonDays:checked {\n    background-image: url(:/images/keyboard-buttons/toggle_key_left_down_70px_x_36px);\n}\n"
    "#buttonHours {\n    background-image: url(:/images/keyboard-buttons/toggle_key_right_up_70px_x_36px);\n}\n"
    "#buttonHours:checked {\n"
    "    background-image: url(:/images/keyboard-buttons/toggle_key_right_down_70px_x_36px);\n}\n";

// The context string is the lookup key in the translation catalogue. If it differs from the one
// the catalogue uses, the English source text is shown.
QString formText(const char* text)
{
    return QCoreApplication::translate("SessionCustomDurationPage", text);
}

// Each half is checkable on its own and not tied to the other, so a click flips only the clicked
// one; showMode() keeps the pair consistent. Without a focus policy of its own, a tap on it leaves
// keyboard focus where it was.
QToolButton* switchHalf(QWidget* parent, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// The pointers do not own anything: each widget is deleted by its Qt parent, and the spacers by
// their layouts.
struct SessionCustomDurationPage::Form
{
    QLabel* labelDurationTitle = nullptr;
    NumericKeyboard* widgetNumericKeyboard = nullptr;
    QToolButton* buttonDays = nullptr;
    QToolButton* buttonHours = nullptr;
    QLabel* labelMaxDurationTitle = nullptr;
    QLabel* labelMaxDurationValue = nullptr;

    void setupUi(QWidget* page)
    {
        if (page->objectName().isEmpty())
            page->setObjectName(QStringLiteral("SessionCustomDurationPage"));
        page->resize(461, 213);
        page->setWindowTitle(QStringLiteral("Form"));
        page->setStyleSheet(QString::fromLatin1(PAGE_STYLE_SHEET));

        auto* layout = new QHBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        QFrame* titleFrame = namedFrame(page, QStringLiteral("frameDurationTitle"));
        auto* titleColumn = new QVBoxLayout(titleFrame);
        QFrame* titleInner = namedFrame(titleFrame, QStringLiteral("frameTitleInner"));
        auto* titleRow = new QHBoxLayout(titleInner);
        labelDurationTitle = namedLabel(titleInner, QStringLiteral("labelDurationTitle"));
        titleRow->addWidget(labelDurationTitle);
        titleColumn->addWidget(titleInner);
        titleColumn->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        QFrame* keyboardFrame = namedFrame(page, QStringLiteral("frameKeyboard"));
        auto* keyboardColumn = new QVBoxLayout(keyboardFrame);
        // The keypad needs all of the frame's width.
        keyboardColumn->setContentsMargins(0, 9, 0, 0);
        widgetNumericKeyboard = new NumericKeyboard(keyboardFrame);
        widgetNumericKeyboard->setObjectName(QStringLiteral("widgetNumericKeyboard"));
        keyboardColumn->addWidget(widgetNumericKeyboard);

        QFrame* valueFrame = namedFrame(page, QStringLiteral("frameValue"));
        auto* valueColumn = new QVBoxLayout(valueFrame);
        valueColumn->setSpacing(5);
        QFrame* buttons = namedFrame(valueFrame, QStringLiteral("frameButtons"));
        auto* buttonRow = new QHBoxLayout(buttons);
        buttonRow->setSpacing(0);
        buttonDays = switchHalf(buttons, "buttonDays");
        buttonHours = switchHalf(buttons, "buttonHours");
        buttonRow->addWidget(buttonDays);
        buttonRow->addWidget(buttonHours);
        labelMaxDurationTitle = namedLabel(valueFrame, QStringLiteral("labelMaxDurationTitle"));
        // Placeholder text that stays only until setDuration() writes the real maximum.
        labelMaxDurationValue =
            namedLabel(valueFrame, QStringLiteral("labelMaxDurationValue"), QStringLiteral("5054 Days"));
        valueColumn->addWidget(buttons);
        valueColumn->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
        valueColumn->addWidget(labelMaxDurationTitle);
        valueColumn->addWidget(labelMaxDurationValue);
        valueColumn->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        layout->addWidget(titleFrame);
        layout->addWidget(keyboardFrame);
        layout->addWidget(valueFrame);
    }
};

// The intervals and the mode are only starting values. Neither button is checked and the keypad
// has no range from this page until setDuration() is called.
SessionCustomDurationPage::SessionCustomDurationPage(QWidget* parent)
    : QWidget(parent), m_form(std::make_unique<Form>()), m_trendInterval(60), m_demandInterval(300), m_daysMode(true)
{
    m_form->setupUi(this);
    retranslate();
    connect(m_form->buttonDays, &QToolButton::clicked, this, &SessionCustomDurationPage::onDaysClicked);
    connect(m_form->buttonHours, &QToolButton::clicked, this, &SessionCustomDurationPage::onHoursClicked);
    // The keypad's Enter is passed straight on as this page's own signal, without checking the
    // entry here.
    connect(m_form->widgetNumericKeyboard, &NumericKeyboard::acceptedByEnterKey, this,
            &SessionCustomDurationPage::customDurationAccepted);
}

// Defined here because destroying m_form needs the complete Form type.
SessionCustomDurationPage::~SessionCustomDurationPage() = default;

// The maximum's value is not set here, since it depends on the mode and the intervals and not only
// on the language.
void SessionCustomDurationPage::retranslate()
{
    m_form->labelDurationTitle->setText(formText("Duration:"));
    m_form->buttonDays->setText(formText("Days"));
    m_form->buttonHours->setText(formText("Hours"));
    m_form->labelMaxDurationTitle->setText(formText("Maximum Duration:"));
}

// Sets both buttons from m_daysMode, which is the authority; the buttons' own checked state is
// never read.
void SessionCustomDurationPage::showMode()
{
    m_form->buttonDays->setChecked(m_daysMode);
    m_form->buttonHours->setChecked(!m_daysMode);
}

void SessionCustomDurationPage::setDuration(int seconds, int trendInterval, int demandInterval)
{
    m_trendInterval = trendInterval;
    m_demandInterval = demandInterval;
    // The limit is cut to the int range before the cast, as a larger 64-bit value would not
    // survive it.
    const int maximum = int(qMin<qint64>(session::getMaxDurationForIntervals(trendInterval, demandInterval),
                                         std::numeric_limits<int>::max()));
    // Days are used only for a longer duration that is a whole number of days, and only if the
    // maximum reaches one day. So 259200 seconds opens as 3 days, while 180000 opens as 50 hours
    // because 7200 seconds are left over.
    m_daysMode = !(seconds <= LONGEST_IN_HOURS || seconds % DAY_SECONDS != 0 || maximum < DAY_SECONDS);
    if (m_daysMode) {
        m_form->widgetNumericKeyboard->setIntValue(seconds / DAY_SECONDS, 1, maximum / DAY_SECONDS);
        m_form->labelMaxDurationValue->setText(formatting::formatDays(maximum));
    } else {
        // Division drops any part of an hour, so 5400 seconds is shown as 1. The maximum is
        // rounded down too, which keeps the highest allowed entry within the real limit.
        m_form->widgetNumericKeyboard->setIntValue(seconds / HOUR_SECONDS, 1, maximum / HOUR_SECONDS);
        m_form->labelMaxDurationValue->setText(formatting::formatHours(maximum));
    }
    showMode();
}

void SessionCustomDurationPage::onDaysClicked()
{
    const int maximum = int(qMin<qint64>(session::getMaxDurationForIntervals(m_trendInterval, m_demandInterval),
                                         std::numeric_limits<int>::max()));
    // Nothing is converted if days are already in use, as a second division by 24 would corrupt
    // the entry, or if the maximum is under a day, as the range would then run from 1 to 0.
    if (!m_daysMode && maximum >= DAY_SECONDS) {
        NumericKeyboard* keypad = m_form->widgetNumericKeyboard;
        keypad->setClearOnNextKey(true);
        // Only whole days are kept: 50 hours become 2 days, and switching back gives 48 hours.
        keypad->setIntValue(keypad->getIntValue() / 24, 1, maximum / DAY_SECONDS);
        m_form->labelMaxDurationValue->setText(formatting::formatDays(maximum));
        m_daysMode = true;
    }
    // Needed even when nothing was converted, because the click has already flipped the button's
    // checked state.
    showMode();
}

void SessionCustomDurationPage::onHoursClicked()
{
    // Unlike the switch to days, this needs no check of the maximum. The mode test keeps a
    // repeated tap from multiplying the entry by 24 again.
    if (m_daysMode) {
        const int maximum = int(qMin<qint64>(session::getMaxDurationForIntervals(m_trendInterval, m_demandInterval),
                                             std::numeric_limits<int>::max()));
        NumericKeyboard* keypad = m_form->widgetNumericKeyboard;
        keypad->setClearOnNextKey(true);
        keypad->setIntValue(keypad->getIntValue() * 24, 1, maximum / HOUR_SECONDS);
        m_form->labelMaxDurationValue->setText(formatting::formatHours(maximum));
        m_daysMode = false;
    }
    showMode();
}

int SessionCustomDurationPage::getDuration() const
{
    // An entry beyond the limits is not accepted, but may still be read.
    const qint64 seconds =
        qint64(m_form->widgetNumericKeyboard->getIntValue()) * (m_daysMode ? DAY_SECONDS : HOUR_SECONDS);
    // The product is formed in 64 bits and then clamped: 30000 days are 2592000000 seconds, which
    // comes back as 2147483647. This bounds the result to int only, not to the session maximum.
    return int(qBound<qint64>(0, seconds, std::numeric_limits<int>::max()));
}

// The keypad makes this decision; getDuration() returns a number either way, so ask here before
// relying on it.
bool SessionCustomDurationPage::hasAcceptableInput() const
{
    return m_form->widgetNumericKeyboard->hasAcceptableInput();
}

void SessionCustomDurationPage::changeEvent(QEvent* event)
{
    // Only the fixed texts are renewed, so the entry, its unit and its range survive a language
    // change.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
