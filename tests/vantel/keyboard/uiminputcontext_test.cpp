/*
 * Drives the real libuim input methods for Japanese, Chinese and Korean, and direct input for
 * German, by sending key events to a line edit. Committed text ends up in the line edit, while
 * text still being composed and the state of the candidate list are read from UimManager. Each
 * test selects a language first and then types. The results rest on the installed input methods
 * and their dictionaries, so the candidate checks allow for differing lists. The last test also
 * checks where uim keeps its user files.
 */
#include "keyboard/uiminputcontext.h"
#include "keyboard/uimmanager.h"
#include "support/guiapplication.h"
#include "support/logcapture.h"
#include "support/scopedstate.h"
#include "support/temproot.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

using nivra_ui::UimInputContext;
using nivra_ui::UimManager;

// The real input methods of libuim, fed through a line edit as the text
// keyboard feeds them.
class UimInputContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureGuiApplication();
        editor.reset(new QLineEdit);
        // The factory belongs to the class and not to an instance, so one set by another test
        // could still be in place. It is set to the default before the manager is created and the
        // plugin loaded.
        UimManager::setContextFactory(UimManager::defaultContextFactory());
        manager = UimManager::createInstance();
        manager->ensurePluginLoaded();
        ASSERT_NE(manager->inputContext(), nullptr) << log.dump();
    }
    void TearDown() override
    {
        // The manager goes first, while the line edit that was fed through its input context still
        // exists.
        UimManager::reset();
        editor.reset();
    }

    // The character travels as the event's text, with Qt::Key_unknown as its code. Capitals also
    // carry Shift, and skk takes a capital as the start of a word to convert.
    void type(const QString& text)
    {
        for (QChar c : text)
            key(Qt::Key_unknown, c, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
    }

    // sendEvent delivers at once and straight to the editor, so the line edit and the manager can
    // be checked right after the call.
    void key(int code, QString text = QString(), Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
        QApplication::sendEvent(editor.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
        QApplication::sendEvent(editor.get(), &release);
    }

    // The input context points uim at its user file below the root.
    nivra_test::ScopedEnv uimUserFile{"LIBUIM_USER_SCM_FILE"};
    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    std::unique_ptr<QLineEdit> editor;
    UimManager* manager = nullptr;
};

TEST_F(UimInputContextTest, SkkComposesKanaAndTogglesKatakana)
{
    EXPECT_TRUE(log.contains("UIM plugin was loaded."));
    manager->selectInputMethod(QLocale::Japanese);
    EXPECT_TRUE(manager->isHiraganaMode());

    type("ka");
    EXPECT_EQ(editor->text(), QString::fromUtf8("か"));

    // A capital Q opens skk's conversion mode, marked by ▽ in the preedit text. Escape leaves it
    // again, so the following steps start with nothing composed.
    type("Q");
    EXPECT_TRUE(manager->getPreeditText().startsWith(QString::fromUtf8("▽")))
        << manager->getPreeditText().toStdString();
    key(Qt::Key_Escape);
    EXPECT_EQ(manager->getPreeditText(), "");

    // Control+Q flips between hiragana and katakana instead of uim's
    // half-width katakana.
    key(Qt::Key_Q, QString(QChar(0x11)), Qt::ControlModifier);
    EXPECT_TRUE(manager->isKatakanaMode());
    // The same two keys now give カ, which is added after the か already committed.
    type("ka");
    EXPECT_EQ(editor->text(), QString::fromUtf8("かカ"));
    key(Qt::Key_Q, QString(QChar(0x11)), Qt::ControlModifier);
    EXPECT_TRUE(manager->isHiraganaMode());

    // Nothing is being composed here, so Backspace deletes from the line edit: かカ becomes か.
    key(Qt::Key_Backspace);
    EXPECT_EQ(editor->text(), QString::fromUtf8("か"));
}

TEST_F(UimInputContextTest, SkkCandidatesAreTheWordsWithoutTheDictionarysNotes)
{
    manager->selectInputMethod(QLocale::Japanese);
    type("Kanji");
    // The capital K starts a reading to convert and each Space asks for the next conversion. The
    // candidate list may open only after several of them, so Space is pressed up to eight times,
    // stopping as soon as the list is active.
    for (int i = 0; i < 8 && !manager->isCandidateSelectionActive(); ++i)
        key(Qt::Key_Space, " ");
    ASSERT_TRUE(manager->isCandidateSelectionActive()) << manager->getPreeditText().toStdString();
    // The dictionary notes most of these words ("完爾;人名"); which of them
    // the list holds depends on the order skk has learnt.
    const QStringList candidates = static_cast<UimInputContext*>(manager->inputContext())->candidates();
    int noted = 0;
    for (const char* word : {"幹事", "監事", "寛治", "莞爾", "完爾", "完治", "官寺", "冠辞", "完児"})
        noted += candidates.count(QString::fromUtf8(word));
    // Makes sure that words which have notes are really in the list; without them the search for
    // semicolons below would pass without testing anything.
    EXPECT_GE(noted, 3) << candidates.join(" ").toStdString();
    for (const QString& candidate : candidates) {
        EXPECT_FALSE(candidate.isEmpty());
        EXPECT_FALSE(candidate.contains(';')) << candidate.toStdString();
    }
}

TEST_F(UimInputContextTest, PinyinOffersCandidates)
{
    manager->selectInputMethod(QLocale::Chinese);
    type("zhongwen");
    // Space is sent only if typing alone has not opened the selection, since another key could act
    // on a list that is already open.
    if (!manager->isCandidateSelectionActive())
        key(Qt::Key_Space, " ");
    EXPECT_TRUE(manager->isCandidateSelectionActive()) << manager->getPreeditText().toStdString();
    EXPECT_GT(manager->getCandidateCount(), 0);
    auto* context = static_cast<UimInputContext*>(manager->inputContext());
    // For Chinese an active selection does not show the window by itself; it takes the toggle.
    EXPECT_FALSE(context->isCandidateWindowVisible());
    manager->toggleCandidateWindow();
    EXPECT_TRUE(context->isCandidateWindowVisible());
    // Pinyin converts syllable by syllable: "zhong" is composed already.
    EXPECT_TRUE((editor->text() + manager->getPreeditText()).startsWith(QString::fromUtf8("中")))
        << manager->getPreeditText().toStdString();
    EXPECT_TRUE(context->candidates().contains(QString::fromUtf8("文")))
        << context->candidates().join(" ").toStdString();
}

TEST_F(UimInputContextTest, ByeoruComposesHangulSyllables)
{
    manager->selectInputMethod(QLocale::Korean);
    // On the Korean two-set layout g, k and s are ㅎ, ㅏ and ㄴ, which join into the one syllable 한.
    // It may still be in composition, so line edit and preedit text are checked together; the
    // Space then commits it.
    type("gks");
    EXPECT_EQ(editor->text() + manager->getPreeditText(), QString::fromUtf8("한"));
    key(Qt::Key_Space, " ");
    EXPECT_TRUE(editor->text().startsWith(QString::fromUtf8("한"))) << editor->text().toStdString();
}

TEST_F(UimInputContextTest, DirectInputLeavesKeysToTheLineEdit)
{
    manager->selectInputMethod(QLocale::German);
    // Direct input composes nothing, so the letters arrive unchanged and the preedit text stays
    // empty.
    type("ab");
    EXPECT_EQ(editor->text(), "ab");
    EXPECT_EQ(manager->getPreeditText(), "");
}

TEST_F(UimInputContextTest, UserFilesStayOutOfTheHomeDirectory)
{
    // Start again with a home of the test's own, so that anything uim
    // reads or writes there shows.
    UimManager::reset();
    const QString home = root("/home/user");
    QDir().mkpath(home);
    // Set before the new manager is created, so that uim starts up with this home, and kept until
    // the checks at the end of the test are done.
    const nivra_test::ScopedEnv homeOfItsOwn("HOME", QFile::encodeName(home).constData());
    manager = UimManager::createInstance();
    manager->ensurePluginLoaded();
    ASSERT_NE(manager->inputContext(), nullptr);

    manager->selectInputMethod(QLocale::Japanese);
    type("ka");
    // A conversion taken, which skk learns into its personal dictionary.
    type("Kanji");
    for (int i = 0; i < 8 && !manager->isCandidateSelectionActive(); ++i)
        key(Qt::Key_Space, " ");
    ASSERT_TRUE(manager->isCandidateSelectionActive()) << manager->getPreeditText().toStdString();
    // Return takes the selected candidate, which gives skk something to learn.
    key(Qt::Key_Return, "\r");
    manager->selectInputMethod(QLocale::Korean);
    type("gks");
    key(Qt::Key_Space, " ");
    // Reset before looking at the directories, so that files written while uim shuts down are
    // counted too.
    UimManager::reset();

    // HOME must still name the test's directory, so a change made to it along the way has to be
    // undone.
    EXPECT_EQ(qgetenv("HOME"), QFile::encodeName(home));
    // Hidden entries are included because uim's user files have names that begin with a dot.
    EXPECT_TRUE(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(" ").toStdString();
    EXPECT_TRUE(UimInputContext::userConfigDirectory().startsWith(root.path()));
    EXPECT_EQ(qgetenv("LIBUIM_USER_SCM_FILE"), QFile::encodeName(UimInputContext::userConfigDirectory() + "/.uim"));
    // Not in the system user's home, which skk takes whatever HOME says.
    EXPECT_TRUE(QFileInfo::exists(UimInputContext::userConfigDirectory() + "/.skk-uim-jisyo"))
        << QDir(UimInputContext::userConfigDirectory())
               .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
               .join(" ")
               .toStdString();
}

} // namespace
