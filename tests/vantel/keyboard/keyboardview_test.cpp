// The text keyboard view: labels, sizes and soft keys per language and
// page, keys that write or post, the long press, the line edit's limits and
// the results, and the real input methods of libuim behind it.
#include "keyboard/keyboardview.h"

#include "keyboard/additionalkeyspopup.h"
#include "keyboard/keyboardlayoutmanager.h"
#include "keyboard/uimmanager.h"
#include "support/guiapplication.h"
#include "support/recordingviewhost.h"
#include "support/temproot.h"
#include "support/widgetgrab.h"
#include "views/baseuilayout.h"
#include "views/guibuffers.h"

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

using nivra_ui::KeyboardView;

class KeyboardViewTest : public ::testing::Test
{
protected:
    nivra_test::RecordingViewHost host;

    void SetUp() override
    {
        nivra_test::ensureGuiApplication();
        nivra_ui::BaseUiLayout::resetProcessState();
        nivra_ui::UimManager::setContextFactory(nivra_ui::UimManager::defaultContextFactory());
        nivra_ui::InstrumentConfigBuffer::createInstance();
        view = KeyboardView::createInstance(host);
    }
    void TearDown() override
    {
        KeyboardView::reset();
        nivra_ui::UimManager::reset();
        nivra_ui::InstrumentConfigBuffer::reset();
        nivra_ui::BatteryStatusBuffer::reset();
        nivra_ui::NetworkInterfaceBuffer::reset();
    }

    void setUpIn(QLocale::Language language, const QString& text = QString(), int maxLength = 31)
    {
        nivra_ui::InstrumentConfigBuffer::getInstance()->getData().language = language;
        view->setUp(QStringLiteral("Edit"), QStringLiteral("Name:"), text, maxLength);
    }
    // Opens the view as the main window does; an empty entry is ready once
    // the view has removed its blank again.
    void open()
    {
        const bool empty = view->getText().isEmpty();
        view->setResult(-1);
        view->openAsModal();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible() && !view->isKeyInputDisabled(); }, 5000));
        if (empty) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->getText().isEmpty(); }, 5000));
        }
    }
    int resultWhenClosed()
    {
        if (!QTest::qWaitFor([&] { return !view->isVisible(); }, 5000))
            return -1;
        return view->result();
    }
    // The labels of the visible letter keys, in key order.
    QString labels() const
    {
        QString text;
        for (const QPushButton* key : view->letterKeys())
            if (!key->isHidden())
                text += key->text();
        return text;
    }
    QPushButton* letterKey(const QString& label) const
    {
        for (QPushButton* key : view->letterKeys())
            if (!key->isHidden() && key->text() == label)
                return key;
        return nullptr;
    }
    // Taps the keys of the given labels and lets the posted events arrive.
    void tap(const QString& labels)
    {
        for (const QChar label : labels) {
            QPushButton* key = letterKey(QString(label));
            ASSERT_NE(key, nullptr) << QString(label).toStdString();
            key->click();
            QCoreApplication::processEvents();
        }
    }
    QPushButton* button(const char* name) const { return view->button(name); }
    // Runs the view through the main window's modal runner; `whileOpen`
    // runs once the view takes keys.
    int execModal(const std::function<void()>& whileOpen)
    {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!view->isVisible() || view->isKeyInputDisabled())
                return;
            poll.stop();
            whileOpen();
        });
        poll.start(10);
        return host.execModalView(view);
    }
    QString softKey(int n) const { return button(QByteArray("buttonF" + QByteArray::number(n)).constData())->text(); }
    // Waits for the soft keys the view settles on after its delays.
    bool softKeyBecomes(int n, const QString& text)
    {
        return QTest::qWaitFor([&] { return softKey(n) == text; }, 5000);
    }
    QString preedit() const { return view->layouts()->getPreeditText(); }

    nivra_test::TempRoot root;
    KeyboardView* view = nullptr;
};

