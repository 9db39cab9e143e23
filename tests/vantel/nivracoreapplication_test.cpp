// The application object in the test process: the translation file names,
// the status texts, the device lock and the key mask around the inner
// screen.
#include "ipc/lockdevice.h"
#include "screens/uilock/uilockscreen.h"
#include "support/temproot.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/graphicaluserinterfacelock.h"
#include "vantel/nivracoreapplication.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using nivra_ui::NivraCoreApplication;

namespace {

// QApplication keeps a reference to argc and the argv pointer for as long as it lives, so these
// have static storage instead of being locals of start(). The name is a writable array because
// argv is not const.
int g_argc = 1;
char g_name[] = "nivracoreapplication_test";
char* g_argv[] = {g_name, nullptr};

// Records the keys that reach it.
class KeySink : public QWidget
{
public:
    // The keys are kept in order of arrival with their event type; modifiers holds just those of
    // the latest key.
    QList<QPair<int, QEvent::Type>> keys;
    Qt::KeyboardModifiers modifiers;

protected:
    bool event(QEvent* e) override
    {
        // Presses and releases are caught in event(), ahead of the separate key handlers, so one
        // list shows their order. Returning true ends the handling here.
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(e);
            keys.append(qMakePair(key->key(), e->type()));
            modifiers = key->modifiers();
            return true;
        }
        return QWidget::event(e);
    }
};

