/*
 * Edits a date and time in five spin box columns, which hold the value themselves; only the half
 * of the day is kept apart, in m_am. setDateTime() gives the columns their ranges and values, and
 * getDateTime() puts them together again. In between, signals link the columns: one that crosses
 * its limit steps the next larger one, and a changed month or year trims the day. In 12-hour form
 * the hour column counts 0 to 11, so a new form needs a setDateTime() before the columns fit it.
 */
#include "widgets/datetimeeditor.h"

#include "images/imageresources.h"

#include "widgets/largeverticalspinbox.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// Set on the editor, these rules also reach its child widgets. #frameAmPm and #buttonAmPm are
// object names given in Form::setupUi().
const char* const FORM_STYLE = "* {\n"
                               "\tbackground: solid #dadee0;\n"
                               "}\n"
                               "\n"
                               "QLabel {\n"
                               "\tfont-size: 20px;\n"
                               "\tfont-weight: bold;\n"
                               "}\n"
                               "\n"
                               "QPushButton {\n"
                               "\tborder-radius: 0px;\n"
                               "\tborder: 0px;\n"
                               "}\n"
                               "\n"
                               "#frameAmPm {\n"
                               "\tmin-width: 55px;\n"
                               "\tmax-width: 55px;\n"
                               "}\n"
                               "\n"
                               "#buttonAmPm {\n"
                               "\tcolor: white;\n"
                               "\tfont-size: 20px;\n"
                               "\tfont-weight: bold;\n"
                               "\tbackground-image: url(:/images/date-time-editor/ampm.png);\n"
                               "\tpadding-bottom: 5px;\n"
                               "}\n"
                               "\n"
                               "#buttonAmPm:pressed {\n"
                               "\tbackground-image: url(:/images/date-time-editor/ampm-pressed.png);\n"
                               "}\n"
                               "\n"
                               "#buttonAmPm:disabled {\n"
                               "\tcolor: grey;\n"
                               "\tbackground-color: black;\n"
                               "}";

} // namespace

// Plain pointers into the widget tree: the editor owns the widgets and layouts through Qt's parent
// links, and deleting the Form frees none of them. They are unset until setupUi() has run.
struct DateTimeEditor::Form
{
    QHBoxLayout* horizontalLayout;
    LargeVerticalSpinBox* spinboxDay;
    LargeVerticalSpinBox* spinboxMonth;
    LargeVerticalSpinBox* spinboxYear;
    LargeVerticalSpinBox* spinboxHour;
    LargeVerticalSpinBox* spinboxMinute;
    QSpacerItem* spacerAmPm;
    QFrame* frameAmPm;
    QVBoxLayout* verticalLayout;
    QPushButton* buttonAmPm;