TEST_F(KeyboardViewTest, LatinLanguagesShowTheLatinPage)
{
    setUpIn(QLocale::English);
    open();
    EXPECT_EQ(labels(), "QWERTYUIOPASDFGHJKLZXCVBNM");
    for (const char* name : {"keyExtended_1_1", "keyExtended_2_2", "keyExtended_3_2"})
        EXPECT_TRUE(button(name)->isHidden()) << name;
    EXPECT_EQ(letterKey("Q")->width(), 42);
    EXPECT_EQ(button("keySpace")->width(), 234);
    EXPECT_EQ(button("keySpace")->text(), "");
    EXPECT_EQ(button("keyNumeric")->text(), ".?123");
    EXPECT_EQ(softKey(1), "Cancel");
    EXPECT_EQ(softKey(2), " ");
    EXPECT_EQ(softKey(3), " ");
    EXPECT_TRUE(button("buttonF2")->isEnabled());
    EXPECT_TRUE(button("buttonF2")->autoRepeat());
    EXPECT_FALSE(button("buttonF4")->isEnabled());
    EXPECT_EQ(view->currentSoftKeyState(), KeyboardView::SOFT_KEYS_CARET);

    // Shift toggles lower case; the page key resets it.
    button("keyShift")->click();
    EXPECT_EQ(labels(), "qwertyuiopasdfghjklzxcvbnm");
    button("keyNumeric")->click();
    EXPECT_EQ(button("keyNumeric")->text(), "ABC");
    EXPECT_EQ(view->layouts()->shift(), 0);
    button("keyNumeric")->click();
    EXPECT_EQ(labels(), "QWERTYUIOPASDFGHJKLZXCVBNM");
    EXPECT_NE(view->qt_metacast("BASE_InitSingletonT_OF_KeyboardView"), nullptr);

    const nivra_test::WidgetGrab grab(view);
    grab.save(QStringLiteral("keyboard-view-english"));
    EXPECT_EQ(grab.size(), QSize(480, 272));
    EXPECT_EQ(grab.colourAt(QPoint(240, 2)), QColor(0x33, 0x33, 0x33));
    EXPECT_EQ(grab.colourAt(QPoint(30, 268)), QColor(0x70, 0x93, 0xb3));
}

TEST_F(KeyboardViewTest, WithoutAnInstrumentConfigurationTheKeyboardIsEnglish)
{
    nivra_ui::InstrumentConfigBuffer::reset();
    view->setUp(QStringLiteral("Edit"), QStringLiteral("Unit:"), QStringLiteral("V"), 8);
    EXPECT_EQ(view->layouts()->language(), QLocale::English);
    EXPECT_EQ(labels(), "QWERTYUIOPASDFGHJKLZXCVBNM");
}

TEST_F(KeyboardViewTest, RussianUsesTheWideLayoutOnItsNativePage)
{
    setUpIn(QLocale::Russian);
    open();
    int visible = 0;
    for (const QPushButton* key : view->letterKeys()) {
        visible += key->isHidden() ? 0 : 1;
        EXPECT_EQ(key->width(), 35) << key->objectName().toStdString();
    }
    EXPECT_EQ(visible, 32);
    EXPECT_EQ(button("keySpace")->width(), 260);
    EXPECT_EQ(button("keySpace")->text(), QString::fromUtf8("Русский"));
    EXPECT_EQ(view->findChild<QFrame*>(QStringLiteral("frameKeyRow1"))->layout()->spacing(), 5);

    const char* const pages[] = {"ABC", ".?123", "Русс."};
    for (const char* page : pages) {
        EXPECT_EQ(button("keyNumeric")->text(), QString::fromUtf8(page));
        button("keyNumeric")->click();
    }
    // Back on the native page after the number page.
    EXPECT_EQ(button("keyNumeric")->text(), "ABC");
    EXPECT_EQ(button("keySpace")->text(), QString::fromUtf8("Русский"));
    // The Latin page narrows the keys again.
    button("keyNumeric")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return letterKey("Q") && letterKey("Q")->width() == 42; }, 5000));
    EXPECT_TRUE(button("keyExtended_1_1")->isHidden());
    EXPECT_EQ(button("keySpace")->text(), "");
}

TEST_F(KeyboardViewTest, KeysWriteTheirCharacterOnRelease)
{
    setUpIn(QLocale::English, QStringLiteral("ab"));
    open();
    // The dialog hands the line edit its focus as a tab would: the offered
    // text is selected, and the first key replaces it.
    EXPECT_EQ(view->lineEdit()->selectedText(), "ab");
    button("keyNumeric")->click();
    button("keyShift")->click(); // symbols
    QPushButton* ampersand = letterKey(QStringLiteral("&&"));
    ASSERT_NE(ampersand, nullptr) << labels().toStdString();
    ampersand->click();
    EXPECT_EQ(view->getText(), "&");
    ampersand->click();
    button("keySpace")->click();
    EXPECT_EQ(view->getText(), "&& ");

    button("keyBackspace")->click();
    button("keyBackspace")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->getText() == "&"; }, 5000)) << view->getText().toStdString();
}

