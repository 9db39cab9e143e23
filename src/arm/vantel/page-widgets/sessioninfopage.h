#pragma once

#include <QWidget>

#include <memory>

class QEvent;

namespace session {
class LoggingSession;
}

namespace nivra_ui {

class ViewHost;

// The settings of one logging session at a glance, with two large buttons:
// start the session (or, once it runs or ran, show its measurement
// configuration) and edit its setup. The logger setup screen shows the
// session being prepared, the logger view the active one. Before it asks
// for a start it checks the acquisition service's session against the
// clock and the free memory, and tells the user what stands in the way.
class SessionInfoPage : public QWidget
{
    Q_OBJECT

public:
    explicit SessionInfoPage(ViewHost& host, QWidget* parent = nullptr);
    ~SessionInfoPage() override;

    void setSession(const session::LoggingSession& session);
    void updateStartButton(int state);
    // Whether the screen showing the page can show a session's measurement
    // configuration; where it cannot, a session that is no longer idle gets
    // no button for it.
    void setConfigurationOffered(bool offered);
    // A start or stop was asked for and the screens were not refilled since.
    bool isRequestPending() const { return m_requestPending; }

signals:
    void sessionStartRequested();
    void sessionStopRequested();
    // The screen that shows the page decides whether it can show the
    // session's measurement configuration now.
    void measurementConfigurationRequested();

public slots:
    void requestSessionStart();
    void requestSessionStop();
    void requestSessionEdit();
    void requestMeasurementConfiguration();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    // False when a check refused the start (the user was told why).
    bool startChecksPass();

    ViewHost& m_host;
    std::unique_ptr<Form> m_form;
    bool m_requestPending;
    bool m_configurationOffered;
};

} // namespace nivra_ui
