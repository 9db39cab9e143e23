#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QEvent;
class QProcess;
class QTextDecoder;
class QTimer;

namespace nivra_ui {

class ViewHost;

// The instrument's time zone, chosen through the system's interactive
// tzselect script: each numbered menu the script prints on its error
// output becomes the list, the chosen number goes back to the script, and
// the zone name it finally prints becomes the "localtime" link in the
// configuration directory and the configuration's time zone.
class MemoryTimeZonePage : public QWidget
{
    Q_OBJECT

public:
    // The script's steps: not started, continent, country, zone, and its
    // confirmation.
    enum STEP { STEP_NOT_STARTED = 0, STEP_CONTINENT = 1, STEP_COUNTRY = 2, STEP_ZONE = 3, STEP_CONFIRMATION = 4 };
    // How long a script asked to end may take before it is killed.
    static constexpr int TERMINATE_GRACE_MS = 2000;

    explicit MemoryTimeZonePage(ViewHost& host, QWidget* parent = nullptr);
    ~MemoryTimeZonePage() override;

    // Starts a new dialogue; a script still running is ended first.
    void startTzSelect();
    // Ends the dialogue and leaves the page.
    void cancelTzSelect();
    // Ends the dialogue; the wizard decides where to go.
    void cancelWizardTzSelect();

    int tzSelectStep() const { return m_tzSelectStep; }
    const QString& selectedTimeZone() const { return m_selectedTimeZone; }

    // A zone name the script may print: "/"-separated parts of letters,
    // digits and "_+-", so that it can never leave the zone directory.
    static bool isZoneName(const QString& name);

signals:
    // The zone was set or the dialogue cancelled: the screen moves on.
    void proceedFromSettingsPage();

public slots:
    void actionTimeZone();
    void processTzSelectTimeout();
    void processTzSelectFinished();
    void processReadyReadStdError();
    void processReadyReadStdOutput();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void addMenuChoices(const QString& text);
    void writeAnswer(const QByteArray& answer);
    void stopTzSelect();
    // Links and stores the zone; false (and logged) when it is refused.
    bool applyTimeZone(const QString& zone);
    void retranslate();

    ViewHost& m_host;
    std::unique_ptr<Form> m_form;
    QTimer* m_tzSelectTimer;
    QProcess* m_tzSelectProcess;
    std::unique_ptr<QTextDecoder> m_errorDecoder;
    // The start of a menu line whose end has not arrived yet.
    QString m_partialLine;
    QString m_lastAnswer;
    QString m_continentAnswer;
    QString m_countryAnswer;
    QString m_zoneAnswer;
    QString m_selectedTimeZone;
    int m_tzSelectStep;
};

} // namespace nivra_ui
