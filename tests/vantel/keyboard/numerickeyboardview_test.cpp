// The numeric keyboard view: set up, opened, closed by an acceptable value
// or by F1, and drawn in the shared frame of the full-screen views.
#include "keyboard/numerickeyboardview.h"

#include "keyboard/numerickeyboard.h"
#include "support/guiapplication.h"
#include "support/recordingviewhost.h"
#include "support/temproot.h"
#include "support/widgetgrab.h"
#include "views/baseuilayout.h"
#include "views/guibuffers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

using nivra_ui::NumericKeyboardView;

// Works on the one shared NumericKeyboardView, driven as a user would: key buttons are clicked and
// Enter or F1 is sent as a key event. Each test first calls setUpFloat or setUpInt, then opens the
// view, and reads the result once it has closed.
class NumericKeyboardViewTest : public ::testing::Test
{
protected:
    nivra_test::RecordingViewHost host;

    void SetUp() override
    {
        nivra_test::ensureGuiApplication();
        nivra_ui::BaseUiLayout::resetProcessState();
        view = NumericKeyboardView::getInstance();
        // The view is handed host, a member of this fixture. TearDown resets the view before the
        // members are destroyed, so host must not become shorter-lived than that.
        if (!view)
            view = NumericKeyboardView::createInstance(host);
    }
    void TearDown() override
    {
        NumericKeyboardView::reset();
        nivra_ui::BatteryStatusBuffer::reset();
        nivra_ui::NetworkInterfaceBuffer::reset();
    }

    // Opens the view as the main window opens its views, and waits until it
    // takes keys.
    void open()
    {
        // -1 is neither the 0 expected for a cancel nor the 1 for an accepted value, so a result
        // from an earlier opening is not mistaken for a new one.
        view->setResult(-1);
        view->openAsModal();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible() && !view->isKeyInputDisabled(); }, 5000));
    }
    // Clicks one button for each character: "2.5" clicks key2, keyDecimalPoint and key5. Pass only
    // characters that have a button, because the pointer from key() is used unchecked.
    void type(const char* keys)
    {
        for (const char* key = keys; *key; ++key) {
            const QByteArray name = *key == '.' ? QByteArray("keyDecimalPoint") : QByteArray("key") + *key;
            view->keyboard()->key(name.constData())->click();
        }
    }
    void press(int key) { QTest::keyClick(view, Qt::Key(key)); }
    // The dialog result once the view has closed.
    int resultWhenClosed()
    {
        // A view still open after five seconds gives -1, which fails a comparison with either 0 or
        // 1.
        if (!QTest::qWaitFor([&] { return !view->isVisible(); }, 5000))
            return -1;
        return view->result();
    }
    QPushButton* button(const char* name) const { return view->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // Runs the view through the main window's modal runner; `whileOpen`
    // runs once the view takes keys.
    int execModal(const std::function<void()>& whileOpen)
    {
        QTimer poll;
        // execModalView returns only when the view has closed, so the steps have to run from
        // inside its event loop. The timer looks every 10 ms whether the view is visible and takes
        // keys.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!view->isVisible() || view->isKeyInputDisabled())
                return;
            // Stopped before the callback, since whileOpen may process events itself and another
            // tick would then run it a second time.
            poll.stop();
            whileOpen();
        });
        poll.start(10);
        return host.execModalView(view);
    }

    nivra_test::TempRoot root;
    NumericKeyboardView* view = nullptr;
};

TEST_F(NumericKeyboardViewTest, ClosesAcceptedOnlyWithAValueInsideTheLimits)
{
    view->setUpFloat(QStringLiteral("Configuration"), QStringLiteral("AUX Offset:"), 100.0f, 0.0f, 500.0f);
    open();
    EXPECT_EQ(view->keyboard()->getText(), "100");
    // The first key replaces the 100, so the text becomes 600 and not 100600, which is above the
    // limit of 500. Enter on the keypad and Return on the view must both leave it open.
    type("600");
    QTest::keyClick(view->keyboard(), Qt::Key_Enter);
    press(Qt::Key_Return);
    // Lets a close that was merely queued take effect before visibility is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->getText(), "600");

    press(Qt::Key_F1);
    EXPECT_EQ(resultWhenClosed(), 0);

    view->setUpFloat(QStringLiteral("Configuration"), QStringLiteral("AUX Offset:"), 100.0f, 0.0f, 500.0f);
    open();
    type("2.5");
    QTest::keyClick(view->keyboard(), Qt::Key_Enter);
    EXPECT_EQ(resultWhenClosed(), 1);
    EXPECT_FLOAT_EQ(view->getFloatValue(), 2.5f);

    // Enter that reaches the view itself accepts too.
    view->setUpInt(QStringLiteral("Setup"), QStringLiteral("Ratio:"), 7, 1, 9);
    open();
    // No key was typed, so the 7 from setUpInt is what gets accepted; it lies within 1 to 9.
    press(Qt::Key_Enter);
    EXPECT_EQ(resultWhenClosed(), 1);
    EXPECT_EQ(view->getIntValue(), 7);
}

