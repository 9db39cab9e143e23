/*
 * Turns a keyboard language into a uim method and mode, and mirrors the context's notifications
 * into plain state that is read through getters. ensurePluginLoaded() has to come before
 * selectInputMethod(), which without a context only records its choice and logs an error. Requests
 * go down to the context through a guarded pointer; notifications come back through the on...
 * slots, where the candidate ones end in candidateSelectorUpdated().
 */
#include "keyboard/uimmanager.h"

#include "keyboard/inputmethodcontext.h"
#include "keyboard/uiminputcontext.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"

#include <QApplication>

#include <cstdlib>

namespace nivra_ui {

namespace {

// The factory is built on first use and returned by reference, so setContextFactory() replaces it
// in place. A replacement affects only later loads, because a context already made is kept.
UimManager::ContextFactory& contextFactory()
{
    static UimManager::ContextFactory factory = UimManager::defaultContextFactory();
    return factory;
}

// A second set of connections would deliver every notification twice, so
// a context is connected once only, however often the method is switched.
// The mark is kept per context rather than per process: a control made
// after an earlier one was released gets a context of its own, and that
// one must be heard too.
QPointer<InputMethodContext> s_connectedContext;

} // namespace

UimManager::UimManager() : QObject(nullptr) { }

UimManager::~UimManager()
{
    // An exception leaving a destructor would end the process anyway; catching it here gets it
    // logged first.
    try {
        if (m_pluginLoaded && m_inputContext)
            m_inputContext->releaseUim();
        // This drops the reference only: a QPointer does not delete its object, and the factory
        // was given qApp as the parent.
        m_inputContext.clear();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

void UimManager::setContextFactory(ContextFactory factory)
{
    contextFactory() = std::move(factory);
}

UimManager::ContextFactory UimManager::defaultContextFactory()
{
    return [](QObject* parent) -> InputMethodContext* {
        auto* context = new UimInputContext(parent);
        // A context without a session is turned into null, so loadUimPlugin() has a single failure
        // case to handle.
        if (!context->hasUimContext()) {
            delete context;
            return nullptr;
        }
        return context;
    };
}

void UimManager::ensurePluginLoaded()
{
    if (m_pluginLoaded)
        return;
    loadUimPlugin();
    // Set even when loading failed, so later calls do not try again or repeat the error.
    m_pluginLoaded = true;
}

void UimManager::loadUimPlugin()
{
    InputMethodContext* context = nullptr;
    if (const auto& factory = contextFactory())
        context = factory(qApp);
    if (!context) {
        NLOG_ERROR(nivra::loggers::UIM, "UIM plugin could not be loaded.");
        return;
    }
    NLOG_INFO(nivra::loggers::UIM, "UIM plugin was loaded.");
    m_inputContext = context;
    connectInputContextSignals();
}

void UimManager::selectInputMethod(QLocale::Language language)
{
    // Cleared first because the Korean and default branches do not set it. While it is false,
    // candidate notifications still update the flags here but leave the context's window alone.
    m_candidateWindowControl = false;
    QString action;
    switch (language) {
    case QLocale::Japanese:
        m_inputMethodName = QStringLiteral("skk");
        action = QStringLiteral("action_skk_hiragana");
        m_candidateWindowControl = true;
        break;
    case QLocale::Chinese:
        m_inputMethodName = QStringLiteral("py");
        action = QStringLiteral("action_generic_on");
        m_candidateWindowControl = true;
        break;
    case QLocale::Korean:
        m_inputMethodName = QStringLiteral("byeoru");
        action = QStringLiteral("action_byeoru_hangulchar");
        break;
    default:
        m_inputMethodName = QStringLiteral("direct");
        break;
    }

    if (!m_inputContext) {
        NLOG_ERROR(nivra::loggers::UIM, "Can not switch UIM input method using action "
                                            << m_inputMethodName.toStdString()
                                            << ", input context is not initialized.");
        return;
    }
    NLOG_INFO(nivra::loggers::UIM, "Performing UIM input method switch to " << m_inputMethodName.toStdString());
    // The method is switched before the action is sent, since the action picks a mode of that
    // method. "direct" has no action and stops after the switch.
    m_inputContext->switchInputMethod(m_inputMethodName.toUtf8());
    if (!action.isEmpty()) {
        NLOG_INFO(nivra::loggers::UIM, "Performing UIM input mode switch action " << action.toStdString());
        m_inputContext->activateProperty(action.toUtf8());
    }
    connectInputContextSignals();
}

// The method name is part of the test because a mode number counts only under skk: mode 1 while
// "byeoru" is selected is not hiragana.
bool UimManager::isSkkMode(int mode) const
{
    return m_inputContext && m_inputContext->hasUimContext() && m_inputMethodName == "skk" &&
           m_inputContext->currentMode() == mode;
}

bool UimManager::isHiraganaMode() const
{
    return isSkkMode(1);
}

bool UimManager::isKatakanaMode() const
{
    return isSkkMode(2);
}

void UimManager::toggleCandidateWindow()
{
    m_candidateWindowShown = !m_candidateWindowShown;
    if (m_candidateWindowControl)
        applyCandidateWindowVisibility();
    emit candidateSelectorUpdated();
}

void UimManager::applyCandidateWindowVisibility()
{
    if (m_inputContext)
        m_inputContext->showCandidateWindow(m_candidateWindowShown);
}

void UimManager::connectInputContextSignals()
{
    // Both sides are guarded pointers, so the mark turns null when its context is destroyed and
    // cannot match a new one at the same address.
    if (!m_inputContext || s_connectedContext == m_inputContext)
        return;
    s_connectedContext = m_inputContext;
    InputMethodContext* context = m_inputContext;
    connect(context, &InputMethodContext::candidateSelectorActivated, this, &UimManager::onActivateCandidateWindow);
    connect(context, &InputMethodContext::candidateSelectorSelected, this, &UimManager::onSelectCandidate);
    connect(context, &InputMethodContext::candidateSelectorPageShifted, this, &UimManager::onShiftCandidatePage);
    connect(context, &InputMethodContext::candidateSelectorDeactivated, this, &UimManager::onDeactivateCandidateWindow);
    connect(context, &InputMethodContext::preeditCleared, this, &UimManager::onPreeditClear);
    connect(context, &InputMethodContext::preeditModified, this, &UimManager::onPreeditPushback);
    connect(context, &InputMethodContext::preeditUpdated, this, &UimManager::onPreeditUpdate);
}

void UimManager::onActivateCandidateWindow(int count, int displayLimit)
{
    Q_UNUSED(displayLimit);
    m_candidateCount = count;
    m_candidateSelectionActive = count > 0;
    // With skk the list opens at once; with py it starts hidden. Five candidates under py give an
    // active selection, a count of 5 and a hidden window, which the next toggleCandidateWindow()
    // shows.
    m_candidateWindowShown = m_inputMethodName == "skk";
    if (m_candidateWindowControl)
        applyCandidateWindowVisibility();
    emit candidateSelectorUpdated();
}

void UimManager::onSelectCandidate(int index)
{
    Q_UNUSED(index);
    if (m_candidateWindowControl)
        applyCandidateWindowVisibility();
    emit candidateSelectorUpdated();
}

void UimManager::onShiftCandidatePage(int direction)
{
    // The direction can stand in for an index only because onSelectCandidate() ignores its
    // argument.
    onSelectCandidate(direction);
}

void UimManager::onDeactivateCandidateWindow()
{
    m_candidateSelectionActive = false;
    // Must precede the call below, which passes this flag on to the context.
    m_candidateWindowShown = false;
    m_candidateCount = 0;
    if (m_candidateWindowControl)
        applyCandidateWindowVisibility();
    emit candidateSelectorUpdated();
}

void UimManager::onPreeditClear()
{
    m_preeditText.clear();
}

void UimManager::onPreeditPushback(int attribute, QString text)
{
    Q_UNUSED(attribute);
    // Segments are appended in order of arrival: after a clear, "ka" and then "n" give "kan".
    m_preeditText += text;
}

// Nothing is left to do here, as the pushbacks have already built the text.
void UimManager::onPreeditUpdate() { }

} // namespace nivra_ui
