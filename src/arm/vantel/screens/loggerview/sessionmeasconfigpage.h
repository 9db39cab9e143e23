#pragma once

#include <QWidget>

#include <memory>

namespace session {
class LoggingSession;
}

namespace nivra_ui {

// How a logging session measured, from the configurations stored with it:
// study, wiring, nominal voltage, current range, ratios and AUX inputs.
class SessionMeasConfigPage : public QWidget
{
    Q_OBJECT

public:
    explicit SessionMeasConfigPage(QWidget* parent = nullptr);
    ~SessionMeasConfigPage() override;

    void setSession(const session::LoggingSession& session);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;
    std::unique_ptr<Form> m_form;
};

} // namespace nivra_ui
