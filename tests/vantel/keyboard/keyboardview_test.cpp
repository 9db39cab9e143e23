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
#include <QInputMethodEvent>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextFormat>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

using nivra_ui::KeyboardView;

// What the input method last told the line edit to show as its preedit.
class PreeditRecorder : public QObject
{
public:
    explicit PreeditRecorder(QObject* field) { field->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::InputMethod) {
            auto* method = static_cast<QInputMethodEvent*>(event);
            ++events;
            preedit = method->preeditString();
            attributes = method->attributes();
        }
        return false;
    }
    bool hasAttribute(QInputMethodEvent::AttributeType type) const
    {
        for (const QInputMethodEvent::Attribute& attribute : attributes)
            if (attribute.type == type)
                return true;
        return false;
    }
    // Every character of the preedit is marked as still being composed.
    bool underlined() const
    {
        QVector<bool> marked(preedit.size(), false);
        for (const QInputMethodEvent::Attribute& attribute : attributes) {
            if (attribute.type != QInputMethodEvent::TextFormat ||
                !qvariant_cast<QTextFormat>(attribute.value).toCharFormat().fontUnderline())
                continue;
            for (int i = attribute.start; i < attribute.start + attribute.length && i < marked.size(); ++i)
                marked[i] = true;
        }
        return !preedit.isEmpty() && !marked.contains(false);
    }

    int events = 0;
    QString preedit;
    QList<QInputMethodEvent::Attribute> attributes;
};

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
    // Types a reading and converts it until the candidate window opens.
    void convertUntilTheCandidatesShow(const QString& reading)
    {
        EXPECT_TRUE(softKeyBecomes(4, "Start\nKanji Mode")) << softKey(4).toStdString();
        view->startKanjiMode();
        ASSERT_TRUE(QTest::qWaitFor([&] { return preedit().startsWith(QString::fromUtf8("▽")); }, 5000));
        tap(reading);
        for (int i = 0; i < 8 && !view->layouts()->isCandidateWindowShown(); ++i) {
            button("keySpace")->click();
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(view->layouts()->isCandidateWindowShown()) << preedit().toStdString();
    }
    // Types a syllable and opens its candidates with "Show Options".
    void showChineseCandidates()
    {
        tap("ZHONG");
        if (!view->layouts()->isCandidateSelectionActive())
            button("keySpace")->click();
        ASSERT_TRUE(softKeyBecomes(4, "Show\nOptions")) << softKey(4).toStdString();
        button("buttonF4")->click();
    }
    // The candidate list on the view, when one is shown there.
    QListWidget* shownCandidates() const
    {
        for (QListWidget* list : view->findChildren<QListWidget*>())
            if (list->isVisible())
                return list;
        return nullptr;
    }
    QRect inView(const QWidget* widget) const { return QRect(widget->mapTo(view, QPoint(0, 0)), widget->size()); }

    // The input context points uim at its user file below the root.
    nivra_test::ScopedEnv uimUserFile{"LIBUIM_USER_SCM_FILE"};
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

TEST_F(KeyboardViewTest, TheCompositionShowsInTheFieldUntilItIsCommitted)
{
    struct Case
    {
        QLocale::Language language;
        QString keys;
        bool kanjiMode;
    };
    for (const Case& c : {Case{QLocale::Japanese, QStringLiteral("KANJI"), true},
                          Case{QLocale::Chinese, QStringLiteral("ZHONG"), false},
                          Case{QLocale::Korean, QString::fromUtf8("ㅎㅏㄴ"), false}}) {
        SCOPED_TRACE(c.language);
        setUpIn(c.language);
        ASSERT_NE(nivra_ui::UimManager::getInstance()->inputContext(), nullptr);
        open();
        PreeditRecorder shown(view->lineEdit());
        if (c.kanjiMode) {
            ASSERT_TRUE(softKeyBecomes(4, "Start\nKanji Mode"));
            view->startKanjiMode();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !preedit().isEmpty(); }, 5000));
        }
        tap(c.keys);
        ASSERT_FALSE(preedit().isEmpty());
        EXPECT_EQ(shown.preedit, preedit());
        EXPECT_TRUE(shown.underlined());
        EXPECT_TRUE(shown.hasAttribute(QInputMethodEvent::Cursor));
        // The composition is shown, not yet part of the text.
        EXPECT_EQ(view->getText(), "");

        QTest::keyClick(view->lineEdit(), Qt::Key_F1);
        EXPECT_EQ(resultWhenClosed(), 0);
        EXPECT_EQ(shown.preedit, "");
        EXPECT_EQ(preedit(), "");
    }
}

