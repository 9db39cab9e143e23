#pragma once

#include <QDateTime>
#include <QWidget>

#include <memory>

namespace nivra_ui {

class LargeVerticalSpinBox;

// Day, month, year, hour and minute columns of large spin boxes, with an
// am/pm button in 12-hour form. The columns carry into each other like a
// clock: the minute past 59 steps the hour, the hour the day (in 12-hour
// form through am/pm), the day the month and the month the year, which
// stays within 2012..2037.
class DateTimeEditor : public QWidget
{
    Q_OBJECT

public:
    explicit DateTimeEditor(QWidget* parent = nullptr);
    ~DateTimeEditor() override;

    static constexpr int FIRST_YEAR = 2012;
    static constexpr int LAST_YEAR = 2037;

    // Shows a date and time as given (no time-zone conversion); emits
    // nothing.
    void setDateTime(const QDateTime& dateTime);
    QDateTime getDateTime() const;
    // Switches between the 12- and 24-hour forms, keeping the time.
    void toggleTimeFormat();
    // Chooses the form of the next setDateTime.
    void setTwelveHourMode(bool twelveHour) { m_twelveHourMode = twelveHour; }
    bool isTwelveHourMode() const { return m_twelveHourMode; }
    bool isAm() const { return m_am; }

    LargeVerticalSpinBox* spinboxDay() const;
    LargeVerticalSpinBox* spinboxMonth() const;
    LargeVerticalSpinBox* spinboxYear() const;
    LargeVerticalSpinBox* spinboxHour() const;
    LargeVerticalSpinBox* spinboxMinute() const;

signals:
    void modified();

public slots:
    void setMonthDays(bool firstDay);
    void setMonthDays();
    void incrementHour();
    void decrementHour();
    void incrementDay();
    void decrementDay();
    void incrementMonth();
    void decrementMonth();
    void incrementYear();
    void decrementYear();
    void toggleAmPm();
    void validateDay();
    void updateAmPm();

private:
    int shownMonthDays() const;

    struct Form;
    std::unique_ptr<Form> m_form;
    bool m_twelveHourMode = true;
    bool m_am = true;
};

} // namespace nivra_ui
