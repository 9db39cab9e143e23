#pragma once

#include "session/sessiontiming.h"

#include <QWidget>

#include <memory>

class QEvent;
class QShowEvent;

namespace nivra_ui {

class ViewHost;

// The averaging interval of a logging session: the intervals on offer with
// the one recommended for the planned duration marked, and how much memory
// the session takes with the chosen one. An interval too short for the
// planned duration is accepted only when the user agrees that the duration
// shrinks to what fits.
class SessionTrendIntervalPage : public QWidget
{
    Q_OBJECT

public:
    explicit SessionTrendIntervalPage(ViewHost& host, QWidget* parent = nullptr);
    ~SessionTrendIntervalPage() override;

    void setTiming(int trendInterval, const session::SessionTiming& timing, int demandInterval);
    int getTrendInterval() const;

signals:
    void trendIntervalAccepted();

public slots:
    void updateMemoryEstimation();
    void acceptTrendInterval();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void fillList();
    void selectInterval(int seconds);
    qint64 plannedSeconds(int interval) const;
    size_t requiredBytes(int interval) const;
    QString durationText(int interval) const;
    void retranslate();

    ViewHost& m_host;
    std::unique_ptr<Form> m_form;
    session::SessionTiming m_timing;
    int m_demandInterval;
};

} // namespace nivra_ui
