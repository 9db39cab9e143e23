#pragma once

#include "model/minmaxavgreadingcontainerbase.h"

#include <QWidget>

#include <memory>

namespace session {
class LoggingSession;
}

namespace nivra_ui {

// A logging session's consumed active energy, its maximum demand with the
// moment it occurred and what the energy cost at the session's price.
class SessionDemandPage : public QWidget
{
    Q_OBJECT

public:
    explicit SessionDemandPage(QWidget* parent = nullptr);
    ~SessionDemandPage() override;

    void setSession(const session::LoggingSession& session);
    // `container` holds the session's demand readings.
    void updateValues(const model::MinMaxAvgReadingContainerBase& container, const session::LoggingSession& session);
    void updateElapsedTime(const session::LoggingSession& session);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void updateDemandInterval(const session::LoggingSession& session);

    std::unique_ptr<Form> m_form;
};

} // namespace nivra_ui
