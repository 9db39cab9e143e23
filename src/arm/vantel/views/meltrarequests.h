#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kova {
struct KOVA_DSP_CONFIG;
} // namespace kova

#include "system/instrumentconfig.h"

namespace session {
class LoggingSession;
struct SESSION_MODIFICATION_DATA;
struct SESSION_OVERVIEW_MODIFICATION_DATA;
} // namespace session

namespace nivra_ui {

// What the GUI asks of the acquisition service. Each request returns
// whether it was posted (see removeSessions for its own meaning).
class MeltraRequests
{
public:
    virtual ~MeltraRequests() = default;

    virtual bool setDspConfig(const kova::KOVA_DSP_CONFIG& config) = 0;
    virtual bool setAndSynchronizeDateTime(const QDateTime& utc) = 0;
    // Both mark the session in the GUI's buffer at once and ask for its
    // status again a little later.
    virtual bool startLoggingSession(const session::LoggingSession& session) = 0;
    virtual bool stopLoggingSession(QString reason) = 0;
    virtual bool modifySessionFields(const session::SESSION_MODIFICATION_DATA& data) = 0;
    virtual bool modifySessionOverview(const session::SESSION_OVERVIEW_MODIFICATION_DATA& data) = 0;
    virtual bool setSessionConfig(const session::LoggingSession& session) = 0;
    // At most one at a time, under the device lock; true when the lock was
    // taken and the request posted. Ends with the service's answer or after
    // a timeout.
    virtual bool removeSessions(const QStringList& names) = 0;
    virtual bool isRemovingSessions() const = 0;
    virtual bool setInstrumentConfig(const nivra_system::INSTRUMENT_CONFIG& config) = 0;
    // The instrument configuration that a settings page changes one part
    // of and sends whole. The buffered one lags behind the requests until
    // the service reports each back, so a quick next step built on it
    // would undo the step just before. By default the buffered one.
    virtual nivra_system::INSTRUMENT_CONFIG instrumentConfigToChange() const;
    virtual bool resetToFactoryDSPandARM() = 0;
    // `argument` is the check's four bytes as the service reads them.
    virtual bool requestConnectionVerification(const char* argument) = 0;
};

// The configuration to change through `meltra`, the buffered one without it.
nivra_system::INSTRUMENT_CONFIG instrumentConfigToChange(const MeltraRequests* meltra);

// Whether a removal of sessions sent through `meltra` still waits for its
// answer: until then no stored session is read, as it may be going.
bool isRemovingSessions(const MeltraRequests* meltra);

} // namespace nivra_ui