QMouseEvent mouse(QEvent::Type type, int x, int y)
{
    return QMouseEvent(type, QPointF(x, y), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}

// The functions are static and need no application object. Language and country are joined by a
// hyphen, and Chinese carries its script in between: zh-Hans-CN, but de-DE.
TEST(NivraCoreApplication, TranslationFilesAreNamedWithLanguageAndCountry)
{
    EXPECT_EQ(QStringLiteral("vantel_de-DE.qm"),
              NivraCoreApplication::translationFileName(QLocale::German, QLocale::Germany));
    EXPECT_EQ(QStringLiteral("vantel_zh-Hans-CN.qm"),
              NivraCoreApplication::translationFileName(QLocale::Chinese, QLocale::China));
    EXPECT_EQ(QStringLiteral("vantel_fr-FR.qm"),
              NivraCoreApplication::translationFileName(QLocale::French, QLocale::France));
    EXPECT_EQ(QStringLiteral("/usr/share/vantel/translations"), NivraCoreApplication::translationDirectory());
}

// Tests both edges of the tables: firmware status 12 is the last with a text of its own, and 13
// and -1 fall back. The copy statuses have their own fallback, which has no full stop.
TEST(NivraCoreApplication, StatusTextsEndWithTheUnknownOnes)
{
    EXPECT_EQ(QStringLiteral("Busy"), NivraCoreApplication::fwStatusToString(1));
    EXPECT_EQ(QStringLiteral("Software bug"), NivraCoreApplication::fwStatusToString(12));
    EXPECT_EQ(QStringLiteral("Unknown FW status."), NivraCoreApplication::fwStatusToString(13));
    EXPECT_EQ(QStringLiteral("Unknown FW status."), NivraCoreApplication::fwStatusToString(-1));
    EXPECT_EQ(QStringLiteral("Failed to rename to time-stamped file name"),
              NivraCoreApplication::copyStatusToString(10));
    EXPECT_EQ(QStringLiteral("Unknown copy status"), NivraCoreApplication::copyStatusToString(12));
}

// The application is built by start() and not by SetUp(), because its constructor reads the
// environment: a test sets the mask and position first and then calls start(). The members before
// app are declared first, so they outlive it.
class CoreApplication : public ::testing::Test
{
protected:
    void SetUp() override {}
    void start()
    {
        app = std::make_unique<NivraCoreApplication>(g_argc, g_argv);
    }
    void TearDown() override
    {
        // Qt allows one application object at a time, so this one has to be gone before the next
        // test makes its own.
        app.reset();
    }

    nivra_test::ScopedEnv keyMask{"QT_VNC_SCREEN_KEY_MASK"};
    nivra_test::ScopedEnv position{"QT_VNC_SCREEN_POSITION"};
    nivra_test::TempRoot root;
    std::unique_ptr<NivraCoreApplication> app;
};

TEST_F(CoreApplication, StartsWithItsRemovalLockAndSerialNumber)
{
    start();
    // The record exists from construction on but is not in use: lock is 0 until a removal starts.
    const ipc::LOCK_DEVICE& removal = app->getRemovalLockRecord();
    EXPECT_STREQ("vantel: Remove sessions", removal.holder);
    EXPECT_EQ(0, removal.lock);
    EXPECT_EQ(ipc::LOCK_TYPE_WITHOUT_SCREEN, removal.type);
    EXPECT_EQ(QStringLiteral("000000000"), app->getSerialNumber());
    // The number is padded to nine digits: 4719 becomes 000004719, and the unset one reads as nine
    // zeros.
    app->setSerialNumber(4719);
    EXPECT_EQ(QStringLiteral("000004719"), app->getSerialNumber());
    EXPECT_NE(nullptr, nivra_ui::FrontPanelManager::getInstance());
    EXPECT_EQ(QSize(480, 272), nivra_ui::FrontPanelManager::getInstance()->size());
}

// Follows one lock through its life: granted to the first holder, refused to a second one, then
// released by the first.
TEST_F(CoreApplication, LockDeviceAnswersInTheRecordAndLocksTheUserInterface)
{
    start();
    ipc::LOCK_DEVICE take{};
    std::strcpy(take.holder, "stovik: copy");
    take.lock = 1;
    take.type = ipc::LOCK_TYPE_LOCK_SCREEN;
    EXPECT_TRUE(app->lockDevice(take));
    ASSERT_NE(nullptr, nivra_ui::UiLockScreen::getInstance());
    EXPECT_EQ(nivra_ui::UiLockScreen::PAGE_LOCKED, nivra_ui::UiLockScreen::getInstance()->getPage());
    // Read before the release, so that the same check at the end proves that the release caused
    // the change.
    EXPECT_FALSE(nivra_ui::UiLockScreen::getInstance()->isClosePending());

    // A different holder asks while the first still has the lock, so the answer must be false.
    ipc::LOCK_DEVICE other{};
    std::strcpy(other.holder, "brisko: remote");
    other.lock = 1;
    EXPECT_FALSE(app->lockDevice(other));

    // Copied from the granted record so that the holder is the same; just the lock field turns the
    // request into a release.
    ipc::LOCK_DEVICE release = take;
    release.lock = 0;
    EXPECT_TRUE(app->lockDevice(release));
    // The release marks the lock screen for closing; the instance itself is still there to be
    // asked.
    EXPECT_TRUE(nivra_ui::UiLockScreen::getInstance()->isClosePending());
}

// A picture of 600 x 400 with the inner screen at (60, 64); keys drawn in
// their mask colours beside it.
TEST_F(CoreApplication, PressesOnTheKeyMaskBecomeKeys)
{
    // Each key is a single pixel, so a position off by one would miss it. The dark grey background
    // belongs to no key.
    QImage mask(600, 400, QImage::Format_ARGB32);
    mask.fill(QColor(Qt::darkGray));
    mask.setPixel(560, 100, 0xFF0000DCu); // Enter
    mask.setPixel(10, 380, 0xFF640000u);  // F1
    const QString file = root(QStringLiteral("/mask.png"));
    // PNG stores the pixels without loss, so the exact key colours survive the file.
    ASSERT_TRUE(mask.save(file));
    keyMask.set(file.toUtf8().constData());
    position.set("60,64");
    start();
    EXPECT_EQ(QPoint(60, 64), app->getVncPosition());

    EXPECT_EQ(Qt::Key_Enter, app->keyAtMaskPosition(560, 100));
    EXPECT_EQ(Qt::Key_F1, app->keyAtMaskPosition(10, 380));
    EXPECT_EQ(Qt::Key_unknown, app->keyAtMaskPosition(5, 5));
    // The picture is 600 wide, so the last column is 599 and x = 600 lies just outside. It must
    // give no key rather than read beyond the image.
    EXPECT_EQ(Qt::Key_unknown, app->keyAtMaskPosition(600, 100));

    // Key events go to the widget with the focus in the active window, so the sink is made both
    // before any press is translated.
    KeySink sink;
    sink.show();
    sink.setFocus();
    QApplication::setActiveWindow(&sink);
    sink.activateWindow();
    QCoreApplication::processEvents();

    // translateMaskPress() adds the position of the inner screen to reach the mask: (500, 36)
    // becomes (560, 100), the Enter pixel, and (-50, 316) becomes (10, 380), the F1 pixel. (-55,
    // 200) becomes (5, 264), which is background, and (100, 100) lies within the 480 x 272 screen.
    // The return value says whether the event was turned into a key.
    struct Case
    {
        QEvent::Type type;
        int x, y;
        bool translated;
    };
    // Positions are relative to the inner screen.
    const Case cases[] = {
        {QEvent::MouseButtonRelease, 500, 36, false}, // a release is no press
        {QEvent::MouseMove, 500, 36, false},
        {QEvent::MouseButtonPress, 100, 100, false},  // inside the inner screen
        {QEvent::MouseButtonPress, -55, 200, false},  // outside, but no key there
        {QEvent::MouseButtonPress, 500, 36, true},    // Enter
        {QEvent::MouseButtonDblClick, -50, 316, true}, // F1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " at " << c.x << "," << c.y);
        QMouseEvent event = mouse(c.type, c.x, c.y);
        EXPECT_EQ(c.translated, app->translateMaskPress(&event));
    }
    EXPECT_FALSE(app->translateMaskPress(nullptr));
    // Lets keys that are still queued reach the sink before its list is compared.
    QCoreApplication::processEvents();
    // Two of the six cases are translated, and each gives a press with its release. A double click
    // counts as one press.
    const QList<QPair<int, QEvent::Type>> expected{{Qt::Key_Enter, QEvent::KeyPress},
                                                   {Qt::Key_Enter, QEvent::KeyRelease},
                                                   {Qt::Key_F1, QEvent::KeyPress},
                                                   {Qt::Key_F1, QEvent::KeyRelease}};
    EXPECT_EQ(expected, sink.keys);
    // Translated keys carry the Meta modifier.
    EXPECT_EQ(Qt::MetaModifier, sink.modifiers);
}

// A position that cannot be parsed gives (0, 0), and without a mask file the press that meant
// Enter above is left alone.
TEST_F(CoreApplication, WithoutAKeyMaskNoPressIsTranslated)
{
    position.set("not a position");
    start();
    EXPECT_EQ(QPoint(0, 0), app->getVncPosition());
    EXPECT_TRUE(app->getKeyMaskFileName().isEmpty());
    QMouseEvent press = mouse(QEvent::MouseButtonPress, 500, 36);
    EXPECT_FALSE(app->translateMaskPress(&press));
}

} // namespace
