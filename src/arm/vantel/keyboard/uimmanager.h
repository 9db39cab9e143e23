#pragma once

#include "keyboard/inputmethodcontext.h"
#include "shared/initsingleton.h"

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace nivra_ui {

class InputMethodContext;
class UimManager;
using UimManagerSingleton = shared::InitSingletonT<UimManager>;

} // namespace nivra_ui

// Lets qobject_cast and qt_metacast reach the singleton base by name.
Q_DECLARE_INTERFACE(nivra_ui::UimManagerSingleton, "BASE_InitSingletonT_OF_UimManager")

namespace nivra_ui {

// Drives the uim input method for the text keyboard: picks the input
// method and mode of the keyboard's language and keeps what the keyboard
// draws from the candidate and preedit notifications.
class UimManager : public QObject, public shared::InitSingletonT<UimManager>
{
    Q_OBJECT
    Q_INTERFACES(nivra_ui::UimManagerSingleton)

public:
    UimManager();
    ~UimManager() override;

    // Makes the input context that loadUimPlugin() installs; null when
    // none can be made. Replaced by tests with a scripted context.
    using ContextFactory = std::function<InputMethodContext*(QObject* parent)>;
    static void setContextFactory(ContextFactory factory);
    static ContextFactory defaultContextFactory();

    void ensurePluginLoaded();
    void loadUimPlugin();
    void selectInputMethod(QLocale::Language language);

    bool isCandidateWindowShown() const { return m_candidateWindowShown; }
    bool isCandidateSelectionActive() const { return m_candidateSelectionActive; }
    int getCandidateCount() const { return m_candidateCount; }
    QString getPreeditText() const { return m_preeditText; }
    bool isHiraganaMode() const;
    bool isKatakanaMode() const;
    QString inputMethodName() const { return m_inputMethodName; }
    InputMethodContext* inputContext() const { return m_inputContext; }

    void toggleCandidateWindow();

signals:
    void candidateSelectorUpdated();

public slots:
    void onActivateCandidateWindow(int count, int displayLimit);
    void onSelectCandidate(int index);
    void onShiftCandidatePage(int direction);
    void onDeactivateCandidateWindow();
    void onPreeditClear();
    void onPreeditPushback(int attribute, QString text);
    void onPreeditUpdate();

private:
    void applyCandidateWindowVisibility();
    void connectInputContextSignals();
    bool isSkkMode(int mode) const;

    bool m_pluginLoaded = false;
    QPointer<InputMethodContext> m_inputContext;
    QString m_inputMethodName;
    bool m_candidateSelectionActive = false;
    bool m_candidateWindowShown = false;
    int m_candidateCount = 0;
    bool m_candidateWindowControl = false;
    QString m_preeditText;
};

} // namespace nivra_ui
