// The key walks from the start state and in an energy study, and one on a
// VNC screen through the drawn panel's keys.
#include "keywalk.h"

#include "images/imageresources.h"
#include "support/drawnkeys.h"
#include "support/freeport.h"
#include "vantel/keyinputfilter.h"

#include <QHash>
#include <QImage>
#include <QPoint>

#include <gtest/gtest.h>

#include <cstdlib>

using keywalk::chooseStudy;
using keywalk::DrawnKeys;
using keywalk::keyName;
using keywalk::KeyWalk;
using keywalk::Walk;
using keywalk::WalkOptions;

namespace {

TEST_F(KeyWalk, EveryKeyActsFromTheStartState)
{
    ASSERT_NO_FATAL_FAILURE(startInstrument());
    walkAndReport(QStringLiteral("from the start state"), {});
}

TEST_F(KeyWalk, EveryKeyActsInAnEnergyStudy)
{
    ASSERT_NO_FATAL_FAILURE(startInstrument());
    walkAndReport(QStringLiteral("in an energy study"), chooseStudy(QStringLiteral("Energy Study"), 1));
}

// The GUI on a VNC screen inside the drawn front panel, as the run script
// starts it, with a VNC viewer on the other end.
class KeyWalkOnVnc : public KeyWalk
{
protected:
    void SetUp() override
    {
        nivra_ui::ensureImageResources();
        port = nivra_test::freePort();
        mask = rig.root()(QStringLiteral("/keymask-panel.png"));
        ASSERT_TRUE(QImage(QStringLiteral(":/images/keymask-panel.png")).save(mask));
        const QImage panel(mask);
        platform.set(QStringLiteral("vnc:size=%1x%2:port=%3")
                         .arg(panel.width())
                         .arg(panel.height())
                         .arg(port)
                         .toUtf8()
                         .constData());
        keyMask.set(mask.toUtf8().constData());
        position.set("40,40");
        KeyWalk::SetUp();
    }

    quint16 port = 0;
    QString mask;
    nivra_test::ScopedEnv platform{"QT_QPA_PLATFORM"};
    nivra_test::ScopedEnv keyMask{"QT_VNC_SCREEN_KEY_MASK"};
    nivra_test::ScopedEnv position{"QT_VNC_SCREEN_POSITION"};
};

// The walk's keys go through the drawn panel whenever a keyboard view or a
// message box is open.
TEST_F(KeyWalkOnVnc, TheDrawnKeysActInAKeyboardViewAndAMessageBox)
{
    ASSERT_NO_FATAL_FAILURE(startInstrument());
    nivra_ui::KeyInputFilter filter;
    filter.loadFromEnvironment();
    const QHash<int, QPoint> centres = nivra_test::drawnKeyCentres(filter);
    for (int key : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8,
                    Qt::Key_Up, Qt::Key_Down, Qt::Key_Enter})
        EXPECT_TRUE(centres.contains(key)) << keyName(key).toStdString();
    DrawnKeys drawn(port, centres);
    WalkOptions options;
    options.overlayPresser = &drawn;
    // The logger's set-up edits the name on the keyboard; the memory's tools
    // ask before they reset the instrument.
    options.modeKeys = {Qt::Key_F7, Qt::Key_F8};
    walkAndReport(QStringLiteral("on the drawn panel"), chooseStudy(QStringLiteral("Energy Study"), 1), options,
                  [](const Walk& walk) {
                      EXPECT_TRUE(walk.overlaysPressedIn.contains(QStringLiteral("keyboard view")));
                      EXPECT_TRUE(walk.overlaysPressedIn.contains(QStringLiteral("message box")));
                  });
}

} // namespace
