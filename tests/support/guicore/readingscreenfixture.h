#pragma once

// The reading screens in the test process: the application object with its
// buffers and the main window, against a meltra stand-in whose DSP
// configuration the test chooses, or against the real meltra and the DSP
// board simulator; and the screen's widgets by name.

#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "model/buffers/modeldefaults.h"
#include "support/instrumentrig.h"
#include "support/servicestandin.h"
#include "support/temproot.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/nivracoreapplication.h"
#include "views/baseview.h"
#include "views/guibuffers.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace nivra_test {

template <class Screen, class T> T* screenChild(const char* name)
{
    T* widget = Screen::getInstance()->template findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, widget) << name;
    return widget;
}

template <class Screen> QString screenText(const char* name)
{
    QLabel* label = screenChild<Screen, QLabel>(name);
    return label ? label->text() : QString();
}

template <class Screen> QStringList screenSoftKeys()
{
    QStringList texts;
    for (const char* name : {"buttonF1", "buttonF2", "buttonF3", "buttonF4"})
        texts << screenChild<Screen, QPushButton>(name)->text();
    return texts;
}

// Takes a DSP configuration as a change event would bring it.
void takeDspConfiguration(const kova::KOVA_DSP_CONFIG& config);

template <class Screen> class ReadingScreenWithStandIn : public ::testing::Test
{
protected:
    // argc and argv outlive the application object.
    ReadingScreenWithStandIn(nivra_ui::FrontPanelManager::MODE mode, int& argc, char** argv)
        : m_mode(mode), m_argc(argc), m_argv(argv)
    { }

    void SetUp() override
    {
        app = std::make_unique<nivra_ui::NivraCoreApplication>(m_argc, m_argv);
        meltra = std::make_unique<nivra_test::ServiceStandIn>(ipc::IPC_ORIGIN_SERVER_MELTRA);
        app->initialize();
        window = nivra_ui::FrontPanelManager::getInstance();
        window->show();
    }
    void TearDown() override
    {
        meltra.reset();
        app.reset();
    }

    void setDsp(const kova::KOVA_DSP_CONFIG& config) { takeDspConfiguration(config); }
    void openScreen()
    {
        window->doInstrumentModeChange(m_mode);
        screen = Screen::getInstance();
        ASSERT_NE(nullptr, screen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->isVisible(); }, 5000));
    }
    void press(Qt::Key key)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isKeyInputDisabled(); }, 5000));
        QTest::keyPress(screen, key);
        QTest::keyRelease(screen, key);
        // Soft keys reach the view through a queued connection.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    nivra_test::ScopedEnv memoryLimit{"VANTEL_MEMORY_LIMIT_BYTES", "0"};
    nivra_test::TempRoot root;
    std::unique_ptr<nivra_ui::NivraCoreApplication> app;
    std::unique_ptr<nivra_test::ServiceStandIn> meltra;
    nivra_ui::FrontPanelManager* window = nullptr;
    Screen* screen = nullptr;

private:
    nivra_ui::FrontPanelManager::MODE m_mode;
    int& m_argc;
    char** m_argv;
};

// The GUI on the instrument as far as a PC has one: the board simulator,
// the real meltra and the application object bound to it, its main window
// shown; waits for meltra's DSP configuration and a first live record.
// Empty when all is up, otherwise what failed (with the program's output).
QString startOnRealMeltra(InstrumentRig& rig, nivra_ui::NivraCoreApplication& app);

// The study the user chose, sent to meltra as the set-up screens send it;
// true once meltra's configuration carries it.
bool chooseStudy(nivra_ui::NivraCoreApplication& app, uint16_t studyType);

// The whole chain up to the screen: startOnRealMeltra(), the study the user
// chose, the main window in `startMode` and there the screen's mode key
// pressed.
void openOnRealMeltra(InstrumentRig& rig, nivra_ui::NivraCoreApplication& app, uint16_t studyType,
                      nivra_ui::FrontPanelManager::MODE startMode, Qt::Key modeKey);

} // namespace nivra_test
