#pragma once

#include "views/infomessage.h"
#include "views/instrumentmode.h"

#include <QList>
#include <QObject>
#include <QVector>

class QWidget;

namespace nivra_ui {

class BaseView;
class InfoView;
class ViewHost;

// Which screen shows and which may follow it: the one entry point for a
// mode, the overlays that remember the screen below them, the logger key's
// choice between set-up and view, and the stack of views that blocking
// dialogs opened above the screen. It makes each screen on first use and
// releases them all when it goes.
class ModeMachine : public QObject, public InstrumentMode
{
    Q_OBJECT

public:
    // `window` is repainted between two screens; the screens open above
    // `host`; the message mode shows the first of `pendingMessages` and
    // takes it from the queue.
    ModeMachine(QWidget* window, ViewHost& host, QList<InfoMessage>& pendingMessages);
    ~ModeMachine() override;

    // At once while no blocking view runs, else from the next pass of an
    // event loop.
    void requestMode(MODE mode);
    // Whether `mode` may follow the present one now:
    // - the logger mode is no screen: it becomes the logger view while a
    //   stored session runs, else a new set-up, asked for anew;
    // - an overlay (USB, message, lock) opens above any screen and
    //   remembers it as the previous mode, keeping it on the view stack
    //   while blocking views run;
    // - any screen follows any screen while no blocking view runs (a
    //   message box leaves the screen below visible);
    // - a screen asked for above an overlay and a blocking view first
    //   brings back the view below, then is asked for again;
    // - any other change is refused and logged.
    bool prepareChange(MODE mode);
    int execModalView(BaseView* view);
    bool isCurrentViewOfClass(const char* className) const;

    MODE mode() const { return m_mode; }
    MODE previousMode() const { return m_previousMode; }
    void setPreviousMode(MODE mode) { m_previousMode = mode; }
    BaseView* currentView() const { return m_currentView; }
    int windowStackSize() const { return m_windowStack.size(); }
    // The message mode's box, made on first use.
    InfoView* messageBox();

signals:
    void requestedSafe(nivra_ui::InstrumentMode::MODE mode);
    void requestedQuickly(nivra_ui::InstrumentMode::MODE mode);
    // After every change, also one that found nothing to do.
    void changeFinished();

public slots:
    void change(nivra_ui::InstrumentMode::MODE mode);

private:
    BaseView* prepareScreen(MODE mode);
    void focusMainWindow();
    void repaintNow();
    void releaseScreens();

    QWidget* m_window;
    ViewHost& m_host;
    QList<InfoMessage>& m_pendingMessages;
    MODE m_mode;
    MODE m_previousMode;
    BaseView* m_currentView;
    QVector<BaseView*> m_windowStack;
};

} // namespace nivra_ui
