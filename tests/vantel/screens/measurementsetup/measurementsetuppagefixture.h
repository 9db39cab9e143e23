/*
 * Gives tests of a single setup page the two global configuration buffers it reads, filled with
 * the defaults before a test and dropped in reverse order after it. The setters write into the
 * live buffer without telling a page, so a change shows when the page next reads it. The list
 * helpers return what a page's list displays.
 */
#pragma once

// The measurement setup's pages on their own, over the DSP and instrument
// configuration buffers as the instrument starts with them.

#include "kova/kovastructures.h"
#include "support/guiapplication.h"
#include "system/instrumentconfig.h"
#include "views/guibuffers.h"

#include <QListWidget>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

namespace nivra_test {

class MeasurementSetupPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureGuiApplication();
        nivra_ui::DspConfigBuffer::createInstance()->setData(kova::DEFAULT_DSP_CONFIG);
        nivra_ui::InstrumentConfigBuffer::createInstance()->setData(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
    }
    void TearDown() override
    {
        nivra_ui::InstrumentConfigBuffer::reset();
        nivra_ui::DspConfigBuffer::reset();
    }

    static void setRegion(nivra_system::COLOR_SCHEME region)
    {
        nivra_ui::InstrumentConfigBuffer::getInstance()->getData().colorScheme = region;
    }
    static void setDspStudy(uint16_t study) { nivra_ui::DspConfigBuffer::getInstance()->getData().studyType = study; }

    // EXPECT is used because a function that returns a value cannot hold a fatal assertion.
    static QListWidget* list(QWidget* page, const char* name)
    {
        auto* found = page->findChild<QListWidget*>(QString::fromLatin1(name));
        EXPECT_NE(nullptr, found) << name;
        return found;
    }
    // In row order, hidden rows included.
    static QStringList texts(const QListWidget* list)
    {
        QStringList result;
        for (int row = 0; row < list->count(); ++row)
            result << list->item(row)->text();
        return result;
    }
    // A list without a current row gives an empty string.
    static QString currentText(const QListWidget* list)
    {
        return list->currentItem() ? list->currentItem()->text() : QString();
    }
};

} // namespace nivra_test