TEST_F(KeyboardViewTest, ALongPressOffersTheKeysAlternatives)
{
    setUpIn(QLocale::English, QStringLiteral("abc"));
    open();
    button("keyShift")->click();
    view->lineEdit()->setCursorPosition(1);

    QString offered;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* popUp = qobject_cast<nivra_ui::AdditionalKeysPopUp*>(QApplication::activeModalWidget());
        if (!popUp)
            return;
        offered.clear();
        QPushButton* choice = nullptr;
        for (QPushButton* key : popUp->findChildren<QPushButton*>()) {
            if (key == popUp->buttonClose())
                continue;
            offered += key->text();
            if (key->text() == QString::fromUtf8("é"))
                choice = key;
        }
        if (choice)
            choice->click();
        else
            popUp->reject();
    });
    chooser.start(20);

    // Held for 500 ms: the pop-up opens by itself.
    QPushButton* e = letterKey("e");
    ASSERT_NE(e, nullptr);
    QTest::mousePress(e, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offered.isEmpty() && !e->isDown(); }, 5000));
    QTest::mouseRelease(e, Qt::LeftButton);
    EXPECT_EQ(offered, QString::fromUtf8("eèéêëēĕėęě"));
    EXPECT_EQ(view->getText(), QString::fromUtf8("aébc"));
    EXPECT_EQ(view->lineEdit()->cursorPosition(), 2);

    // A key with no alternative but itself opens nothing and writes itself.
    offered.clear();
    QPushButton* q = letterKey("q");
    QTest::mousePress(q, Qt::LeftButton);
    view->alternativeKeysPopUp(); // as when the timer runs out
    EXPECT_TRUE(offered.isEmpty());
    QTest::mouseRelease(q, Qt::LeftButton);
    EXPECT_EQ(view->getText(), QString::fromUtf8("aéqbc"));
}

TEST_F(KeyboardViewTest, TheLineEditKeepsItsLimitAndAnEmptyTextStaysEmpty)
{
    setUpIn(QLocale::English, QStringLiteral("ABCDE"), 3);
    EXPECT_EQ(view->getText(), "ABC");
    letterKey("Q")->click();
    EXPECT_EQ(view->getText(), "ABC");

    setUpIn(QLocale::English, QString());
    view->openAsModal();
    EXPECT_EQ(view->getText(), " ");
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->getText().isEmpty(); }, 5000));
}

TEST_F(KeyboardViewTest, EnterAcceptsAndF1Cancels)
{
    setUpIn(QLocale::English, QStringLiteral("Session 1"));
    open();
    QTest::keyClick(view->lineEdit(), Qt::Key_Enter);
    EXPECT_EQ(resultWhenClosed(), 1);
    EXPECT_EQ(view->getText(), "Session 1");

    // Opened again without a new set-up, the text is still there.
    open();
    EXPECT_EQ(view->getText(), "Session 1");
    QTest::keyClick(view->lineEdit(), Qt::Key_F1);
    EXPECT_EQ(resultWhenClosed(), 0);
}

TEST_F(KeyboardViewTest, TheMainWindowsModalRunnerReturnsTheResult)
{
    setUpIn(QLocale::English, QStringLiteral("Aux"), 16);
    EXPECT_EQ(execModal([&] {
                  view->lineEdit()->end(false);
                  tap("Z");
                  QTest::keyClick(view->lineEdit(), Qt::Key_Enter);
              }),
              1);
    EXPECT_EQ(view->getText(), "AuxZ");
    EXPECT_EQ(execModal([&] { QTest::keyClick(view->lineEdit(), Qt::Key_F1); }), 0);
}

