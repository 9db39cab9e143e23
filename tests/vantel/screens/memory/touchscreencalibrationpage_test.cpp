// Touch calibration: the panel layer (raw values, the fitted map, the
// stored record) and the calibration page run from another program's
// request, with touches given where the panel reports chosen raw values.
#include "support/guicorefixture.h"

#include "screens/memory/memoryscreen.h"
#include "screens/memory/touchscreencalibrationpage.h"
#include "vantel/pointercalibration.h"

#include <QMouseEvent>
#include <QPushButton>

#include <memory>

using nivra_test::GuiCore;
using nivra_test::VantelRequester;
using nivra_ui::FrontPanelManager;
using nivra_ui::PointerCalibration;
using nivra_ui::PointerCalibrationData;
using nivra_ui::TouchScreenCalibrationPage;

namespace {

// The screen point where the panel model gives `raw` (the inverse of the
// linear model, in fractions of a pixel: the panel resolves finer than
// the screen).
QPointF screenPointOfRaw(const QPoint& raw)
{
    const QSize size = PointerCalibration::deviceSize();
    return QPointF(50.0 + (775.0 - raw.x()) * (size.width() - 100) / 550.0,
                   50.0 + (625.0 - raw.y()) * (size.height() - 100) / 250.0);
}

// A finger lifted at a screen point over the page.
void touch(TouchScreenCalibrationPage* page, const QPointF& screenPoint)
{
    const QPointF local = screenPoint - QPointF(page->mapTo(page->window(), QPoint(0, 0)));
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, QPointF(page->mapToGlobal(QPoint(0, 0))) + local,
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &release);
}

// A calibration made by a finger that always touched 10 pixels right of
// the target: afterwards every touch lands 10 pixels left of the finger.
PointerCalibrationData shiftedCalibration()
{
    PointerCalibrationData data = PointerCalibration::factoryCalibration();
    for (int i = 0; i < PointerCalibrationData::POINT_COUNT; ++i)
        data.devPoints[i] = PointerCalibration::rawPoint(data.screenPoints[i] + QPoint(10, 0));
    return data;
}

class TouchCalibration : public GuiCore
{
protected:
    void SetUp() override
    {
        GuiCore::SetUp();
        PointerCalibration::instance().reload();
        remote = std::make_unique<VantelRequester>(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE);
    }

    void TearDown() override
    {
        remote.reset();
        GuiCore::TearDown();
    }

    QString statusText()
    {
        QString data;
        if (!remote->client().sendSynchronousRequest(ipc::IPC_MSG_GET_TOUCH_SCREEN_CALIBRATION_DATA, 20000) ||
            !remote->client().getSynchronousResponseSerializedData(data))
            return QStringLiteral("<no answer>");
        return data;
    }

    // Opened by request 34 and painted once (which clears the panel's map).
    TouchScreenCalibrationPage* openPage()
    {
        if (remote->status(ipc::IPC_MSG_TOUCH_SCREEN_CALIBRATION) != 0)
            return nullptr;
        if (!QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_TOUCH_CALIBRATION; }, 10000))
            return nullptr;
        auto* page = nivra_ui::MemoryScreen::getInstance()->findChild<TouchScreenCalibrationPage*>();
        if (!page || !QTest::qWaitFor([page] { return page->isVisible(); }, 10000))
            return nullptr;
        page->repaint();
        return PointerCalibration::instance().isCleared() ? page : nullptr;
    }

    std::unique_ptr<VantelRequester> remote;
};