TEST_F(NumericKeyboardViewTest, TheMainWindowsModalRunnerReturnsTheResult)
{
    view->setUpFloat(QStringLiteral("Configuration"), QStringLiteral("AUX Offset:"), 100.0f, 0.0f, 500.0f);
    // Noted inside the callback because the view is closed by the time execModal returns. The F1
    // at the end of the callback is what ends the modal loop, as the rejected 600 does not.
    bool stayedOpen = false;
    EXPECT_EQ(execModal([&] {
                  type("600");
                  QTest::keyClick(view->keyboard(), Qt::Key_Enter);
                  QCoreApplication::processEvents();
                  stayedOpen = view->isVisible();
                  press(Qt::Key_F1);
              }),
              0);
    EXPECT_TRUE(stayedOpen);

    view->setUpFloat(QStringLiteral("Configuration"), QStringLiteral("AUX Offset:"), 100.0f, 0.0f, 500.0f);
    EXPECT_EQ(execModal([&] {
                  type("42.5");
                  QTest::keyClick(view->keyboard(), Qt::Key_Enter);
              }),
              1);
    EXPECT_FLOAT_EQ(view->getFloatValue(), 42.5f);
}

TEST_F(NumericKeyboardViewTest, EachOpeningShowsItsOwnTextsAndTheFirstKeyReplacesTheValue)
{
    view->setUpFloat(QStringLiteral("Configuration"), QStringLiteral("AUX Offset:"), 100.0f, 0.0f, 500.0f);
    open();
    press(Qt::Key_F1);
    ASSERT_EQ(resultWhenClosed(), 0);

    // The second set-up on the same view has to replace the title, caption, value and limits of
    // the cancelled first one.
    view->setUpFloat(QStringLiteral("Session"), QStringLiteral("Energy cost:"), 0.25f, 0.0f, 10.0f);
    open();
    EXPECT_EQ(view->title(), "Session");
    EXPECT_EQ(view->caption(), "Energy cost:");
    EXPECT_EQ(view->getText(), "0.25");
    // The opening value is cleared by the first key, so 0.25 turns into 3 and not 0.253.
    type("3");
    EXPECT_EQ(view->getText(), "3");

    EXPECT_EQ(button("buttonF1")->text(), "Cancel");
    EXPECT_TRUE(button("buttonF1")->isEnabled());
    for (const char* name : {"buttonF2", "buttonF3", "buttonF4"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(button(name)->text(), "");
        EXPECT_FALSE(button(name)->isEnabled());
    }
    EXPECT_NE(view->qt_metacast("BASE_InitSingletonT_OF_NumericKeyboardView"), nullptr);
}

TEST_F(NumericKeyboardViewTest, IsDrawnInTheFrameOfTheFullScreenViews)
{
    view->setUpFloat(QStringLiteral("Configuration"), QStringLiteral("AUX Offset:"), 100.0f, 0.0f, 500.0f);
    open();
    const nivra_test::WidgetGrab grab(view);
    grab.save(QStringLiteral("numeric-keyboard-view"));
    // The sampled points depend on this size: one near the top edge, one near the bottom at y 268
    // of 272, and one at the left side.
    EXPECT_EQ(grab.size(), QSize(480, 272));
    EXPECT_EQ(grab.colourAt(QPoint(240, 2)), QColor(0x33, 0x33, 0x33));
    EXPECT_EQ(grab.colourAt(QPoint(30, 268)), QColor(0x70, 0x93, 0xb3));
    EXPECT_EQ(grab.colourAt(QPoint(10, 100)), QColor(0xda, 0xde, 0xe0));
    // The caption ends at the right of the left column, before the keypad.
    const QLabel* caption = view->findChild<QLabel*>(QStringLiteral("labelFieldTitle"));
    // The label's width is an x just past its right edge in its own coordinates; mapTo turns it
    // into view coordinates. The lower bound of 150 also catches a caption that is too narrow or
    // placed too far left.
    const QPoint captionRight = caption->mapTo(view, QPoint(caption->width(), 0));
    EXPECT_LE(captionRight.x(), 182);
    EXPECT_GT(captionRight.x(), 150);
    // 115 pixels inside its border.
    EXPECT_EQ(view->keyboard()->lineEdit()->width(), 117);
}

} // namespace
