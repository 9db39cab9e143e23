/*
 * Drives the keyboard's language, page and shift state and its link to the single input-method
 * control, which here builds scripted contexts. The first East Asian language set on a manager
 * creates the control, and the control makes one fake context. Tests fetch that fake from its
 * static pointer, emit its signals as uim would, and check what the manager relays or answers. The
 * control and the fake's counters are static state shared between tests, so the fixture clears
 * them around each one.
 */
#include "fakeinputmethodcontext.h"
#include "keyboard/keyboardlayoutmanager.h"
#include "keyboard/uimmanager.h"
#include "support/guiapplication.h"
#include "support/temproot.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using nivra_test::FakeInputMethodContext;
using nivra_ui::KeyboardLayoutManager;
using nivra_ui::UimManager;

class KeyboardLayoutManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureGuiApplication();
        // Besides setting the factory this clears the last pointer and the count, so checks for
        // null, 0 or 1 see only the current test's contexts.
        FakeInputMethodContext::install();
    }
    // A control left over would be reused by the next test's manager, which would then build no
    // fake and find the last pointer null.
    void TearDown() override { UimManager::reset(); }

    nivra_test::TempRoot root;
};

TEST_F(KeyboardLayoutManagerTest, StartsInEnglishWithoutAPage)
{
    KeyboardLayoutManager manager;
    EXPECT_EQ(manager.language(), QLocale::English);
    EXPECT_EQ(manager.page(), 0);
    EXPECT_EQ(manager.shift(), 0);
    EXPECT_EQ(manager.currentLayoutId(), KeyboardLayoutManager::LAYOUT_NONE);
    EXPECT_EQ(manager.currentLabels(), "");
    EXPECT_EQ(manager.currentKeyCodes(), "");
    // Layout 0 answers "Q" for this key, so the empty result comes from no page being chosen yet.
    EXPECT_EQ(manager.alternativeKeys('Q'), "");
    manager.resetPage();
    EXPECT_EQ(manager.page(), 1);
    EXPECT_EQ(manager.currentLayoutId(), 0);
    EXPECT_EQ(manager.currentLabels(), "QWERTYUIOPASDFGHJKLZXCVBNM");
}