    void setupUi(QWidget* form)
    {
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("DateTimeEditor"));
        form->setWindowTitle(QStringLiteral("Form"));
        form->resize(400, 300);
        form->setStyleSheet(QString::fromLatin1(FORM_STYLE));
        horizontalLayout = new QHBoxLayout(form);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        const auto spinbox = [form](const char* name) {
            auto* box = new LargeVerticalSpinBox(form);
            box->setObjectName(QString::fromLatin1(name));
            return box;
        };
        // Fixed gaps: 10 pixels within the date and within the time, 20 between the two groups.
        const auto spacer = [this](int width) {
            horizontalLayout->addItem(new QSpacerItem(width, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        };
        spinboxDay = spinbox("spinboxDay");
        horizontalLayout->addWidget(spinboxDay);
        spacer(10);
        spinboxMonth = spinbox("spinboxMonth");
        horizontalLayout->addWidget(spinboxMonth);
        spacer(10);
        spinboxYear = spinbox("spinboxYear");
        horizontalLayout->addWidget(spinboxYear);
        spacer(20);
        spinboxHour = spinbox("spinboxHour");
        horizontalLayout->addWidget(spinboxHour);
        spacer(10);
        spinboxMinute = spinbox("spinboxMinute");
        horizontalLayout->addWidget(spinboxMinute);
        // Kept by pointer, unlike the other gaps, because setDateTime() closes it in 24-hour form.
        spacerAmPm = new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
        horizontalLayout->addItem(spacerAmPm);
        frameAmPm = new QFrame(form);
        frameAmPm->setObjectName(QStringLiteral("frameAmPm"));
        frameAmPm->setFrameShape(QFrame::NoFrame);
        verticalLayout = new QVBoxLayout(frameAmPm);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        buttonAmPm = new QPushButton(frameAmPm);
        buttonAmPm->setObjectName(QStringLiteral("buttonAmPm"));
        buttonAmPm->setEnabled(true);
        buttonAmPm->setFocusPolicy(Qt::NoFocus);
        // Only a first text; the constructor's setDateTime() replaces it through updateAmPm().
        buttonAmPm->setText(QStringLiteral("pm"));
        verticalLayout->addWidget(buttonAmPm);
        horizontalLayout->addWidget(frameAmPm);
    }
};

// Fills the columns before connecting anything, so the first values set off no carry and no
// modified().
DateTimeEditor::DateTimeEditor(QWidget* parent) : QWidget(parent), m_form(new Form)
{
    ensureImageResources();
    m_form->setupUi(this);
    // A plain widget leaves its background to whatever it is placed on;
    // the editor's grey shows between its columns on any page.
    setAttribute(Qt::WA_StyledBackground, true);
    m_form->buttonAmPm->setFixedSize(55, 36);
    setDateTime(QDateTime::currentDateTime());

    Form& ui = *m_form;
    connect(ui.buttonAmPm, &QPushButton::clicked, this, &DateTimeEditor::toggleAmPm);
    // The carry chain: each slot steps the next column through that box's own step, so a further
    // limit crossed there carries on. One minute past 23:59 on 31 December thus runs through hour,
    // day and month to the year.
    connect(ui.spinboxMinute, &LargeVerticalSpinBox::crossedUpperLimit, this, &DateTimeEditor::incrementHour);
    connect(ui.spinboxMinute, &LargeVerticalSpinBox::crossedLowerLimit, this, &DateTimeEditor::decrementHour);
    connect(ui.spinboxHour, &LargeVerticalSpinBox::crossedUpperLimit, this, &DateTimeEditor::incrementDay);
    connect(ui.spinboxHour, &LargeVerticalSpinBox::crossedLowerLimit, this, &DateTimeEditor::decrementDay);
    connect(ui.spinboxDay, &LargeVerticalSpinBox::crossedUpperLimit, this, &DateTimeEditor::incrementMonth);
    connect(ui.spinboxDay, &LargeVerticalSpinBox::crossedLowerLimit, this, &DateTimeEditor::decrementMonth);
    connect(ui.spinboxMonth, &LargeVerticalSpinBox::crossedUpperLimit, this, &DateTimeEditor::incrementYear);
    connect(ui.spinboxMonth, &LargeVerticalSpinBox::crossedLowerLimit, this, &DateTimeEditor::decrementYear);
    // Qt calls slots in the order of connection. validateDay() and updateAmPm() are connected
    // before modified(), so a listener that calls getDateTime() finds the day already trimmed and
    // the half of the day settled.
    connect(ui.spinboxMonth, &LargeVerticalSpinBox::changed, this, &DateTimeEditor::validateDay);
    connect(ui.spinboxYear, &LargeVerticalSpinBox::changed, this, &DateTimeEditor::validateDay);
    connect(ui.spinboxHour, &LargeVerticalSpinBox::changed, this, &DateTimeEditor::updateAmPm);
    // Connected after toggleAmPm(), so that listeners read the new half of the day.
    connect(ui.buttonAmPm, &QPushButton::clicked, this, &DateTimeEditor::modified);
    for (LargeVerticalSpinBox* box : {ui.spinboxMinute, ui.spinboxHour, ui.spinboxDay, ui.spinboxMonth, ui.spinboxYear})
        connect(box, &LargeVerticalSpinBox::changed, this, &DateTimeEditor::modified);
}

// Defined here because unique_ptr needs the complete Form to delete it, and the header only
// declares it.
DateTimeEditor::~DateTimeEditor() = default;

// This and the next four give access to the editor's own boxes, which it keeps owning; changes
// made in them run through the same connections.
LargeVerticalSpinBox* DateTimeEditor::spinboxDay() const
{
    return m_form->spinboxDay;
}

LargeVerticalSpinBox* DateTimeEditor::spinboxMonth() const
{
    return m_form->spinboxMonth;
}

LargeVerticalSpinBox* DateTimeEditor::spinboxYear() const
{
    return m_form->spinboxYear;
}

LargeVerticalSpinBox* DateTimeEditor::spinboxHour() const
{
    return m_form->spinboxHour;
}

LargeVerticalSpinBox* DateTimeEditor::spinboxMinute() const
{
    return m_form->spinboxMinute;
}

// Sets every column afresh for the current form. In 12-hour form 15:30 becomes hour 15 % 12 = 3
// with pm, and 00:05 becomes hour 0 with am, shown as 12.
void DateTimeEditor::setDateTime(const QDateTime& dateTime)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    Form& ui = *m_form;
    // The range comes from the new date, since the month and year columns still show the old one
    // here.
    ui.spinboxDay->setUp(true, 1, date.daysInMonth(), date.day(), true);
    ui.spinboxMonth->setUp(true, 1, 12, date.month(), true);
    QMap<int, QString> months;
    const QLocale locale;
    for (int month = 1; month <= 12; ++month)
        months.insert(month, locale.monthName(month, QLocale::ShortFormat));
    ui.spinboxMonth->setValueTexts(months);
    ui.spinboxYear->setUp(true, FIRST_YEAR, LAST_YEAR, date.year(), false);
    if (m_twelveHourMode) {
        ui.spinboxHour->setUp(false, 0, 11, time.hour() % 12, true);
        QMap<int, QString> hours;
        // Value 0 stands for twelve o'clock in both halves of the day; the other hours read 01 to
        // 11.
        hours.insert(0, QStringLiteral("12"));
        for (int hour = 1; hour <= 11; ++hour)
            hours.insert(hour, QStringLiteral("%1").arg(hour, 2, 10, QChar('0')));
        ui.spinboxHour->setValueTexts(hours);
        // Has to precede updateAmPm(), which works out the button's text from m_am and the hour
        // column.
        m_am = time.hour() < 12;
        updateAmPm();
    } else {
        // Drops the 12-hour texts, in which 0 reads as 12; midnight is hour 0 in this form.
        ui.spinboxHour->setValueTexts({});
        ui.spinboxHour->setUp(false, 0, 23, time.hour(), true);
    }
    ui.spinboxMinute->setUp(false, 0, 59, time.minute(), true);
    ui.buttonAmPm->setVisible(m_twelveHourMode);
    // Without am/pm the editor ends with its minute column, not with an
    // empty frame.
    ui.frameAmPm->setVisible(m_twelveHourMode);
    ui.spacerAmPm->changeSize(m_twelveHourMode ? 10 : 0, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // A spacer already in a layout takes its changed size only once the layout is invalidated.
    ui.horizontalLayout->invalidate();
}

// Builds the value from the columns and m_am; the seconds are always 0, whatever setDateTime() was
// given.
QDateTime DateTimeEditor::getDateTime() const
{
    const Form& ui = *m_form;
    const int year = ui.spinboxYear->value();
    const int month = ui.spinboxMonth->value();
    const int day = ui.spinboxDay->value();
    QDate date(year, month, day);
    // The year may have changed before the day column was trimmed: 29 February 2024 moved to 2025
    // reads as 28 February.
    if (!date.isValid() && month == 2 && day == 29)
        date = QDate(year, 2, 28);
    // The column's 0 to 11 becomes 0 to 23: 12 pm is 0 + 12 = 12, 11 pm is 11 + 12 = 23, and 12 am
    // stays 0.
    int hour = ui.spinboxHour->value();
    if (m_twelveHourMode && !m_am)
        hour += 12;
    return QDateTime(date, QTime(hour, ui.spinboxMinute->value(), 0, 0), Qt::LocalTime);
}

// Reads the time while the old form still holds. With the flag switched first, 3 pm would be read
// as hour 3 without its 12 hours.
void DateTimeEditor::toggleTimeFormat()
{
    const QDateTime shown = getDateTime();
    m_twelveHourMode = !m_twelveHourMode;
    setDateTime(shown);
    repaint();
}

// Asks for the first of the shown month, a valid date whatever the day column holds.
int DateTimeEditor::shownMonthDays() const
{
    return QDate(m_form->spinboxYear->value(), m_form->spinboxMonth->value(), 1).daysInMonth();
}

// Refits the day column to the shown month and puts it on the first or last day, so month and year
// must be set before the call.
void DateTimeEditor::setMonthDays(bool firstDay)
{
    const int days = shownMonthDays();
    m_form->spinboxDay->setUp(true, 1, days, firstDay ? 1 : days, true);
}

void DateTimeEditor::setMonthDays()
{
    setMonthDays(false);
}

void DateTimeEditor::incrementHour()
{
    m_form->spinboxHour->incrementValue();
}

void DateTimeEditor::decrementHour()
{
    m_form->spinboxHour->decrementValue();
}

// Runs when the hour column passes its top, which in 12-hour form happens twice a day. Only the
// step from 11 pm to 12 am, where m_am turns true, goes on to the day.
void DateTimeEditor::incrementDay()
{
    if (m_twelveHourMode) {
        m_am = !m_am;
        updateAmPm();
        // 11 am to 12 pm stays on the same day.
        if (!m_am)
            return;
    }
    m_form->spinboxDay->incrementValue();
}

// The mirror of incrementDay(): only 12 am back to 11 pm, where m_am turns false, reaches the day
// before.
void DateTimeEditor::decrementDay()
{
    if (m_twelveHourMode) {
        m_am = !m_am;
        updateAmPm();
        // 12 pm back to 11 am stays on the same day.
        if (m_am)
            return;
    }
    m_form->spinboxDay->decrementValue();
}

// The month steps first because setMonthDays() reads it: from 31 January the day column gets
// February's 28 or 29 days and shows 1.
void DateTimeEditor::incrementMonth()
{
    m_form->spinboxMonth->incrementValue();
    setMonthDays(true);
}

void DateTimeEditor::decrementMonth()
{
    m_form->spinboxMonth->decrementValue();
}

void DateTimeEditor::incrementYear()
{
    m_form->spinboxYear->incrementValue();
}

void DateTimeEditor::decrementYear()
{
    m_form->spinboxYear->decrementValue();
}

// Keeps the day where the month has it and lowers it otherwise: 31 March changed to April gives
// min(31, 30) = 30. Going back to March then leaves 30, as the earlier day is not remembered.
void DateTimeEditor::validateDay()
{
    const int days = shownMonthDays();
    m_form->spinboxDay->setUp(true, 1, days, qMin(m_form->spinboxDay->value(), days), true);
}

// Moves the time by twelve hours within the same date; unlike a carry from the hour column, it
// does not touch the day.
void DateTimeEditor::toggleAmPm()
{
    m_am = !m_am;
    updateAmPm();
}

void DateTimeEditor::updateAmPm()
{
    if (!m_twelveHourMode)
        return;
    // The hour getDateTime() would give, also while a carry passes through
    // a day the shown month does not have.
    const int hour = m_form->spinboxHour->value() + (m_am ? 0 : 12);
    // With the column at 0 to 11 this confirms m_am, and just the text follows: 3 with pm gives
    // 15, so pm stays.
    m_am = hour < 12;
    m_form->buttonAmPm->setText(m_am ? tr("am") : tr("pm"));
}

} // namespace nivra_ui
