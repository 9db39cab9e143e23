/*
 * Gives chart tests a session that has gone through real storage instead of hand-filled buffers.
 * The constructor fixes the clock and creates the three singletons that load() fills, so the
 * static helpers work only while a fixture exists. Records go to disk through one storage object
 * and come back through another, then into the session buffer, from which the history and the
 * overview start their computation. Both compute in tasks that may outlast load(), so
 * storeAndLoad() and the destructor wait for them.
 */
#pragma once

// A logging session stored with FileDataStorage below a fresh root and
// loaded into the GUI's session buffer, session history and overview, as
// the logger view loads it.

#include "model/buffers/ipcbuffers.h"
#include "model/buffers/modelclassbuffer.h"
#include "model/history/sessionhistorybuffer.h"
#include "model/history/sessionoverviewbuffer.h"
#include "session/filedatastorage.h"
#include "session/loggingsession.h"
#include "session/sessionclock.h"
#include "support/guiapplication.h"
#include "support/sessiontestclock.h"
#include "support/storagetestsupport.h"
#include "support/scopedstate.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace charts_test {

class StoredSessionFixture : public ::testing::Test
{
protected:
    StoredSessionFixture()
    {
        nivra_test::ensureGuiApplication();
        session_test::setFixedNow(QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC));
        session::setNowFunction(&session_test::fixedNow);
        // With no pause between partial updates the tasks finish sooner; the destructor puts the
        // default pauses back, since these settings are static and would reach later tests.
        model::SessionHistoryBuffer::setPartialUpdatePause(0);
        model::SessionOverviewBuffer::setPartialUpdatePause(0);
        model::SessionHistoryBuffer::createInstance()->initialize();
        model::SessionOverviewBuffer::createInstance();
        model::LoggingSessionBuffer::createInstance();
    }
    ~StoredSessionFixture() override
    {
        // The wait comes before the resets so that a buffer is not taken away while its task still
        // runs. `root` is a member and outlives this body, so the stored session's root is still
        // there meanwhile.
        nivra_test::waitFor(
            [] {
                return !model::SessionHistoryBuffer::getInstance()->isTaskRunning() &&
                       !model::SessionOverviewBuffer::getInstance()->isTaskRunning();
            },
            20000);
        model::SessionHistoryBuffer::BASE_InitSingletonT_OF_SessionHistoryBuffer::reset();
        model::SessionOverviewBuffer::BASE_InitSingletonT_OF_SessionOverviewBuffer::reset();
        shared::InitSingletonT<model::LoggingSessionBuffer>::reset();
        model::SessionHistoryBuffer::setPartialUpdatePause(
            model::SessionHistoryBuffer::DEFAULT_PARTIAL_UPDATE_PAUSE_MS);
        model::SessionOverviewBuffer::setPartialUpdatePause(
            model::SessionOverviewBuffer::DEFAULT_PARTIAL_UPDATE_PAUSE_MS);
        session::setNowFunction(nullptr);
    }

    // Set before the constructor body runs, as a member, and kept until after the destructor body.
    nivra_test::ScopedEnv room{"NIVRA_DATA_FREE_BYTES", "100000000000"};

    // A finished session of `count` records of `interval` seconds, made by
    // `make`.
    static bool store(const QString& name, int count, int interval,
                      const std::function<kova::KOVA_TREND_ENERGY(int)>& make)
    {
        storage_test::SessionSetup s(interval);
        s.dsp.studyType = 1; // an energy study: the overview keeps the total power
        session::FileDataStorage storage;
        if (!storage.create(name, s.config, s.dsp, s.probes, s.instrument))
            return false;
        // `make` gets the record's index, not a time: a count of 3 calls make(0), make(1) and
        // make(2). The first record that is not accepted ends the store with false.
        for (int k = 0; k < count; ++k)
            if (storage.append(make(k)) != session::IDataStorage::APPEND_OK)
                return false;
        return storage.close();
    }

    // Makes a stored session the GUI's session and starts its history and
    // overview.
    static bool load(const QString& name)
    {
        storage_test::SessionSetup s;
        session::FileDataStorage storage;
        session::META_SESSION_DATA sessionData;
        session::META_TREND_ENERGY trendMeta;
        session::META_DEMAND_ENERGY demandMeta;
        // The session must be reopened before its three metadata records can be read. Any failure
        // returns here, before the GUI's buffers are touched.
        if (!storage.reopen(name, s.config, s.dsp, s.probes, s.instrument) || !storage.read(sessionData) ||
            !storage.read(trendMeta) || !storage.read(demandMeta))
            return false;
        // A reference into the singleton, so setData() changes the GUI's own session, and the
        // history and the overview are loaded from that same object.
        session::LoggingSession& record = model::LoggingSessionBuffer::getInstance()->getData();
        record.setData(name, s.config, sessionData, s.dsp, s.probes, s.instrument, trendMeta, demandMeta);
        model::SessionHistoryBuffer::getInstance()->loadSession(record, true);
        model::SessionOverviewBuffer::getInstance()->loadSession(record);
        return true;
    }

    // Both, and waits until the history and the overview are computed.
    static bool storeAndLoad(const QString& name, int count, int interval,
                             const std::function<kova::KOVA_TREND_ENERGY(int)>& make)
    {
        if (!store(name, count, interval, make) || !load(name))
            return false;
        const model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance();
        const model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance();
        // Idle tasks alone do not prove a result, so the history must also hold its full number of
        // points. That number is fixed and does not depend on `count`.
        return nivra_test::waitFor(
            [&] {
                return !history->isTaskRunning() && !overview->isTaskRunning() &&
                       history->getSampleCount() == model::SESSION_HISTORY_POINT_COUNT;
            },
            20000);
    }

    nivra_test::TempRoot root;
};

} // namespace charts_test
