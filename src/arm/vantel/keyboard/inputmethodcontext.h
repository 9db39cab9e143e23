#pragma once

#include <QObject>
#include <QString>

namespace nivra_ui {

// What the input method control needs of an input context: the uim calls
// it makes on the context's uim session and the candidate and preedit
// notifications it follows. UimInputContext is the real one; tests script
// their own.
class InputMethodContext : public QObject
{
    Q_OBJECT

public:
    explicit InputMethodContext(QObject* parent = nullptr) : QObject(parent) { }
    ~InputMethodContext() override = default;

    // Whether a uim session exists behind the context.
    virtual bool hasUimContext() const = 0;
    virtual void switchInputMethod(const QByteArray& name) = 0;
    virtual void activateProperty(const QByteArray& action) = 0;
    virtual int currentMode() const = 0;
    // Ends the uim session and the library (uim_release_context, uim_quit).
    virtual void releaseUim() = 0;

public slots:
    virtual void showCandidateWindow(bool shown) = 0;

signals:
    void candidateSelectorActivated(int count, int displayLimit);
    void candidateSelectorSelected(int index);
    void candidateSelectorPageShifted(int direction);
    void candidateSelectorDeactivated();
    void preeditCleared();
    void preeditModified(int attribute, QString text);
    void preeditUpdated();
};

} // namespace nivra_ui
