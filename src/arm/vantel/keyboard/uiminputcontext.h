#pragma once

#include "keyboard/inputmethodcontext.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class QInputMethodEvent;
class QKeyEvent;
class QLineEdit;
class QListWidget;
class QWidget;

struct uim_context_;

namespace nivra_ui {

// An input context over libuim: it feeds the key events of line edits to
// a uim session, shows uim's preedit in the line edit the keys came from
// and commits into it, as input method events, and passes uim's preedit
// and candidate callbacks on as signals. Qt 5's own input context never
// sees key events that the text keyboard posts, so the context filters
// them at the application.
//
// The candidates open as a list below the line edit, inside the nearest
// frame around it that has room below it, so that they belong to the
// screen that shows the line edit and end with it.
class UimInputContext : public InputMethodContext
{
    Q_OBJECT

public:
    // Starts uim and a session; hasUimContext() tells whether that worked.
    explicit UimInputContext(QObject* parent = nullptr);
    ~UimInputContext() override;

    // Where uim's per-user Scheme files and dictionaries live, in place of
    // the user's home directory.
    static QString userConfigDirectory();

    bool hasUimContext() const override { return m_uc != nullptr; }
    void switchInputMethod(const QByteArray& name) override;
    void activateProperty(const QByteArray& action) override;
    int currentMode() const override;
    void releaseUim() override;

    bool isCandidateWindowVisible() const;
    QStringList candidates() const { return m_candidates; }

public slots:
    void showCandidateWindow(bool shown) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PreeditSegment
    {
        int attribute;
        QString text;
    };

    bool filterKeyPress(QLineEdit* target, QKeyEvent* event);
    void updateCandidateWindow();
    void placeCandidateWindow(int rows);
    QInputMethodEvent preeditEvent() const;
    void showPreedit();
    void dropComposition();

    static void commitCallback(void* ptr, const char* text);
    static void preeditClearCallback(void* ptr);
    static void preeditPushbackCallback(void* ptr, int attribute, const char* text);
    static void preeditUpdateCallback(void* ptr);
    static void candidateActivateCallback(void* ptr, int count, int displayLimit);
    static void candidateSelectCallback(void* ptr, int index);
    static void candidateShiftPageCallback(void* ptr, int direction);
    static void candidateDeactivateCallback(void* ptr);

    uim_context_* m_uc = nullptr;
    QByteArray m_inputMethod;
    QPointer<QLineEdit> m_target;
    QList<PreeditSegment> m_preedit;
    bool m_preeditShown = false;
    QStringList m_candidates;
    int m_candidateIndex = -1;
    int m_displayLimit = 0;
    bool m_candidateWindowWanted = false;
    // Owned by the widget it opened in (or, for a line edit without a
    // frame around it, by the line edit's window).
    QPointer<QListWidget> m_candidateWindow;
};

} // namespace nivra_ui
