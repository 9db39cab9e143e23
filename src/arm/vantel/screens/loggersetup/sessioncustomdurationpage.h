#pragma once

#include <QWidget>

#include <memory>

class QEvent;

namespace nivra_ui {

// The duration of a session's custom option, typed as whole days or whole
// hours on a keypad, limited to the longest duration that the free memory
// holds with the session's intervals.
class SessionCustomDurationPage : public QWidget
{
    Q_OBJECT

public:
    explicit SessionCustomDurationPage(QWidget* parent = nullptr);
    ~SessionCustomDurationPage() override;

    void setDuration(int seconds, int trendInterval, int demandInterval);
    int getDuration() const;
    bool hasAcceptableInput() const;
    bool isDaysMode() const { return m_daysMode; }

signals:
    void customDurationAccepted();

public slots:
    void onDaysClicked();
    void onHoursClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void showMode();
    void retranslate();

    std::unique_ptr<Form> m_form;
    int m_trendInterval;
    int m_demandInterval;
    bool m_daysMode;
};

} // namespace nivra_ui
