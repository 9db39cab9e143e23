#pragma once

// The logger setup's pages on their own: a recording view host for the GUI
// core, the active-session, DSP and instrument configuration buffers the
// pages read, a fresh root for stored sessions and a fixed clock with
// plenty of free space unless a test says less.

#include "kova/kovastructures.h"
#include "session/loggingsession.h"
#include "session/sessiontiming.h"
#include "support/guiapplication.h"
#include "support/recordingviewhost.h"
#include "support/sessiontestclock.h"
#include "system/instrumentconfig.h"
#include "views/baseuilayout.h"
#include "views/guibuffers.h"

#include <QDateTime>
#include <QString>

#include <gtest/gtest.h>

namespace nivra_test {

class SessionPageTest : public session_test::FixedClockFixture
{
protected:
    void SetUp() override
    {
        session_test::FixedClockFixture::SetUp();
        ensureGuiApplication();
        nivra_ui::BaseUiLayout::resetProcessState();
        nivra_ui::LoggingSessionBuffer::createInstance();
        nivra_ui::DspConfigBuffer::createInstance()->setData(dspConfig(kova::STUDY_TYPE_ENERGY));
        nivra_ui::InstrumentConfigBuffer::createInstance()->setData(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
    }
    void TearDown() override
    {
        nivra_ui::InstrumentConfigBuffer::reset();
        nivra_ui::DspConfigBuffer::reset();
        nivra_ui::LoggingSessionBuffer::reset();
        session_test::FixedClockFixture::TearDown();
    }

    static kova::KOVA_DSP_CONFIG dspConfig(uint16_t study, int trend = 60, int demand = 300)
    {
        kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
        config.studyType = study;
        config.trendInterval = uint32_t(trend);
        config.demandInterval = uint32_t(demand);
        return config;
    }
    // A session of `study` with the intervals of `timing`.
    static void makeSession(session::LoggingSession& s, const QString& name, const session::SessionTiming& timing,
                            uint16_t study = kova::STUDY_TYPE_ENERGY)
    {
        s.reset();
        s.setName(name);
        s.setDspConfig(dspConfig(study, timing.getTrendInterval(), timing.getDemandInterval()));
        s.setTiming(timing);
    }
    // What the acquisition service holds as the active session.
    static session::LoggingSession& active() { return nivra_ui::LoggingSessionBuffer::getInstance()->getData(); }
    static QDateTime now() { return session_test::fixedNow(); }

    RecordingViewHost host;
};

} // namespace nivra_test
