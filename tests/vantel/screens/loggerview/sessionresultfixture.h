#pragma once

// A result page of the logger view on its own: a finished energy-study
// session of two hours with a 10-minute trend and a 15-minute demand
// interval, its statistics as the logger view reads them, and the
// instrument configuration buffer the pages take the currency from.

#include "kova/kovastructures.h"
#include "model/measured.h"
#include "model/readings/sessiondemandreadings.h"
#include "model/readings/sessiontrendreadings.h"
#include "session/loggingsession.h"
#include "session/sessionstructures.h"
#include "support/guiapplication.h"
#include "support/temproot.h"
#include "system/instrumentconfig.h"
#include "views/guibuffers.h"

#include <QLabel>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace nivra_test {

template <class Page> class SessionResultPageTest : public ::testing::Test
{
protected:
    static constexpr uint32_t START = 1700000000u;

    SessionResultPageTest()
    {
        ensureGuiApplication();
        model::Measured::setPhaseLabels(nivra_system::PHASE_LABELS_ABC);
        nivra_ui::InstrumentConfigBuffer::createInstance()->setData(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
        setWiring(1);
        session::META_SESSION_DATA& data = session.getMetaSessionData();
        data.state = session::SESSION_STATE_DONE;
        data.start = {START, 0u};
        data.end = {START + 7200u, 0u};
        page = std::make_unique<Page>();
    }
    ~SessionResultPageTest() override
    {
        page.reset();
        nivra_ui::InstrumentConfigBuffer::reset();
    }

    void setWiring(int topology)
    {
        kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
        dsp.topology = uint16_t(topology);
        dsp.studyType = kova::STUDY_TYPE_ENERGY;
        dsp.trendInterval = 600;
        dsp.demandInterval = 900;
        session.setDspConfig(dsp);
    }
    // As the logger view fills its containers: ranges of the session's
    // configuration, then its statistics.
    void fill(const session::META_TREND_ENERGY& meta)
    {
        trend.updateRanges(session.getDspConfig(), &session.getProbeConfig());
        trend.updateValues(meta);
    }
    void fill(const session::META_DEMAND_ENERGY& meta)
    {
        demand.updateRanges(session.getDspConfig(), &session.getProbeConfig());
        demand.updateValues(meta);
    }

    template <class T> T* child(const char* name) const
    {
        T* widget = page->template findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(nullptr, widget) << name;
        return widget;
    }
    QString text(const char* label) const { return child<QLabel>(label)->text(); }
    // What a reading widget shows as its value.
    QString valueText(const char* widget) const
    {
        return child<QWidget>(widget)->template findChild<QLabel*>(QStringLiteral("labelValue"))->text();
    }
    bool shown(const char* widget) const { return !child<QWidget>(widget)->isHidden(); }

    // A session asks the data partition for its room as it is made.
    TempRoot root;
    session::LoggingSession session;
    model::SessionTrendReadings trend;
    model::SessionDemandReadings demand;
    std::unique_ptr<Page> page;
};

} // namespace nivra_test
