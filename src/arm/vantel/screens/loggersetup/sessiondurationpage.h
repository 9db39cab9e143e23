#pragma once

#include "session/sessiontiming.h"

#include <QDateTime>
#include <QPair>
#include <QWidget>

#include <memory>

class QEvent;
class QShowEvent;

namespace nivra_ui {

class ViewHost;

// How long a logging session is planned to run: the duration options, how
// much of the memory the chosen one takes, and the planned start and end
// when the start is fixed. The page works on a copy of the session's timing
// that the custom duration and start/end pages feed; a duration that does
// not fit is accepted only with a longer averaging interval the user
// confirms.
class SessionDurationPage : public QWidget
{
    Q_OBJECT

public:
    explicit SessionDurationPage(ViewHost& host, QWidget* parent = nullptr);
    ~SessionDurationPage() override;

    void setTiming(const session::SessionTiming& timing, int trendInterval, int demandInterval);
    void setCustomDuration(int seconds);
    // Each pair: whether the time is fixed, and the time.
    void setStartAndEnd(QPair<bool, QDateTime> start, QPair<bool, QDateTime> end);

    session::SessionTiming getTiming() const;
    int getTrendInterval() const { return m_trendInterval; }
    int getCustomDuration() const { return m_customDuration; }
    bool isCustomDurationSelected() const;

signals:
    void durationAccepted();
    void durationOptionModified();

public slots:
    void updateDurationDetails();
    void acceptDuration();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void fillList();
    void selectOption(int option);
    int selectedOption() const;
    void updateItemText(int option);
    void retranslate();

    ViewHost& m_host;
    std::unique_ptr<Form> m_form;
    session::SessionTiming m_timing;
    int m_trendInterval;
    int m_demandInterval;
    int m_customDuration;
};

} // namespace nivra_ui