TEST(PointerCalibrationLayer, PanelModelAndStoredCalibration)
{
    nivra_test::TempRoot root;
    PointerCalibration& panel = PointerCalibration::instance();
    panel.reload();
    // The panel model's corners and centre, and the factory map undoing it.
    EXPECT_EQ(QPoint(775, 625), PointerCalibration::rawPoint(QPointF(50, 50)));
    EXPECT_EQ(QPoint(500, 500), PointerCalibration::rawPoint(QPointF(240, 136)));
    EXPECT_EQ(QPoint(225, 375), PointerCalibration::rawPoint(QPointF(430, 222)));
    for (const QPoint& screen : {QPoint(0, 0), QPoint(100, 200), QPoint(479, 271), QPoint(240, 136)})
        EXPECT_EQ(screen, panel.touchPoint(screen));

    ASSERT_TRUE(panel.calibrate(shiftedCalibration()));
    EXPECT_EQ(QPoint(90, 100), panel.touchPoint(QPointF(100, 100)));
    PointerCalibrationData asked = PointerCalibration::factoryCalibration();
    panel.getCalibration(asked);
    EXPECT_EQ(PointerCalibration::rawPoint(QPointF(60, 50)), asked.devPoints[PointerCalibrationData::TopLeft]);

    // Kept over a restart; a cleared map hands raw values on.
    panel.clearCalibration();
    EXPECT_EQ(QPoint(775, 625), panel.touchPoint(QPointF(50, 50)));
    panel.reload();
    EXPECT_EQ(QPoint(90, 100), panel.touchPoint(QPointF(100, 100)));

    // Points that span no area are refused and change nothing.
    PointerCalibrationData flat = shiftedCalibration();
    for (QPoint& point : flat.devPoints)
        point = QPoint(500, 500);
    EXPECT_FALSE(panel.calibrate(flat));
    EXPECT_EQ(QPoint(90, 100), panel.touchPoint(QPointF(100, 100)));

    // A record that cannot be read gives the factory map.
    root.writeFile(QString::fromLatin1(PointerCalibration::FILE_PATH), "1 2 x");
    panel.reload();
    EXPECT_EQ(QPoint(100, 100), panel.touchPoint(QPointF(100, 100)));
}

TEST(TouchCalibrationWindows, BothEndsAreInside)
{
    const struct
    {
        int location;
        QPoint device;
        bool inside;
    } cases[] = {
        {PointerCalibrationData::TopLeft, {726, 600}, true},
        {PointerCalibrationData::TopLeft, {824, 674}, true},
        {PointerCalibrationData::TopLeft, {725, 600}, false},
        {PointerCalibrationData::TopLeft, {825, 600}, false},
        {PointerCalibrationData::TopLeft, {775, 575}, false},
        {PointerCalibrationData::TopLeft, {775, 675}, false},
        {PointerCalibrationData::TopRight, {176, 576}, true},
        {PointerCalibrationData::TopRight, {275, 600}, false},
        {PointerCalibrationData::BottomRight, {274, 424}, true},
        {PointerCalibrationData::BottomRight, {225, 425}, false},
        {PointerCalibrationData::BottomLeft, {726, 326}, true},
        {PointerCalibrationData::BottomLeft, {726, 325}, false},
        {PointerCalibrationData::Center, {451, 549}, true},
        {PointerCalibrationData::Center, {550, 500}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.inside, TouchScreenCalibrationPage::isPointInWindow(c.location, c.device))
            << c.location << " " << c.device.x() << "," << c.device.y();
}

TEST_F(TouchCalibration, FiveGoodTouchesCalibrateAndBringTheMeterBack)
{
    EXPECT_EQ("-1,-1,-1,-1", statusText());
    TouchScreenCalibrationPage* page = openPage();
    ASSERT_NE(nullptr, page);
    EXPECT_EQ("-1,-1,-1,-1", statusText());
    const QPoint targets[] = {{50, 50}, {50, 222}, {430, 222}, {430, 50}, {240, 136}};
    for (int location = 0; location < PointerCalibrationData::POINT_COUNT; ++location)
        EXPECT_EQ(targets[location], page->targetPoint(location)) << location;

    // A touch outside the window: refused with a double beep (one tone
    // more than the short one of a good touch), the same cross stays.
    int beeps = this->beeps();
    touch(page, screenPointOfRaw(QPoint(100, 100)));
    EXPECT_EQ("1,0,100,100", statusText());
    const int doubleBeep = this->beeps() - beeps;
    EXPECT_EQ(PointerCalibrationData::TopLeft, page->currentPoint());

    beeps = this->beeps();
    touch(page, QPointF(50, 50));
    EXPECT_EQ("0,0,775,625", statusText());
    const int shortBeep = this->beeps() - beeps;
    EXPECT_GT(shortBeep, 0);
    EXPECT_EQ(shortBeep + 1, doubleBeep);
    EXPECT_EQ(PointerCalibrationData::TopRight, page->currentPoint());

    // The remaining crosses in touch order; the bottom left is the fourth.
    touch(page, QPointF(430, 50));
    touch(page, QPointF(430, 222));
    touch(page, QPointF(50, 222));
    EXPECT_EQ("0,3,775,375", statusText());
    touch(page, QPointF(240, 136));
    EXPECT_EQ("0,4,500,500", statusText());
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
    EXPECT_FALSE(PointerCalibration::instance().isCleared());
    EXPECT_FALSE(nivra_ui::MemoryScreen::getInstance()->isTouchCalibrationPage());
    EXPECT_EQ(QPoint(100, 100), PointerCalibration::instance().touchPoint(QPointF(100, 100)));
    EXPECT_FALSE(root.readFile(QString::fromLatin1(PointerCalibration::FILE_PATH)).isEmpty());

    // A late touch has no sixth point to go to.
    beeps = this->beeps();
    touch(page, QPointF(240, 136));
    EXPECT_EQ("0,4,500,500", statusText());
    EXPECT_EQ(beeps, this->beeps());
}

TEST_F(TouchCalibration, CancelAndStopGiveTheFormerCalibrationBack)
{
    PointerCalibration& panel = PointerCalibration::instance();
    ASSERT_TRUE(panel.calibrate(shiftedCalibration()));

    TouchScreenCalibrationPage* page = openPage();
    ASSERT_NE(nullptr, page);
    touch(page, QPointF(50, 50));
    page->actionCancelCalibration();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
    EXPECT_EQ(QPoint(90, 100), panel.touchPoint(QPointF(100, 100)));

    // The remote stop leaves the page another way: the panel is not left
    // without its calibration.
    ASSERT_NE(nullptr, openPage());
    EXPECT_EQ(0, remote->status(ipc::IPC_MSG_STOP_TOUCH_SCREEN_CALIBRATION));
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->getMode() == FrontPanelManager::MODE_METER; }, 10000));
    EXPECT_FALSE(panel.isCleared());
    EXPECT_EQ(QPoint(90, 100), panel.touchPoint(QPointF(100, 100)));
}

