#pragma once

#include "keyboard/keyboardview.h"
#include "screens/memory/memoryscreen.h"
#include "support/recordingviewhost.h"
#include "support/screenfixture.h"
#include "views/guibuffers.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QStringList>

// The memory screen above a recording host, with the buffers its pages
// read; `Meltra` stands in for meltra's requests.
template <class Meltra> class MemoryScreenFixture : public nivra_test::ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        makeScreen();
    }
    void TearDown() override
    {
        nivra_ui::MemoryScreen::reset();
        nivra_ui::KeyboardView::reset();
        nivra_ui::InstrumentConfigBuffer::reset();
        nivra_ui::NetworkInterfaceBuffer::reset();
        ScreenFixture::TearDown();
    }
    // For a test whose files below the root must be there before the
    // screen starts: it sets up the ScreenFixture, its files, then this.
    void makeScreen()
    {
        nivra_ui::NetworkInterfaceBuffer::createInstance();
        nivra_ui::InstrumentConfigBuffer::createInstance();
        host.meltra = &meltra;
        screen = nivra_ui::MemoryScreen::createInstance(host);
    }
    QPushButton* button(const char* name) const { return screen->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QStringList softKeys() const
    {
        QStringList texts;
        for (const char* name : {"buttonF1", "buttonF2", "buttonF3", "buttonF4"})
            texts << button(name)->text();
        return texts;
    }
    // A soft key as the user presses it: its code arrives queued.
    void press(const char* key)
    {
        button(key)->click();
        QCoreApplication::processEvents();
    }

    nivra_test::RecordingViewHost host;
    Meltra meltra;
    nivra_ui::MemoryScreen* screen = nullptr;
};
