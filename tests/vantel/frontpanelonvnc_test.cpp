// The GUI on a VNC screen as the run script starts it: the front panel's
// picture, which is its own key mask, fills the screen and the inner screen
// sits inside it at (40, 40). The views cover the main window there,
// screenshots show the inner screen, and a click on a drawn key presses
// that key.
#include "images/imageresources.h"
#include "ipc/emulateevent.h"
#include "support/drawnkeys.h"
#include "support/guicorefixture.h"
#include "support/logcapture.h"
#include "support/qtprinters.h"
#include "vantel/infoview.h"
#include "vantel/keyinputfilter.h"
#include "vantel/messagecatalogue.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

inline void PrintTo(const QRect& rect, std::ostream* os)
{
    *os << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

using nivra_ui::FrontPanelManager;
using nivra_ui::InfoView;

namespace {

const QPoint INNER_SCREEN(40, 40);

QImage pictureOf(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The keys the key mask posts (they carry the Meta mark), in the order
// they are pressed, wherever they go.
class MaskKeys : public QObject
{
public:
    QList<int> keys;

protected:
    // A press that its receiver leaves goes on to the parents, and passes
    // here once for each of them: it is counted once, until its release.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease)
            m_counted = nullptr;
        if (event->type() == QEvent::KeyPress && event != m_counted) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers() & Qt::MetaModifier) {
                keys.append(key->key());
                m_counted = event;
            }
        }
        return false;
    }

private:
    const QEvent* m_counted = nullptr;
};

// The widgets a press is sent to first.
class PressReceivers : public QObject
{
public:
    QList<QObject*> receivers;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType())
            receivers.append(watched);
        return false;
    }
};

class GuiCoreOnPanel : public nivra_test::GuiCore
{
protected:
    void SetUp() override
    {
        nivra_ui::ensureImageResources();
        const QString mask = root(QStringLiteral("/keymask-panel.png"));
        ASSERT_TRUE(QImage(QStringLiteral(":/images/keymask-panel.png")).save(mask));
        keyMask.set(mask.toUtf8().constData());
        position.set("40,40");
        GuiCore::SetUp();
        ASSERT_EQ(QRect(INNER_SCREEN, QSize(480, 272)), window->geometry());
    }

    QWindow* panel() const
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("RootWidget"))
                return widget->windowHandle();
        return nullptr;
    }

    nivra_test::ScopedEnv keyMask{"QT_VNC_SCREEN_KEY_MASK"};
    nivra_test::ScopedEnv position{"QT_VNC_SCREEN_POSITION"};
};

TEST_F(GuiCoreOnPanel, ViewsCoverTheMainWindowAndScreenshotsShowThem)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->getCurrentView() != nullptr; }, 5000));
    QWidget* meter = window->getCurrentView();
    EXPECT_EQ(window->geometry(), meter->geometry());
    EXPECT_EQ(pictureOf(meter), window->composeScreenImage());

    InfoView::queueMessage(nivra_ui::buildInfoMessage(InfoView::MESSAGE_BATTERY_LOW));
    ASSERT_EQ(FrontPanelManager::MODE_INFO_MESSAGE, window->getMode());
    InfoView* box = InfoView::getInstance();
    EXPECT_EQ(window->geometry(), box->geometry());
    // The file as F12 or a remote MSCREEN writes it.
    ASSERT_TRUE(window->createScreenShotFile(false));
    ASSERT_EQ(1, screenshots().size());
    const QImage file(QDir(screenshotDirectory()).filePath(screenshots().first()));
    EXPECT_EQ(pictureOf(box), file.convertToFormat(QImage::Format_RGB32));
}

