#pragma once

#include <QWidget>

#include <memory>

class QEvent;
class QShowEvent;
class QSignalMapper;

namespace session {
class LoggingSession;
class SessionTiming;
} // namespace session

namespace nivra_ui {

class SessionSetupHost;
class ViewHost;

// The six settings of a logging session as a list of rows, each an option
// button with its value beside it. Name, energy cost and description are
// typed on the on-screen keyboards; duration and the two intervals have
// option pages of their own on the host screen. The page works on a copy of
// the session and hands every change it makes itself to the host at once.
class SessionEditPage : public QWidget
{
    Q_OBJECT

public:
    SessionEditPage(ViewHost& host, SessionSetupHost& setup, QWidget* parent = nullptr);
    ~SessionEditPage() override;

    // Takes a fresh copy and forgets earlier changes.
    void setSession(const session::LoggingSession& session);
    void setTiming(const session::SessionTiming& timing);
    void setTrendInterval(int seconds);
    void setDemandInterval(int seconds);

    const session::LoggingSession& session() const;
    // Whether the page changed anything since it was last filled.
    bool isModified() const { return m_modified; }

public slots:
    void editName();
    void editDuration();
    void editTrendInterval();
    void editDemandInterval();
    void editEnergyCost();
    void editDescription();
    void highlightOption(QWidget* label);
    void normalizeOption(QWidget* label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void updateLabels();
    void updateOptionStates();
    void takeChange();
    QString keyboardTitle() const;

    ViewHost& m_host;
    SessionSetupHost& m_setup;
    std::unique_ptr<Form> m_form;
    QSignalMapper* m_gainingFocus;
    QSignalMapper* m_losingFocus;
    QWidget* m_highlighted;
    std::unique_ptr<session::LoggingSession> m_session;
    bool m_modified;
};

} // namespace nivra_ui