TEST_F(TouchCalibration, ACancelBeforeTheFirstPaintLeavesThePanelAlone)
{
    PointerCalibration& panel = PointerCalibration::instance();
    ASSERT_TRUE(panel.calibrate(shiftedCalibration()));
    const QByteArray stored = root.readFile(QString::fromLatin1(PointerCalibration::FILE_PATH));

    TouchScreenCalibrationPage page(*window);
    page.startCalibration();
    // No cross shown yet: a touch has no target.
    touch(&page, QPointF(50, 50));
    EXPECT_EQ("-1,-1,-1,-1", TouchScreenCalibrationPage::getCalibrationData());
    page.actionCancelCalibration();
    EXPECT_FALSE(panel.isCleared());
    EXPECT_EQ(QPoint(90, 100), panel.touchPoint(QPointF(100, 100)));
    EXPECT_EQ(stored, root.readFile(QString::fromLatin1(PointerCalibration::FILE_PATH)));
}

TEST_F(TouchCalibration, TouchesLandWhereTheCalibrationPutsThem)
{
    QWidget* view = window->getCurrentView();
    ASSERT_NE(nullptr, view);
    auto* f1 = view->findChild<QPushButton*>(QStringLiteral("buttonF1"));
    auto* f2 = view->findChild<QPushButton*>(QStringLiteral("buttonF2"));
    ASSERT_TRUE(f1 && f2);
    int f1Presses = 0;
    int f2Presses = 0;
    QObject::connect(f1, &QPushButton::pressed, [&f1Presses] { ++f1Presses; });
    QObject::connect(f2, &QPushButton::pressed, [&f2Presses] { ++f2Presses; });
    const QPoint nearF2sLeftEdge(5, f2->height() / 2);

    // Touches land 10 pixels left of the finger: the finger on F2's left
    // edge presses F1.
    ASSERT_TRUE(PointerCalibration::instance().calibrate(shiftedCalibration()));
    QTest::mouseClick(f2, Qt::LeftButton, Qt::NoModifier, nearF2sLeftEdge);
    EXPECT_EQ(1, f1Presses);
    EXPECT_EQ(0, f2Presses);

    ASSERT_TRUE(PointerCalibration::instance().calibrate(PointerCalibration::factoryCalibration()));
    QTest::mouseClick(f2, Qt::LeftButton, Qt::NoModifier, nearF2sLeftEdge);
    EXPECT_EQ(1, f1Presses);
    EXPECT_EQ(1, f2Presses);
}

} // namespace
