#pragma once

// The GUI core in the test process: the application object with its
// buffers, its windows shown as the program shows them (on the front
// panel's picture when the environment gives a key mask) with the main
// window on the meter screen, the application's
// event filter installed, a fake backlight and buzzer below a fresh root.
// Brings along what the GUI-core tests use with it (the buffers, the
// requester of other programs).

#include "ipc/defaultresponse.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcendpoints.h"
#include "nivra/common.h"
#include "session/loggingsession.h"
#include "support/scopedstate.h"
#include "support/temproot.h"
#include "support/vantelrequester.h"
#include "system/backlightbutton.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/nivracoreapplication.h"
#include "views/baseview.h"
#include "views/guibuffers.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace nivra_test {

class GuiCore : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Waits until the main window takes keys again (200 ms after a release).
    void waitForKeyInput();
    void tapOnScreen(int key);
    bool raised(int id);
    void setSession(bool pending, const QString& name);
    QString screenshotDirectory() const;
    QStringList screenshots() const;
    int beeps() const;
    bool backlightOff() const;

    // The test process is larger than the GUI; its memory is not the point.
    ScopedEnv memoryLimit{"VANTEL_MEMORY_LIMIT_BYTES", "0"};
    ScopedTimeZone zone{"UTC"};
    TempRoot root;
    std::unique_ptr<nivra_ui::NivraCoreApplication> app;
    nivra_ui::FrontPanelManager* window = nullptr;
};

} // namespace nivra_test
