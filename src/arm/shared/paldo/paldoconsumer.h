#pragma once

#include "ipc/devicelockclient.h"
#include "paldo/ipaldoconsumer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

class QDateTime;
namespace kova {
struct KOVA_DATE_TIME;
} // namespace kova

namespace session {
struct COPY_INFO;
}

namespace ipc {
class IpcClientTimeoutHandler;
}

namespace paldo {

// Answers the messages of one PC connection: device lock, identity and the
// rest, writing raw records into the sink that came with each message.
//
// An installation may set a password in config.d/paldo_password (readable
// by its owner only). Then only a connection whose HELLO carried it may
// take the device lock, and with it list, download, erase or set the clock;
// the port faces the WLAN.
//
// Called from the PC data-transfer thread only; the lock client and the
// timeout handler are shared with the other consumers of that thread.
class PALDOConsumer : public IPALDOConsumer
{
public:
    // Below the root's config directory.
    static constexpr const char* PASSWORD_SETTING = "paldo_password";
    static constexpr const char* UNIT_NAME = "Tarvo 4719";

    // Neither is owned. `lockMode`: the communication service's consumers
    // lock with the lock screen, the stick service's without.
    PALDOConsumer(ipc::DeviceLockClient* lockClient, ipc::IpcClientTimeoutHandler* timeoutHandler, bool lockMode);

    PALDOConsumer(const PALDOConsumer&) = delete;
    PALDOConsumer& operator=(const PALDOConsumer&) = delete;

    void begin(session::IDataSink* sink) override;
    void end(session::IDataSink* sink) override;

    void message(const ALDO_MSG_HELLO* msg, session::IDataSink* sink) override;
    void message(const ALDO_MSG_LOCK* msg, session::IDataSink* sink) override;
    void message(const ALDO_MSG_CANCEL* msg, session::IDataSink* sink) override;
    void message(const ALDO_MSG_WHOAMI* msg, session::IDataSink* sink) override;
    void message(const ALDO_MSG_CAMPAIGN_DIRECTORY* msg, session::IDataSink* sink) override;
    void message(const ALDO_MSG_VERSIONS* msg, session::IDataSink* sink) override;
    void message(const ALDO_MSG_DOWNLOAD* msg, session::IDataSink* sink) override;
    void message(const ALDO_MSG_DATE_TIME* msg, session::IDataSink* sink) override;
    void message(const ALDO_MSG_ERASE_ALL* msg, session::IDataSink* sink) override;

    // Asks the DSP link service; false when it does not answer in time.
    bool getSerialNumber(uint32_t& serial);
    // Asks the lock server whether the client of `sink` holds the lock.
    bool isLocked(session::IDataSink* sink);

private:
    static constexpr size_t PASSWORD_FIELD_SIZE = 20;

    // A download writes the version tables inside its own reply, without a
    // reply record of theirs, and counts their size into its closing table.
    enum VERSION_TABLES_FRAME { VERSION_REPLY, INSIDE_DOWNLOAD };
    void transferVersionTables(session::IDataSink* sink, VERSION_TABLES_FRAME frame);

    using ContentOperation = bool (PALDOConsumer::*)(session::IDataSink* sink, session::COPY_INFO& info,
                                                     const QString& name);

    // Once the program stops, the sinks take nothing more: a write refused
    // then is the stop, not a fault.
    bool stopping() const;
    // Logs `text` as an error when a write failed, unless the program stops.
    void checked(bool ok, const char* text) const;

    void transferCampaignInfo(session::IDataSink* sink, const QList<QString>& names);
    void transferScreenShotCampaignInfo(session::IDataSink* sink, const QStringList& files);
    bool campaignHandleToName(size_t handle, QString& name);
    bool screenShotHandleToName(size_t handle, QString& name);
    void downloadTransfer(session::IDataSink* sink, ALDO_MSG_DOWNLOAD& reply, const QString& name,
                          ContentOperation content);
    bool downloadCampaign(session::IDataSink* sink, session::COPY_INFO& info, const QString& name);
    bool downloadScreenShot(session::IDataSink* sink, session::COPY_INFO& info, const QString& name);

    // False when the session state could not be read; `name` stays
    // untouched when no session is pending or active.
    bool getActiveOrPendingMeasurement(QString& name);
    bool eraseAllMeasurements();
    bool eraseMeasurement(const QString& name);
    bool eraseAllScreenShots();
    bool eraseScreenShot(const QString& name);
    // False when the DSP link service did not answer; `removed` is its answer.
    bool removeSessions(const QStringList& names, bool& removed);
    bool setAndSynchronizeTime(const kova::KOVA_DATE_TIME& time);
    static void getCurrentTimeAndTzOffset(QDateTime& nowUtc, int& offsetMinutes);

    // Readable plain files of the screenshot directory, unsorted.
    static QStringList screenShotFiles();
    static QString screenShotPath(const QString& name);
    // The st_ino of `path`; 0 when it cannot be examined.
    static uint32_t getFileInode(const QString& path);

    ipc::LOCK_RESULT setDeviceLock(bool lock, QString& owner);
    // The configured password; empty when none is set.
    static QByteArray readPassword();
    bool helloCarried(const QByteArray& password) const;
    void forgetHello();

    ipc::DeviceLockClient* m_lockClient;
    ipc::IpcClientTimeoutHandler* m_timeoutHandler;
    bool m_lockMode;
    bool m_transferActive = false;
    uint32_t m_extraBytes = 0;
    bool m_helloSeen = false;
    uint8_t m_helloPassword[PASSWORD_FIELD_SIZE] = {};
};

} // namespace paldo
