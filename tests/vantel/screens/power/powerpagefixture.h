#pragma once

// A page of the power screen on its own under the GUI application, with the
// buffered DSP configuration of an energy study.

#include "kova/kovastructures.h"
#include "model/buffers/ipcbuffers.h"
#include "model/buffers/modelbuffer.h"
#include "model/buffers/modeldefaults.h"
#include "model/measured.h"
#include "support/guiapplication.h"
#include "system/instrumentconfig.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace nivra_test {

template <class Page> class PowerPageTest : public ::testing::Test
{
protected:
    explicit PowerPageTest(nivra_system::PHASE_LABELS labels)
    {
        ensureGuiApplication();
        model::Measured::setPhaseLabels(labels);
        // The colours a process starts with, whatever scheme an earlier
        // test of the process chose.
        model::Measured::setPhaseColors(QStringLiteral("#98442f"), QStringLiteral("#98442f"),
                                        QStringLiteral("#000000"), QStringLiteral("#000000"),
                                        QStringLiteral("#898b90"), QStringLiteral("#898b90"),
                                        QStringLiteral("#640064"), QStringLiteral("#640064"));
        setWiring(1);
        page = std::make_unique<Page>();
    }
    ~PowerPageTest() override
    {
        page.reset();
        model::DspConfigBuffer::reset();
    }

    // An energy study under `topology`.
    static void setWiring(int topology)
    {
        kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
        config.topology = uint16_t(topology);
        config.studyType = 1;
        model::DspConfigBuffer* buffer = model::DspConfigBuffer::getInstance();
        (buffer ? buffer : model::DspConfigBuffer::createInstance())->setData(config);
    }

    template <class T> T* child(const QString& name) const
    {
        T* widget = page->template findChild<T*>(name);
        EXPECT_NE(nullptr, widget) << name.toStdString();
        return widget;
    }
    template <class T> T* child(const char* name) const { return child<T>(QString::fromLatin1(name)); }

    std::unique_ptr<Page> page;
};

} // namespace nivra_test
