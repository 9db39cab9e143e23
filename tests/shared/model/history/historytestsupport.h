#pragma once

// Stored sessions made with FileDataStorage below a fresh root, the
// session records the GUI would hold for them, an application for the
// queued signals of the worker threads, and a movable "now".

#include "session/filedatastorage.h"
#include "session/loggingsession.h"
#include "session/sessionclock.h"
#include "support/sessiontestclock.h"
#include "support/storagetestsupport.h"
#include "support/scopedstate.h"
#include "support/temproot.h"
#include "support/testapplication.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace history_test {

using namespace storage_test;

class StoredSessionFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        session_test::setFixedNow(QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC));
        session::setNowFunction(&session_test::fixedNow);
    }
    void TearDown() override
    {
        session::setNowFunction(nullptr);
    }

    nivra_test::ScopedEnv room{"NIVRA_DATA_FREE_BYTES", "100000000000"};

    static void advanceSeconds(int seconds) { session_test::advanceFixedNow(seconds); }

    // Appends records first .. first + count - 1, each made by `make`.
    static void appendRecords(session::FileDataStorage& storage, int first, int count,
                              const std::function<kova::KOVA_TREND_ENERGY(int)>& make = {})
    {
        for (int k = first; k < first + count; ++k)
            ASSERT_EQ(storage.append(make ? make(k) : trendRecord(k)), session::IDataStorage::APPEND_OK) << k;
    }

    // A finished session of `count` records.
    void storeSession(const QString& name, int count, const std::function<kova::KOVA_TREND_ENERGY(int)>& make = {},
                      uint16_t studyType = 1, int trendInterval = 60)
    {
        session::FileDataStorage storage;
        SessionSetup s(trendInterval);
        s.dsp.studyType = studyType;
        ASSERT_TRUE(storage.create(name, s.config, s.dsp, s.probes, s.instrument));
        appendRecords(storage, 0, count, make);
        ASSERT_TRUE(storage.close());
    }

    // The session record as the GUI holds it, read back from its files.
    static std::unique_ptr<session::LoggingSession> loadRecord(const QString& name, int32_t state = -1)
    {
        session::FileDataStorage storage;
        SessionSetup s;
        std::unique_ptr<session::LoggingSession> record(new session::LoggingSession());
        session::META_SESSION_DATA sessionData;
        session::META_TREND_ENERGY trendMeta;
        session::META_DEMAND_ENERGY demandMeta;
        if (!storage.reopen(name, s.config, s.dsp, s.probes, s.instrument) || !storage.read(sessionData) ||
            !storage.read(trendMeta) || !storage.read(demandMeta)) {
            ADD_FAILURE() << "cannot read " << name.toStdString();
            return record;
        }
        if (state >= 0)
            sessionData.state = state;
        record->setData(name, s.config, sessionData, s.dsp, s.probes, s.instrument, trendMeta, demandMeta);
        return record;
    }

    nivra_test::TempRoot root;
};

} // namespace history_test