TEST_F(GuiCoreOnPanel, AClickOnADrawnKeyPressesThatKey)
{
    MaskKeys posted;
    app->installEventFilter(&posted);
    QWindow* picture = panel();
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), picture->geometry());

    // A click on the inner screen is a touch there, never a key.
    posted.keys.clear();
    QTest::mouseClick(window->getCurrentView()->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(470, 100));
    QCoreApplication::processEvents();
    EXPECT_TRUE(posted.keys.isEmpty());

    // The drawn F7 reaches the main window as the logger key.
    waitForKeyInput();
    {
        nivra_test::LogCapture log;
        QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, QPoint(560, 140));
        EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains("NIVRA_KEY_LOGGER_MODE"); }, 5000));
        EXPECT_FALSE(log.contains("NIVRA_KEY_MEMORY"));
    }

    // Positions on the whole screen, where the VNC viewer clicks.
    const struct
    {
        QPoint at;
        int key; // Qt::Key_unknown: none
    } clicks[] = {
        {{560, 140}, Qt::Key_F7},      {{585, 186}, Qt::Key_F8},    {{100, 356}, Qt::Key_F1},
        {{585, 274}, Qt::Key_Enter},   {{20, 20}, Qt::Key_unknown}, {{300, 200}, Qt::Key_unknown},
        {{530, 330}, Qt::Key_unknown},
    };
    // The mask is kept with its palette, at a quarter of its 32-bit size.
    nivra_ui::KeyInputFilter filter;
    filter.loadFromEnvironment();
    EXPECT_EQ(QImage::Format_Indexed8, filter.keyMask().format());
    EXPECT_EQ(QImage(QStringLiteral(":/images/keymask-panel.png")).convertToFormat(QImage::Format_ARGB32),
              filter.keyMask().convertToFormat(QImage::Format_ARGB32));
    for (const auto& click : clicks) {
        SCOPED_TRACE(testing::Message() << "click at " << click.at.x() << "," << click.at.y());
        // A key goes to the focus widget or the active window; the screen a
        // key before opened has to have taken over first.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() || QApplication::activeWindow(); }, 5000));
        posted.keys.clear();
        QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, click.at);
        QCoreApplication::processEvents();
        EXPECT_EQ(click.key == Qt::Key_unknown ? QList<int>() : QList<int>{click.key}, posted.keys);
    }
    app->removeEventFilter(&posted);
}

// Two clicks on a drawn key within the double-click time press it twice:
// the window system delivers the second one as a press and then a double
// click, which is the same click. Every drawn key, the soft keys and the
// ones held as long as the button is included.
TEST_F(GuiCoreOnPanel, AQuickSecondClickOnADrawnKeyPressesItOnceMore)
{
    ASSERT_EQ(1000, QApplication::doubleClickInterval());
    MaskKeys posted;
    app->installEventFilter(&posted);
    QWindow* picture = panel();
    ASSERT_NE(nullptr, picture);
    nivra_ui::KeyInputFilter filter;
    filter.loadFromEnvironment();
    const QHash<int, QPoint> keys = nivra_test::drawnKeyCentres(filter);
    ASSERT_FALSE(keys.isEmpty());
    for (auto key = keys.cbegin(); key != keys.cend(); ++key) {
        SCOPED_TRACE(testing::Message() << "key " << std::hex << key.key());
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() || QApplication::activeWindow(); }, 5000));
        posted.keys.clear();
        QTest::mouseDClick(picture, Qt::LeftButton, Qt::NoModifier, key.value());
        QCoreApplication::processEvents();
        EXPECT_EQ(QList<int>({key.key(), key.key()}), posted.keys);
    }
    app->removeEventFilter(&posted);
}

// A remote touch names a point of the instrument's screen.
TEST_F(GuiCoreOnPanel, ARemoteTouchLandsOnTheInnerScreen)
{
    PressReceivers pressed;
    app->installEventFilter(&pressed);
    nivra_test::VantelRequester remote(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE);
    const QPoint point(20, 20); // the status bar's corner; the panel's border on the whole screen
    QWidget* there = QApplication::widgetAt(window->mapToGlobal(point));
    ASSERT_NE(nullptr, there);
    ipc::EMULATE_TOUCH_EVENT touch{};
    touch.type = QEvent::MouseButtonPress;
    touch.x = point.x();
    touch.y = point.y();
    EXPECT_EQ(0, remote.status(ipc::IPC_MSG_EMULATE_TOUCH, touch));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pressed.receivers.isEmpty(); }, 5000));
    EXPECT_EQ(there, pressed.receivers.first());
    app->removeEventFilter(&pressed);
}

} // namespace
