/*
 * Has meltra record a short energy study under one fixed name, then turns its files into the
 * session the pictures show. record() goes through the steps in order: post the start, wait for
 * the trend records, stop, wait for the closing line, put the DSP configuration back, and call
 * load(). load() finds the session by the same name, fills m_stored from storage and hands it to
 * the history and overview buffers. Each wait has its own time limit, and the first step that
 * fails ends the run with its reason in the failure text.
 */
#include "toursession.h"

#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "model/buffers/modeldefaults.h"
#include "model/history/sessionhistorybuffer.h"
#include "model/history/sessionoverviewbuffer.h"
#include "session/filedatastorage.h"
#include "session/sessionconfig.h"
#include "session/sessiontiming.h"
#include "support/instrumentrig.h"
#include "support/temproot.h"
#include "vantel/nivracoreapplication.h"
#include "views/guibuffers.h"

#include <QDateTime>

namespace nivra_tour {

namespace {

const QString TOUR_SESSION = QStringLiteral("ES Tour");

// The integer division drops the milliseconds, so the result lies on a full second and up to one
// second nearer than asked. With now at 5700 ms and seconds at 2 it gives (5 + 2) * 1000 = 7000
// ms, which is 1300 ms ahead.
QDateTime wholeSecondsFromNow(int seconds)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch((now / 1000 + seconds) * 1000, Qt::UTC);
}

// Compares just the three fields that record() changes for its study; a difference in another
// field does not count.
bool sameStudy(const kova::KOVA_DSP_CONFIG& a, const kova::KOVA_DSP_CONFIG& b)
{
    return a.studyType == b.studyType && a.trendInterval == b.trendInterval && a.demandInterval == b.demandInterval;
}

} // namespace

// Both are kept as references, so the rig and the application must outlive this object.
TourSession::TourSession(nivra_test::InstrumentRig& rig, nivra_ui::NivraCoreApplication& app) : m_rig(rig), m_app(app)
{ }

bool TourSession::record(QString& failure)
{
    nivra_test::ChildProcess& meltra = m_rig.program(QStringLiteral("meltra"));
    // Taken before the start request, as this copy serves twice: as the base of the study's
    // configuration and as the one to put back at the end.
    const kova::KOVA_DSP_CONFIG before =
        model::BufferTable::snapshot<nivra_ui::DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);

    // An energy study on the simulator's wiring. It starts on the next
    // whole second but one, so that its first record is the planned start's.
    kova::KOVA_DSP_CONFIG dsp = before;
    dsp.studyType = kova::STUDY_TYPE_ENERGY;
    dsp.trendInterval = 1;
    dsp.demandInterval = 2;
    session::SessionTiming timing;
    // The same 1 and 2 as in dsp above; the two must be changed together. The end an hour ahead
    // lies far beyond the waits below, so the stop request ends the recording and not the plan.
    timing.setIntervals(1, 2);
    timing.setStartAndEndTime(wholeSecondsFromNow(2), wholeSecondsFromNow(3600));
    session::LoggingSession wanted;
    wanted.setName(TOUR_SESSION);
    wanted.setDescription(QStringLiteral("Recorded by the tour"));
    wanted.setTiming(timing);
    wanted.setDspConfig(dsp);
    // True says no more than that the request was posted. Whether meltra records shows in the wait
    // below.
    if (!m_app.meltraRequests().startLoggingSession(wanted)) {
        failure = QStringLiteral("the request to start the session was not posted");
        return false;
    }
    // Asks for at least the wanted count, not exactly it, since more records may arrive between
    // two polls. Ten records at 1 s after a start up to 2 s ahead take about 12 of the 30 seconds.
    const bool recorded = nivra_test::waitFor(
        [] {
            const nivra_ui::LoggingSessionBuffer* buffer = nivra_ui::LoggingSessionBuffer::getInstance();
            return buffer->getData().getTrendRecordCount() >= uint32_t(TREND_RECORDS);
        },
        30000);
    if (!recorded) {
        failure = QStringLiteral("meltra recorded no %1 trend records\n%2")
                      .arg(TREND_RECORDS)
                      .arg(QString::fromLocal8Bit(meltra.output()));
        return false;
    }
    m_app.meltraRequests().stopLoggingSession(QStringLiteral("the tour has recorded its session"));
    // load() reads the files, so it has to wait for this line; the stop request alone does not say
    // that the session is closed.
    if (!meltra.waitForOutput(QStringLiteral("Finishing closing of the session : \"%1\"").arg(TOUR_SESSION), 10000)) {
        failure = QStringLiteral("meltra did not close the session\n") + QString::fromLocal8Bit(meltra.output());
        return false;
    }

    m_app.meltraRequests().setDspConfig(before);
    // Waits until the GUI's own buffer shows the old study again, because the pictures drawn
    // afterwards read from the buffers.
    if (!nivra_test::waitFor(
            [&] {
                return sameStudy(model::BufferTable::snapshot<nivra_ui::DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG),
                                 before);
            },
            20000)) {
        failure = QStringLiteral("meltra did not take its configuration back");
        return false;
    }
    return load(failure);
}

bool TourSession::load(QString& failure)
{
    session::FileDataStorage storage;
    session::SESSION_CONFIG config = session::DEFAULT_SESSION_CONFIG;
    kova::KOVA_DSP_CONFIG dsp;
    kova::KOVA_DSP_PROBE_CONFIG probes;
    nivra_system::INSTRUMENT_CONFIG instrument;
    session::META_SESSION_DATA sessionData;
    session::META_TREND_ENERGY trendMeta;
    session::META_DEMAND_ENERGY demandMeta;
    // The reopen must come first, as it selects the session the three reads take their data from.
    // The chain stops at the first call that fails.
    if (!storage.reopen(TOUR_SESSION, config, dsp, probes, instrument) || !storage.read(sessionData) ||
        !storage.read(trendMeta) || !storage.read(demandMeta)) {
        failure = QStringLiteral("the recorded session could not be read back");
        return false;
    }
    storage.close();
    m_stored.setData(TOUR_SESSION, config, sessionData, dsp, probes, instrument, trendMeta, demandMeta);
    model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::instanceOnFirstUse();
    model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance();
    history->loadSession(m_stored, true);
    overview->loadSession(m_stored);
    // Idle tasks alone would also be seen when nothing was loaded, so the history must hold
    // samples too.
    const bool loaded = nivra_test::waitFor(
        [&] { return !history->isTaskRunning() && !overview->isTaskRunning() && history->getSampleCount() > 0; },
        60000);
    if (!loaded)
        failure = QStringLiteral("the history of the recorded session did not load");
    return loaded;
}

} // namespace nivra_tour
