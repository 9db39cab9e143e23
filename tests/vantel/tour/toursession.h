#pragma once

#include "session/loggingsession.h"

#include <QString>

namespace nivra_test {
class InstrumentRig;
}

namespace nivra_ui {
class NivraCoreApplication;
}

namespace nivra_tour {

// The stored session the tour's pictures of sessions show: meltra records
// the board simulator for a few seconds of 1 s trend, started and stopped
// through the application object as the GUI does it; then the session is
// read back from its files and the history and overview buffers load it as
// the logger view does. meltra gets the DSP configuration back that it had
// before, so the pictures after it show the instrument as it starts.
class TourSession
{
public:
    static constexpr int TREND_RECORDS = 10;

    TourSession(nivra_test::InstrumentRig& rig, nivra_ui::NivraCoreApplication& app);

    // Records, stores and loads the session; false on failure, with what
    // failed in `failure`.
    bool record(QString& failure);
    const session::LoggingSession& stored() const { return m_stored; }

private:
    bool load(QString& failure);

    nivra_test::InstrumentRig& m_rig;
    nivra_ui::NivraCoreApplication& m_app;
    session::LoggingSession m_stored;
};

} // namespace nivra_tour
