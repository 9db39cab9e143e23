/*
 * Checks UimManager against a fake input context that records the calls made to it and whose
 * signals the tests emit by hand, so no real input method takes part. One direction is language
 * selection and window toggling, which must reach the context as the right calls in the right
 * order. The other is candidate and preedit signals, which must change the manager's state and,
 * for candidates, emit candidateSelectorUpdated. The fake has to be installed before the manager
 * loads its plugin, which SetUp and loaded() see to. Calls made during loading or selection are
 * cleared where a test looks at later ones only.
 */
#include "fakeinputmethodcontext.h"
#include "keyboard/uimmanager.h"
#include "support/guiapplication.h"
#include "support/logcapture.h"
#include "support/temproot.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using nivra_test::FakeInputMethodContext;
using nivra_ui::UimManager;

class UimManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureGuiApplication();
        FakeInputMethodContext::install();
    }
    void TearDown() override { UimManager::reset(); }

    // Creates the manager and loads the plugin in one step. FakeInputMethodContext::last is read
    // after this call, when the context for this manager has been made.
    UimManager* loaded()
    {
        UimManager* manager = UimManager::createInstance();
        manager->ensurePluginLoaded();
        return manager;
    }

    nivra_test::TempRoot root;
};

TEST_F(UimManagerTest, SwitchesInputMethodAndModePerLanguage)
{
    // Languages with an input method of their own need two calls, the switch and then the
    // activation of a mode; English and Russian get only the switch to direct input.
    const struct
    {
        QLocale::Language language;
        QStringList calls;
    } cases[] = {
        {QLocale::Japanese, {"switch skk", "activate action_skk_hiragana"}},
        {QLocale::English, {"switch direct"}},
        {QLocale::Korean, {"switch byeoru", "activate action_byeoru_hangulchar"}},
        {QLocale::Chinese, {"switch py", "activate action_generic_on"}},
        {QLocale::Russian, {"switch direct"}},
    };
    // Capturing starts before loaded(), because the message about the loaded plugin is written
    // during that call.
    nivra_test::LogCapture log;
    UimManager* manager = loaded();
    EXPECT_TRUE(log.contains("UIM plugin was loaded."));
    FakeInputMethodContext* context = FakeInputMethodContext::last;
    ASSERT_NE(context, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(QLocale::languageToString(c.language).toStdString());
        // Clears the calls of the previous language, so each list compares with one selection
        // alone.
        context->calls.clear();
        manager->selectInputMethod(c.language);
        EXPECT_EQ(context->calls, c.calls);
    }
    EXPECT_EQ(log.count("uim_logger", "INFO", "Performing UIM input method switch to skk"), 1);
    EXPECT_EQ(log.count("uim_logger", "INFO", "Performing UIM input mode switch action action_skk_hiragana"), 1);
}

TEST_F(UimManagerTest, FollowsTheCandidateSelectionOnce)
{
    UimManager* manager = loaded();
    FakeInputMethodContext* context = FakeInputMethodContext::last;
    ASSERT_NE(context, nullptr);
    // However often the method is switched or loading is asked for, each
    // notification arrives once.
    manager->selectInputMethod(QLocale::Japanese);
    manager->selectInputMethod(QLocale::Japanese);
    manager->ensurePluginLoaded();
    // The second ensurePluginLoaded must keep the existing context instead of making another.
    EXPECT_EQ(FakeInputMethodContext::made, 1);
    QSignalSpy updated(manager, &UimManager::candidateSelectorUpdated);
    context->calls.clear();

    emit context->candidateSelectorActivated(12, 10);
    EXPECT_TRUE(manager->isCandidateSelectionActive());
    EXPECT_EQ(manager->getCandidateCount(), 12);
    EXPECT_TRUE(manager->isCandidateWindowShown());
    EXPECT_EQ(updated.count(), 1);
    // For Japanese the window is shown as soon as the selection starts, with a single call to the
    // context.
    EXPECT_EQ(context->calls, QStringList{"show 1"});

    emit context->candidateSelectorSelected(3);
    emit context->candidateSelectorPageShifted(1);
    // One update from the activation and one from each of these two signals make three. A signal
    // connected twice by the repeated selection would push the count higher.
    EXPECT_EQ(updated.count(), 3);

    emit context->candidateSelectorDeactivated();
    EXPECT_FALSE(manager->isCandidateSelectionActive());
    EXPECT_EQ(manager->getCandidateCount(), 0);
    EXPECT_FALSE(manager->isCandidateWindowShown());
    // The end of the selection adds the fourth update, sets the count back from 12 to 0 and hides
    // the window.
    EXPECT_EQ(updated.count(), 4);
    EXPECT_EQ(context->calls.last(), "show 0");
}