TEST_F(KeyboardLayoutManagerTest, PagesCycleThroughTheLanguagesLayouts)
{
    // Per language: the layout after each step, starting with resetPage;
    // "page" steps call nextPage, "shift" steps toggleShift.
    const struct
    {
        QLocale::Language language;
        // The number is the layout id expected after the step, not the page. For Russian, shift
        // turns 6 into 7, the next page gives 0 rather than 1 because a page step drops shift, and
        // the step after the number page wraps round to 6.
        std::vector<std::pair<const char*, int>> steps;
    } cases[] = {
        {QLocale::German, {{"reset", 0}, {"page", 4}, {"page", 0}, {"shift", 1}, {"page", 4}}},
        {QLocale::Russian, {{"reset", 6}, {"shift", 7}, {"page", 0}, {"page", 4}, {"shift", 5}, {"page", 6}}},
        {QLocale::Korean, {{"reset", 8}, {"shift", 9}, {"shift", 8}}},
        {QLocale::Chinese, {{"reset", 2}, {"shift", 3}}},
        {QLocale::Japanese, {{"reset", 2}, {"shift", 10}, {"page", 0}, {"page", 4}, {"page", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QLocale::languageToString(c.language).toStdString());
        KeyboardLayoutManager manager;
        manager.setLanguage(c.language);
        for (const auto& step : c.steps) {
            SCOPED_TRACE(step.first);
            if (std::string(step.first) == "reset")
                manager.resetPage();
            else if (std::string(step.first) == "page")
                manager.nextPage();
            else
                manager.toggleShift();
            EXPECT_EQ(manager.currentLayoutId(), step.second);
        }
        // The manager is still alive here, so its destructor runs with the control already gone,
        // and the next language starts without one.
        UimManager::reset();
    }
}

TEST_F(KeyboardLayoutManagerTest, ShiftLatchesAndPagesResetIt)
{
    KeyboardLayoutManager manager;
    manager.setLanguage(QLocale::German);
    manager.resetPage();
    manager.toggleShift();
    EXPECT_EQ(manager.alternativeKeys('e'), QString::fromUtf8("eèéêëēĕėęě"));
    EXPECT_EQ(manager.shift(), 1);
    manager.toggleShift();
    // The second toggle returns from layout 1 to layout 0, whose entries are under capitals, so a
    // lower-case e finds nothing.
    EXPECT_EQ(manager.alternativeKeys('e'), "");
    manager.toggleShift();
    manager.nextPage();
    EXPECT_EQ(manager.page(), 2);
    EXPECT_EQ(manager.shift(), 0);
    manager.toggleShift();
    // German's page 2 is already the number page, now shifted to the symbols; selecting it again
    // still clears shift and gives layout 4.
    manager.selectNumericPage();
    EXPECT_EQ(manager.shift(), 0);
    EXPECT_EQ(manager.currentLayoutId(), 4);
}

TEST_F(KeyboardLayoutManagerTest, ALanguageWithoutNativePageLeftOnItShowsBlankKeys)
{
    KeyboardLayoutManager manager;
    manager.setLanguage(QLocale::Japanese);
    manager.resetPage();
    manager.setLanguage(QLocale::German);
    // German has layouts on pages 1 and 2 only, so page 0 stays blank until resetPage moves to
    // page 1.
    EXPECT_EQ(manager.page(), 0);
    EXPECT_EQ(manager.currentLayoutId(), KeyboardLayoutManager::LAYOUT_NONE);
    EXPECT_EQ(manager.currentLabels(), "");
    EXPECT_EQ(manager.currentKeyCodes(), "");
}

TEST_F(KeyboardLayoutManagerTest, OnlyEastAsianLanguagesBringUpTheInputMethod)
{
    KeyboardLayoutManager manager;
    manager.setLanguage(QLocale::Russian);
    EXPECT_EQ(UimManager::getInstance(), nullptr);
    EXPECT_EQ(FakeInputMethodContext::made, 0);
    EXPECT_FALSE(manager.isCandidateSelectionActive());
    EXPECT_EQ(manager.getPreeditText(), "");
    // Nothing is checked after this call: it only has to return while there is no control.
    manager.toggleCandidateWindow();

    QSignalSpy relayed(&manager, &KeyboardLayoutManager::candidateSelectorUpdated);
    manager.setLanguage(QLocale::Japanese);
    ASSERT_NE(UimManager::getInstance(), nullptr);
    FakeInputMethodContext* context = FakeInputMethodContext::last;
    ASSERT_NE(context, nullptr);
    emit context->candidateSelectorActivated(3, 10);
    EXPECT_EQ(relayed.count(), 1);

    // A later language is passed on to the control that exists.
    manager.setLanguage(QLocale::German);
    EXPECT_EQ(context->calls.last(), "switch direct");
    EXPECT_EQ(FakeInputMethodContext::made, 1);

    // Only the creator relays.
    KeyboardLayoutManager other;
    QSignalSpy otherRelayed(&other, &KeyboardLayoutManager::candidateSelectorUpdated);
    // The control already exists, so this manager does not become its creator, and the next signal
    // raises the first manager's count from 1 to 2 while this one's stays at 0.
    other.setLanguage(QLocale::Korean);
    emit context->candidateSelectorDeactivated();
    EXPECT_EQ(relayed.count(), 2);
    EXPECT_EQ(otherRelayed.count(), 0);
}

TEST_F(KeyboardLayoutManagerTest, AnswersTheInputMethodsState)
{
    KeyboardLayoutManager manager;
    manager.setLanguage(QLocale::Japanese);
    manager.resetPage();
    FakeInputMethodContext* context = FakeInputMethodContext::last;
    ASSERT_NE(context, nullptr);

    emit context->candidateSelectorActivated(7, 10);
    EXPECT_TRUE(manager.isCandidateSelectionActive());
    EXPECT_TRUE(manager.isCandidateWindowShown());
    EXPECT_EQ(manager.getCandidateCount(), 7);
    EXPECT_FALSE(manager.hasMultipleCandidatePages());
    // One candidate more than the 7 above tips the answer to several pages, with the second
    // argument unchanged.
    emit context->candidateSelectorActivated(8, 10);
    EXPECT_TRUE(manager.hasMultipleCandidatePages());

    emit context->preeditCleared();
    emit context->preeditModified(0, QString::fromUtf8("か"));
    EXPECT_EQ(manager.getPreeditText(), QString::fromUtf8("か"));

    context->mode = 2;
    // Setting the mode emits no signal, so the manager has to ask the context at the time of the
    // call.
    EXPECT_TRUE(manager.isKatakanaMode());
    EXPECT_FALSE(manager.isHiraganaMode());
    manager.syncShiftWithKanaMode();
    EXPECT_EQ(manager.currentLayoutId(), KeyboardLayoutManager::LAYOUT_IME_KATAKANA);
    // The kana mode belongs to the native page only.
    manager.nextPage();
    EXPECT_FALSE(manager.isKatakanaMode());
    // Set while the Latin page shows; the two steps below pass the number page and return to the
    // native page, where the mode counts again.
    context->mode = 1;
    manager.nextPage();
    manager.nextPage();
    EXPECT_TRUE(manager.isHiraganaMode());
    manager.syncShiftWithKanaMode();
    EXPECT_EQ(manager.shift(), 0);
}

TEST_F(KeyboardLayoutManagerTest, DestructionReleasesTheInputMethod)
{
    // Declared outside the block because the recorded calls are read after the manager has gone.
    FakeInputMethodContext* context = nullptr;
    {
        KeyboardLayoutManager manager;
        manager.setLanguage(QLocale::Korean);
        context = FakeInputMethodContext::last;
        ASSERT_NE(context, nullptr);
    }
    EXPECT_EQ(UimManager::getInstance(), nullptr);
    EXPECT_EQ(context->calls.last(), "release");

    // releaseInputMethod does the same without a manager going away, and a
    // new control afterwards is heard again.
    KeyboardLayoutManager manager;
    QSignalSpy relayed(&manager, &KeyboardLayoutManager::candidateSelectorUpdated);
    manager.setLanguage(QLocale::Chinese);
    manager.releaseInputMethod();
    EXPECT_EQ(UimManager::getInstance(), nullptr);
    EXPECT_EQ(manager.getCandidateCount(), 0);
    KeyboardLayoutManager next;
    QSignalSpy nextRelayed(&next, &KeyboardLayoutManager::candidateSelectorUpdated);
    // The first manager still lives but has given up its control, so this one creates a new
    // control and becomes the one that relays.
    next.setLanguage(QLocale::Chinese);
    emit FakeInputMethodContext::last->candidateSelectorActivated(2, 10);
    EXPECT_EQ(nextRelayed.count(), 1);
    EXPECT_EQ(next.getCandidateCount(), 2);
}

} // namespace