// However a conversion ends early (F1, a page change), its preedit and its
// candidates go with it: nothing of it waits for the next entry.
TEST_F(KeyboardViewTest, AConversionLeftEarlyTakesItsPreeditAndCandidatesAlong)
{
    struct Case
    {
        QLocale::Language language;
        const char* leave;
        bool closes;
    };
    for (const Case& c : {Case{QLocale::Japanese, "buttonF1", true}, Case{QLocale::Japanese, "keyNumeric", false},
                          Case{QLocale::Chinese, "buttonF1", true}, Case{QLocale::Chinese, "keyNumeric", false}}) {
        SCOPED_TRACE(std::to_string(c.language) + " " + c.leave);
        setUpIn(c.language);
        ASSERT_NE(nivra_ui::UimManager::getInstance()->inputContext(), nullptr);
        open();
        PreeditRecorder shown(view->lineEdit());
        if (c.language == QLocale::Japanese)
            convertUntilTheCandidatesShow(QStringLiteral("KANJI"));
        else
            showChineseCandidates();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownCandidates() != nullptr; }, 5000));

        button(c.leave)->click();
        if (c.closes) {
            EXPECT_EQ(resultWhenClosed(), 0);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return preedit().isEmpty(); }, 5000)) << preedit().toStdString();
        EXPECT_EQ(shown.preedit, "");
        EXPECT_FALSE(view->layouts()->isCandidateSelectionActive());
        EXPECT_FALSE(view->layouts()->isCandidateWindowShown());
        for (QListWidget* list : view->findChildren<QListWidget*>())
            EXPECT_TRUE(list->isHidden());

        if (c.closes) {
            setUpIn(c.language);
            open();
            EXPECT_EQ(shownCandidates(), nullptr);
            if (c.language == QLocale::Japanese) {
                EXPECT_TRUE(softKeyBecomes(4, "Start\nKanji Mode")) << softKey(4).toStdString();
            }
            EXPECT_EQ(preedit(), "");
        }
        QTest::keyClick(view->lineEdit(), Qt::Key_F1);
        resultWhenClosed();
    }
}

// The candidates open at the composition, below the field and above the
// soft keys that page and take them, one page at a time, as the words alone.
TEST_F(KeyboardViewTest, TheCandidatesOpenBelowTheFieldInsideTheScreen)
{
    for (QLocale::Language language : {QLocale::Japanese, QLocale::Chinese}) {
        SCOPED_TRACE(language);
        setUpIn(language, QStringLiteral("A"));
        ASSERT_NE(nivra_ui::UimManager::getInstance()->inputContext(), nullptr);
        open();
        view->lineEdit()->end(false);
        if (language == QLocale::Japanese)
            convertUntilTheCandidatesShow(QStringLiteral("KANJI"));
        else
            showChineseCandidates();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownCandidates() != nullptr; }, 5000));
        QListWidget* list = shownCandidates();

        const QRect field = inView(view->lineEdit());
        const QRect candidates = inView(list);
        EXPECT_GT(candidates.top(), field.bottom());
        EXPECT_LT(candidates.bottom(), inView(button("buttonF1")).top());
        EXPECT_TRUE(view->rect().contains(candidates)) << candidates.x() << "," << candidates.y();
        // At the composition, right of the text before it.
        EXPECT_GT(candidates.left(), field.left());
        EXPECT_LT(candidates.left(), field.left() + field.width() / 2);

        ASSERT_GT(list->count(), 0);
        EXPECT_LE(list->count(), 10);
        EXPECT_NE(list->currentItem(), nullptr);
        // The whole page shows, each word in full.
        for (int row = 0; row < list->count(); ++row) {
            const QString text = list->item(row)->text();
            EXPECT_FALSE(text.contains(';') || text.contains('\t')) << text.toStdString();
            EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(row)))) << row;
            EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance(text)) << text.toStdString();
        }
        nivra_test::WidgetGrab(view).save(language == QLocale::Japanese ? "keyboard-candidates-japanese"
                                                                        : "keyboard-candidates-chinese");
        QTest::keyClick(view->lineEdit(), Qt::Key_F1);
        resultWhenClosed();
    }
}

// The candidate window belongs to the screen it opened on: releasing the
// input method hides it, and it ends with the view rather than with the
// application object (which would delete it after the widgets' end).
TEST_F(KeyboardViewTest, TheCandidateWindowEndsWithTheInputMethodAndTheView)
{
    setUpIn(QLocale::Japanese);
    ASSERT_NE(nivra_ui::UimManager::getInstance()->inputContext(), nullptr);
    open();
    PreeditRecorder shown(view->lineEdit());
    convertUntilTheCandidatesShow(QStringLiteral("KANJI"));
    ASSERT_NE(shownCandidates(), nullptr);

    nivra_ui::UimManager::reset();
    EXPECT_EQ(shown.preedit, "");
    for (QWidget* widget : QApplication::allWidgets())
        EXPECT_FALSE(qobject_cast<QListWidget*>(widget) && widget->isVisible());

    QTest::keyClick(view->lineEdit(), Qt::Key_F1);
    resultWhenClosed();
    KeyboardView::reset();
    view = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        EXPECT_EQ(qobject_cast<QListWidget*>(widget), nullptr);
}

// A view released while skk shows candidates: the dialog's end hides the
// field, and the input method, dropping the conversion on that, closes its
// candidates and tells the layouts so. The view's soft keys are gone by
// then and must not be asked to follow. A freed form read here shows only
// where freed memory is overwritten, as the suite's runs have it.
TEST_F(KeyboardViewTest, AViewReleasedWhileItsCandidatesShowEndsCleanly)
{
    setUpIn(QLocale::Japanese);
    open();
    convertUntilTheCandidatesShow(QStringLiteral("KANJI"));
    ASSERT_NE(shownCandidates(), nullptr);
    KeyboardView::reset();
    view = nullptr;
    QCoreApplication::processEvents();
    for (QWidget* widget : QApplication::allWidgets())
        EXPECT_EQ(qobject_cast<QListWidget*>(widget), nullptr);
}

} // namespace
