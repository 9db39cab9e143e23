#include "fakeinputmethodcontext.h"

#include "keyboard/uimmanager.h"

namespace nivra_test {

FakeInputMethodContext* FakeInputMethodContext::last = nullptr;
int FakeInputMethodContext::made = 0;

FakeInputMethodContext::FakeInputMethodContext(QObject* parent) : InputMethodContext(parent) { }

void FakeInputMethodContext::switchInputMethod(const QByteArray& name)
{
    calls << "switch " + QString::fromUtf8(name);
}

void FakeInputMethodContext::activateProperty(const QByteArray& action)
{
    calls << "activate " + QString::fromUtf8(action);
}

void FakeInputMethodContext::releaseUim()
{
    calls << "release";
}

void FakeInputMethodContext::showCandidateWindow(bool shown)
{
    calls << QString("show %1").arg(shown ? 1 : 0);
}

void FakeInputMethodContext::install(bool fail)
{
    last = nullptr;
    made = 0;
    nivra_ui::UimManager::setContextFactory([fail](QObject*) -> nivra_ui::InputMethodContext* {
        if (fail)
            return nullptr;
        // Not parented to the application: each test frees what it made
        // through the control's release, and the rest goes at exit.
        last = new FakeInputMethodContext;
        ++made;
        return last;
    });
}

} // namespace nivra_test