TEST_F(UimManagerTest, ChineseWindowStartsHiddenAndToggles)
{
    UimManager* manager = loaded();
    manager->selectInputMethod(QLocale::Chinese);
    FakeInputMethodContext* context = FakeInputMethodContext::last;
    QSignalSpy updated(manager, &UimManager::candidateSelectorUpdated);
    context->calls.clear();

    emit context->candidateSelectorActivated(5, 10);
    // The selection is active, yet Chinese starts with the window hidden, so the context is told
    // "show 0".
    EXPECT_FALSE(manager->isCandidateWindowShown());
    manager->toggleCandidateWindow();
    EXPECT_TRUE(manager->isCandidateWindowShown());
    manager->toggleCandidateWindow();
    EXPECT_FALSE(manager->isCandidateWindowShown());
    // The activation and the two toggles give one update each.
    EXPECT_EQ(updated.count(), 3);
    EXPECT_EQ(context->calls, (QStringList{"show 0", "show 1", "show 0"}));
}

TEST_F(UimManagerTest, KoreanNeverTouchesTheCandidateWindow)
{
    UimManager* manager = loaded();
    manager->selectInputMethod(QLocale::Korean);
    FakeInputMethodContext* context = FakeInputMethodContext::last;
    context->calls.clear();
    // Activation, toggle and deactivation would each reach the window under Japanese; under Korean
    // none of them may call the context.
    emit context->candidateSelectorActivated(4, 10);
    manager->toggleCandidateWindow();
    emit context->candidateSelectorDeactivated();
    EXPECT_TRUE(context->calls.isEmpty()) << context->calls.join(", ").toStdString();
}

TEST_F(UimManagerTest, CollectsThePreeditText)
{
    UimManager* manager = loaded();
    manager->selectInputMethod(QLocale::Japanese);
    FakeInputMethodContext* context = FakeInputMethodContext::last;
    QSignalSpy updated(manager, &UimManager::candidateSelectorUpdated);
    // The clear drops "old". The two pieces after it are joined in the order they arrive, ▽か and
    // then n, whatever their first argument.
    emit context->preeditModified(0, "old");
    emit context->preeditCleared();
    emit context->preeditModified(1, QString::fromUtf8("▽か"));
    emit context->preeditModified(0, "n");
    emit context->preeditUpdated();
    EXPECT_EQ(manager->getPreeditText(), QString::fromUtf8("▽かn"));
    // Preedit changes are not announced through candidateSelectorUpdated, which is kept for the
    // candidate selection.
    EXPECT_EQ(updated.count(), 0);
}

TEST_F(UimManagerTest, KanaModesNeedSkkAndAUimSession)
{
    UimManager* manager = loaded();
    FakeInputMethodContext* context = FakeInputMethodContext::last;
    // Mode 2 counts as katakana only while Japanese is selected and the context has a uim session.
    // The steps below take away one condition at a time and leave the mode at 2.
    context->mode = 2;
    manager->selectInputMethod(QLocale::Japanese);
    EXPECT_TRUE(manager->isKatakanaMode());
    EXPECT_FALSE(manager->isHiraganaMode());
    context->uimContext = false;
    EXPECT_FALSE(manager->isKatakanaMode());
    context->uimContext = true;
    manager->selectInputMethod(QLocale::Chinese);
    EXPECT_FALSE(manager->isKatakanaMode());
}

TEST_F(UimManagerTest, WithoutAContextSwitchesAreLoggedAndSkipped)
{
    // Replaces the fake installed by SetUp, so that the manager is left without an input context.
    // This has to come before loaded().
    FakeInputMethodContext::install(true);
    nivra_test::LogCapture log;
    UimManager* manager = loaded();
    manager->ensurePluginLoaded();
    manager->selectInputMethod(QLocale::Japanese);
    manager->toggleCandidateWindow();
    EXPECT_FALSE(manager->isHiraganaMode());
    // Loading is asked for twice, but the failure is logged once.
    EXPECT_EQ(log.count("uim_logger", "ERROR", "UIM plugin could not be loaded."), 1);
    EXPECT_EQ(log.count("uim_logger", "ERROR",
                        "Can not switch UIM input method using action skk, input context is "
                        "not initialized."),
              1);
    // This word begins the messages for a switch being carried out, so neither the input method
    // nor its mode may get that far.
    EXPECT_FALSE(log.contains("Performing"));
}

TEST_F(UimManagerTest, DestructionReleasesUimOnce)
{
    loaded()->selectInputMethod(QLocale::Korean);
    FakeInputMethodContext* context = FakeInputMethodContext::last;
    UimManager::reset();
    // The calls are read after the manager is gone, so its reset must leave the fake context
    // alive.
    EXPECT_EQ(context->calls.count("release"), 1);
    EXPECT_EQ(UimManager::getInstance(), nullptr);

    // The singleton base answers by its name.
    UimManager* manager = UimManager::createInstance();
    // qt_metacast returns an untyped pointer to the base part of the object, which may differ from
    // the address of the manager itself. The cast gives that base address for the comparison.
    EXPECT_EQ(manager->qt_metacast("BASE_InitSingletonT_OF_UimManager"),
              static_cast<shared::InitSingletonT<UimManager>*>(manager));
}

} // namespace
