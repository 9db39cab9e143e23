/*
 * Lets a test build code that needs a MeltraRequests without anything behind it: each request
 * ignores its arguments and returns true at once, so the calling code goes on along its success
 * path. To test a refusal, derive from this class and return false from the request concerned.
 */
#pragma once

#include "views/meltrarequests.h"

namespace nivra_test {

// A stand-in for meltra's requests that posts every request and keeps
// nothing; a test overrides the requests it watches.
class AcceptingMeltra : public nivra_ui::MeltraRequests
{
public:
    bool setDspConfig(const kova::KOVA_DSP_CONFIG&) override { return true; }
    bool setAndSynchronizeDateTime(const QDateTime&) override { return true; }
    bool startLoggingSession(const session::LoggingSession&) override { return true; }
    bool stopLoggingSession(QString) override { return true; }
    bool modifySessionFields(const session::SESSION_MODIFICATION_DATA&) override { return true; }
    bool modifySessionOverview(const session::SESSION_OVERVIEW_MODIFICATION_DATA&) override { return true; }
    bool setSessionConfig(const session::LoggingSession&) override { return true; }
    bool removeSessions(const QStringList&) override { return true; }
    // Stays false even straight after removeSessions has returned true, so callers never see a
    // removal under way.
    bool isRemovingSessions() const override { return false; }
    bool setInstrumentConfig(const nivra_system::INSTRUMENT_CONFIG&) override { return true; }
    bool resetToFactoryDSPandARM() override { return true; }
    bool requestConnectionVerification(const char*) override { return true; }
};

} // namespace nivra_test