TEST_F(KeyboardViewTest, JapaneseKanjiConversionThroughTheSoftKeys)
{
    setUpIn(QLocale::Japanese);
    ASSERT_NE(nivra_ui::UimManager::getInstance()->inputContext(), nullptr);
    open();
    EXPECT_TRUE(softKeyBecomes(4, "Start\nKanji Mode")) << softKey(4).toStdString();
    EXPECT_EQ(button("keyShift")->text(), QString::fromUtf8("カナ"));
    EXPECT_EQ(button("keySpace")->text(), QString::fromUtf8("日本語"));

    button("buttonF4")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return preedit().startsWith(QString::fromUtf8("▽")); }, 5000));
    EXPECT_TRUE(softKeyBecomes(4, "Translate\nto Kanji")) << softKey(4).toStdString();
    tap("KANJI");
    EXPECT_EQ(preedit(), QString::fromUtf8("▽かんじ"));

    // Space converts; every further space offers the next candidate, and
    // then the candidate window with all of them.
    for (int i = 0; i < 8 && !view->layouts()->isCandidateWindowShown(); ++i) {
        button("keySpace")->click();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(view->layouts()->isCandidateWindowShown()) << preedit().toStdString();
    EXPECT_GE(view->layouts()->getCandidateCount(), 8);
    EXPECT_TRUE(softKeyBecomes(4, "Hide\nOptions")) << softKey(4).toStdString();
    EXPECT_EQ(softKey(2), "Previous\nPage");
    EXPECT_EQ(softKey(3), "Next\nPage");
    EXPECT_FALSE(button("buttonF2")->autoRepeat());

    // Enter while converting takes the candidate and keeps the view open.
    QTest::keyClick(view->lineEdit(), Qt::Key_Enter);
    EXPECT_TRUE(QTest::qWaitFor([&] { return preedit().isEmpty() && !view->getText().isEmpty(); }, 5000))
        << preedit().toStdString();
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(softKeyBecomes(4, "Start\nKanji Mode"));
}

TEST_F(KeyboardViewTest, JapaneseKanaModesAndRelabellingCancelAPendingReading)
{
    setUpIn(QLocale::Japanese);
    ASSERT_NE(nivra_ui::UimManager::getInstance()->inputContext(), nullptr);
    open();
    EXPECT_EQ(button("keyShift")->text(), QString::fromUtf8("カナ"));
    button("keyShift")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return button("keyShift")->text() == QString::fromUtf8("かな"); }, 5000));
    EXPECT_TRUE(view->layouts()->isKatakanaMode());
    tap("KA");
    EXPECT_EQ(view->getText(), QString::fromUtf8("カ"));
    button("keyShift")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return button("keyShift")->text() == QString::fromUtf8("カナ"); }, 5000));

    view->startKanjiMode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preedit().startsWith(QString::fromUtf8("▽")); }, 5000));
    tap("KA");
    button("keyNumeric")->click();
    EXPECT_EQ(button("keyNumeric")->text(), ".?123");
    EXPECT_TRUE(QTest::qWaitFor([&] { return preedit().isEmpty(); }, 5000)) << preedit().toStdString();
    EXPECT_EQ(view->getText(), QString::fromUtf8("カ"));
}

TEST_F(KeyboardViewTest, ChineseCandidatesToggleTheirWindowAndEnterTakesThem)
{
    setUpIn(QLocale::Chinese);
    ASSERT_NE(nivra_ui::UimManager::getInstance()->inputContext(), nullptr);
    open();
    tap("ZHONG");
    if (!view->layouts()->isCandidateSelectionActive())
        button("keySpace")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->layouts()->isCandidateSelectionActive(); }, 5000));
    EXPECT_TRUE(softKeyBecomes(4, "Show\nOptions")) << softKey(4).toStdString();
    button("buttonF4")->click();
    EXPECT_TRUE(softKeyBecomes(4, "Hide\nOptions")) << softKey(4).toStdString();
    button("buttonF4")->click();
    EXPECT_TRUE(softKeyBecomes(4, "Show\nOptions")) << softKey(4).toStdString();

    QTest::keyClick(view->lineEdit(), Qt::Key_Enter);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->getText().isEmpty(); }, 5000)) << preedit().toStdString();
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(softKeyBecomes(2, " "));
}

TEST_F(KeyboardViewTest, KoreanComposesSyllablesWithTheCaretKeysKept)
{
    setUpIn(QLocale::Korean);
    ASSERT_NE(nivra_ui::UimManager::getInstance()->inputContext(), nullptr);
    open();
    tap(QString::fromUtf8("ㅎㅏㄴ"));
    EXPECT_EQ(view->getText() + preedit(), QString::fromUtf8("한"));
    button("keySpace")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->getText().startsWith(QString::fromUtf8("한")); }, 5000));
    EXPECT_EQ(view->currentSoftKeyState(), KeyboardView::SOFT_KEYS_CARET);
    EXPECT_EQ(softKey(2), " ");
}

} // namespace
