/*
 * Serves one PC client connection: the message() overloads take parsed records and answer through
 * the client's sink with a reply record and, where one is due, tables. begin and end bracket the
 * conversation. In between, HELLO leaves a password that LOCK checks, and the lock taken there is
 * what directory, download, erase and clock setting ask for. Sessions and screenshots are named by
 * handles made from inodes, so a client lists the directory first and then passes a handle back.
 * Stored sessions are read straight through FileDataStorage, while their removal, the session
 * state, the clock and the serial number are asked for through m_timeoutHandler.
 */
#include "paldo/paldoconsumer.h"

#include "ipc/ipcclienttimeouthandler.h"
#include "kova/kovastructures.h"
#include "nivra/common.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "paldo/paldostructures.h"
#include "paldo/versiontable.h"
#include "session/idatasink.h"
#include "shared/repeatedlog.h"

#include "ipc/defaultresponse.h"
#include "paldo/lockingdatasink.h"
#include "session/filedatastorage.h"
#include "session/loggingsession.h"
#include "session/sessionconfig.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <iostream>

namespace paldo {

namespace {

// The id doubles as the owner's name in the device lock: lock, isLockedBy and unlock must all be
// given this same text, or a client would not be recognised as the holder of its own lock.
QString sinkId(const session::IDataSink* sink)
{
    return QString::fromUtf8(sink->getSinkId());
}

// A connect/close flood starts and stops parsing for every connection.
shared::RepeatedLog& parsingLog()
{
    // One log for the whole process: a flood brings a new consumer with each connection, so a log
    // kept as a member would see only one start and one stop.
    static shared::RepeatedLog log(nivra::loggers::PALDO, nivra::LOG_LEVEL_INFO);
    return log;
}

// Seconds from 1601-01-01 to 2000-01-01, in file-time ticks.
constexpr int64_t TICKS_PER_SECOND = 10000000;

// Joins the two halves into one count of 100 ns ticks. The high half is widened before the shift,
// since shifting a 32-bit value by 32 is undefined. High 1 and low 5 give 4294967301.
uint64_t ticksOf(const session::FILE_TIME& time)
{
    return (uint64_t(time.high) << 32) | time.low;
}

} // namespace

// Both pointers are kept and used without a null check, so they must be valid for as long as
// messages arrive. lockMode selects the lock type in setDeviceLock and decides whether a download
// renews the lock.
PALDOConsumer::PALDOConsumer(ipc::DeviceLockClient* lockClient, ipc::IpcClientTimeoutHandler* timeoutHandler,
                             bool lockMode)
    : m_lockClient(lockClient), m_timeoutHandler(timeoutHandler), m_lockMode(lockMode)
{ }

void PALDOConsumer::begin(session::IDataSink* sink)
{
    // A password left from an earlier conversation must not open the lock for this client, which
    // has to send its own HELLO.
    forgetHello();
    parsingLog().write("started", "Parsing for client " + sinkId(sink).toStdString() + " started.");
}

void PALDOConsumer::end(session::IDataSink* sink)
{
    // A client that goes away without unlocking frees the device now, not
    // when the lock server's expiry comes.
    m_lockClient->unlock(sinkId(sink));
    // Wipes the received password from memory as well as the flag; a LOCK that came after this
    // would count as one without a HELLO.
    forgetHello();
    parsingLog().write("stopped", "Parsing for client " + sinkId(sink).toStdString() + " stopped.");
}

// While this is true, failed transfers are expected and stay out of the log; checked() and the
// transfer loops ask it before they report one.
bool PALDOConsumer::stopping() const
{
    return m_timeoutHandler->waitsCut();
}

// Only logs; control goes on in the caller. Code that must stop after a failed transfer tests the
// result itself and passes false here just for the message.
void PALDOConsumer::checked(bool ok, const char* text) const
{
    if (!ok && !stopping())
        NLOG_ERROR(nivra::loggers::PALDO, text);
}

// The file is read again at each HELLO and each LOCK, so a changed password counts from the next
// message on. An empty result means that no password is asked for.
QByteArray PALDOConsumer::readPassword()
{
    QFile file(nivra::sysPath(nivra::Common::CONFIG_DIR + QLatin1String(PASSWORD_SETTING)));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray password = file.readAll();
    // An editor usually ends the file with a line break, which the client does not send. Only
    // trailing CR and LF go: "abc\r\n" becomes "abc", while spaces stay part of the password.
    while (password.endsWith('\n') || password.endsWith('\r'))
        password.chop(1);
    return password;
}

// Compares the stored HELLO field with the password padded with zeros to the field's size. For the
// password "abc" the client's field must hold these three bytes and zeros in all the rest, so
// leftover bytes behind the text make it differ.
bool PALDOConsumer::helloCarried(const QByteArray& password) const
{
    if (!m_helloSeen)
        return false;
    // Every byte of the field is compared, whatever differs first, so that
    // the answer's timing tells nothing about the password. A password too
    // long for the field can never be carried.
    uint8_t expected[PASSWORD_FIELD_SIZE] = {};
    // The copy is cut at the field's size so that a longer password cannot write past the array;
    // the next line then makes such a password fail whatever the client sent.
    std::memcpy(expected, password.constData(), std::min(size_t(password.size()), PASSWORD_FIELD_SIZE));
    uint8_t difference = password.size() > int(PASSWORD_FIELD_SIZE) ? 1 : 0;
    // Differences are gathered with OR and the loop has no early exit. Leaving at the first
    // unequal byte would make the time depend on how many leading bytes were right.
    for (size_t i = 0; i < PASSWORD_FIELD_SIZE; ++i)
        difference |= uint8_t(expected[i] ^ m_helloPassword[i]);
    return difference == 0;
}

void PALDOConsumer::forgetHello()
{
    m_helloSeen = false;
    std::memset(m_helloPassword, 0, sizeof(m_helloPassword));
}

void PALDOConsumer::message(const ALDO_MSG_HELLO* msg, session::IDataSink* sink)
{
    m_helloSeen = true;
    // Kept as raw bytes, with no terminator assumed. A repeated HELLO replaces the earlier
    // password, and LOCK judges the last one.
    std::memcpy(m_helloPassword, msg->password, sizeof(m_helloPassword));
    if (readPassword().isEmpty()) {
        std::cerr << "Message HELLO, ingoring password processing for now" << std::endl;
        NLOG_WARN(nivra::loggers::PALDO, "No password is set in config.d/" << PASSWORD_SETTING << ": client "
                                                                           << sinkId(sink)
                                                                           << " may take the device lock without one.");
    }
    // The answer is the same either way: a wrong password shows only when
    // the client asks for the lock.
    auto reply = makeAldoMessage<ALDO_MSG_HELLO_REPLY>(ALDO_MSG_TYPE_HELLO_REPLY);
    reply.versionMajor = ALDO_PROTOCOL_VERSION_MAJOR;
    reply.versionMinor = ALDO_PROTOCOL_VERSION_MINOR;
    checked(sink->transfer(&reply, sizeof(reply)), "Failed to transfer ALDO_MSG_HELLO_REPLY message");
}

// On entry owner is the client's id, under which the lock is taken or given back. When a lock
// request does not succeed, owner is handed to getLockOwner to receive the holder's name, which
// the LOCK reply then shows to the refused client.
ipc::LOCK_RESULT PALDOConsumer::setDeviceLock(bool lock, QString& owner)
{
    if (!lock)
        return m_lockClient->unlock(owner);
    const ipc::LOCK_RESULT result =
        m_lockClient->lock(m_lockMode ? ipc::LOCK_TYPE_LOCK_SCREEN : ipc::LOCK_TYPE_WITHOUT_SCREEN, owner);
    if (result != ipc::LOCK_RESULT_LOCKED_BY_ME)
        m_lockClient->getLockOwner(owner);
    return result;
}

void PALDOConsumer::message(const ALDO_MSG_LOCK* msg, session::IDataSink* sink)
{
    auto reply = makeAldoMessage<ALDO_MSG_LOCK>(ALDO_MSG_TYPE_LOCK);
    QString owner = sinkId(sink);

    // The check stands before the switch, so it covers unlock requests as well as lock requests.
    // With a password set, a client without a matching HELLO never reaches the lock client.
    const QByteArray password = readPassword();
    if (!password.isEmpty() && !helloCarried(password)) {
        NLOG_WARN(nivra::loggers::PALDO,
                  "Refused ALDO_MSG_LOCK of client " << owner << ": its HELLO did not carry the password.");
        reply.status = ALDO_STATUS_LOCK_FAILED;
        checked(sink->transfer(&reply, sizeof(reply)), "Failed to transfer error reply ALDO_MSG_LOCK response message");
        return;
    }

    switch (setDeviceLock(msg->lock != 0, owner)) {
    case ipc::LOCK_RESULT_LOCKED_BY_ME:
    case ipc::LOCK_RESULT_UNLOCKED:
        // Both good results share one answer: the echoed lock value tells the client whether its
        // lock or its unlock was carried out.
        reply.lock = msg->lock;
        reply.status = ALDO_STATUS_DONE;
        checked(sink->transfer(&reply, sizeof(reply)),
                "Failed to transfer positive reply ALDO_MSG_LOCK response message");
        break;
    case ipc::LOCK_RESULT_LOCKED_BY_OTHER: {
        const QByteArray text = owner.toLatin1();
        // Latin-1 takes one byte for each character, so the byte count is also the text length.
        // The same length goes into the reply and the table header, since the table and its text
        // are all that follows the reply: an owner of 12 characters gives sizeof(ALDO_TBL_ERROR) +
        // 12 in both, and textLength 12.
        const uint16_t length = static_cast<uint16_t>(sizeof(ALDO_TBL_ERROR) + size_t(text.size()));
        reply.length = length;
        reply.status = ALDO_STATUS_LOCKED_BY_OTHER;
        ALDO_TBL_ERROR table{};
        table.header = makeTableHeader(ALDO_TBL_TYPE_ERROR, length);
        table.code = ALDO_ERROR_CODE;
        table.textLength = static_cast<uint16_t>(text.size());
        // Reply, table and text must leave in this order, because the length in the reply
        // announces the other two as what comes next.
        checked(sink->transfer(&reply, sizeof(reply)), "Failed to transfer ALDO_MSG_LOCK response message");
        checked(sink->transfer(&table, sizeof(table)),
                "Failed to transfer ALDO_TBL_ERROR table for ALDO_MSG_LOCK response message");
        checked(sink->transfer(text.constData(), size_t(text.size())),
                "Failed to transfer error message string of ALDO_TBL_ERROR table in reply to ALDO_MSG_LOCK message");
        break;
    }
    case ipc::LOCK_RESULT_FAILED:
        reply.status = ALDO_STATUS_LOCK_FAILED;
        checked(sink->transfer(&reply, sizeof(reply)), "Failed to transfer error reply ALDO_MSG_LOCK response message");
        break;
    }
}

void PALDOConsumer::message(const ALDO_MSG_CANCEL* msg, session::IDataSink* sink)
{
    // During a download nothing is answered here, as a reply would land in the middle of the
    // content. The mark makes the content operation fail, and downloadTransfer then sends the
    // closing cancel records.
    if (m_transferActive) {
        // The running download sees the refusing sink and ends itself.
        sink->setTransferState(session::TRANSFER_CANCELED);
        return;
    }
    auto reply = makeAldoMessage<ALDO_MSG_CANCEL>(ALDO_MSG_TYPE_CANCEL);
    reply.value = msg->value;
    reply.status = ALDO_STATUS_DONE;
    checked(sink->transfer(&reply, sizeof(reply)), "Failed to transfer ALDO_MSG_CANCEL response message");
}

// Asks for the device info and waits for the answer. serial is written only on success, so callers
// keep their own default otherwise. Exceptions from the exchange end here and count as a failure.
bool PALDOConsumer::getSerialNumber(uint32_t& serial)
{
    try {
        // After a failed send the request stays owed: the next request
        // catches up with its late answer instead of taking it for its own.
        if (!m_timeoutHandler->sendRequest(ipc::IPC_MSG_GET_DEVICE_INFO, true))
            return false;
        kova::KOVA_RES_GET_DEVICE_INFO info{};
        if (!m_timeoutHandler->getSynchronousResponseData(info))
            return false;
        serial = info.serialNumber;
        return true;
    } catch (const std::exception& e) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to ask for the device info: " << e.what());
        return false;
    }
}

void PALDOConsumer::message(const ALDO_MSG_WHOAMI*, session::IDataSink* sink)
{
    auto reply = makeAldoMessage<ALDO_MSG_WHOAMI>(ALDO_MSG_TYPE_WHOAMI, 34);
    uint32_t serial = 0;
    // A missing serial number does not fail the request: the reply and the unit name still go out,
    // and only the log tells of it.
    if (getSerialNumber(serial))
        writeSerialNumberText(reply.serialNumber, serial);
    else
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to retrieve serial number for WHOAMI message.");
    reply.status = ALDO_STATUS_DONE;
    checked(sink->transfer(&reply, sizeof(reply)), "Failed to transfer ALDO_MSG_WHOAMI response message");
    const QByteArray table = makeStringTable(QLatin1String(UNIT_NAME));
    checked(sink->transfer(table.constData(), size_t(table.size())),
            "Failed to transfer ALDO_TBL_STRING with unit name");
}

// The same routine serves the download; the frame argument decides whether the tables get a reply
// record of their own in front.
void PALDOConsumer::message(const ALDO_MSG_VERSIONS*, session::IDataSink* sink)
{
    transferVersionTables(sink, VERSION_REPLY);
}

void PALDOConsumer::transferVersionTables(session::IDataSink* sink, VERSION_TABLES_FRAME frame)
{
    // All tables are built before the first byte is sent, because the reply in front of them has
    // to announce their total length.
    const VersionTable platform("platform", ALDO_TTYP_VER_PLATFORM);
    const VersionTable dsp("dsp", ALDO_TTYP_VER_DSP);

    ALDO_TBL_VERSION protocol{};
    protocol.header = makeTableHeader(ALDO_TTYP_VER_ALDO, sizeof(ALDO_TBL_VERSION));
    protocol.version = ALDO_PROTOCOL_VERSION;

    ALDO_TTYP_VER_SERIAL_NO serial{};
    serial.header = makeTableHeader(ALDO_TBL_TYPE_SERIAL_NO, sizeof(ALDO_TTYP_VER_SERIAL_NO));
    // Set before the number is asked for, so that it marks the text when the instrument gives
    // none. In that case the numeric field gets ALDO_SERIAL_NUMBER_UNKNOWN.
    serial.text[0] = 0x7F;
    uint32_t serialNumber = 0;
    if (getSerialNumber(serialNumber)) {
        serial.serialNumber = serialNumber;
        writeSerialNumberText(serial.text, serialNumber);
    } else {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to fill serial number");
        serial.serialNumber = ALDO_SERIAL_NUMBER_UNKNOWN;
    }

    // For the platform and DSP tables the header lengths are added, not sizeof, as their texts
    // follow the fixed records. A version table whose header left out its text would make both
    // this total and the one in ALDO_TBL_FIN too small.
    const uint32_t total = uint32_t(sizeof(protocol)) + uint32_t(sizeof(serial)) + platform.table().header.length +
                           dsp.table().header.length;
    // A download writes these tables inside its own reply and counts them.
    m_extraBytes = total;

    // Inside a download the ALDO_MSG_DOWNLOAD reply has already gone out, and a second reply
    // record would break up the table stream.
    if (frame == VERSION_REPLY) {
        const auto reply = makeAldoMessage<ALDO_MSG_VERSIONS>(ALDO_MSG_TYPE_VERSIONS, total);
        if (!sink->transfer(&reply, sizeof(reply))) {
            checked(false, "Failed to transfer reply to received ALDO_MSG_VERSIONS message");
            return;
        }
    }
    if (!sink->transfer(&protocol, sizeof(protocol))) {
        checked(false, "Failed to transfer ALDO_TTYP_VER_ALDO table.");
        return;
    }
    // The record goes out in two transfers, the part in front of the text and then the text.
    // Together they must come to the sizeof given in the header, so a field added behind text
    // would be announced but not sent.
    if (!sink->transfer(&serial, offsetof(ALDO_TTYP_VER_SERIAL_NO, text))) {
        checked(false, "Failed to transfer ALDO_TTYP_VER_SERIAL_NO table.");
        return;
    }
    if (!sink->transfer(serial.text, sizeof(serial.text))) {
        checked(false, "Failed to transfer ALDO_TTYP_VER_SERIAL_NO table data.");
        return;
    }
    for (const VersionTable* version : {&platform, &dsp}) {
        const uint16_t type = version->table().header.type;
        if (!sink->transfer(&version->table(), sizeof(ALDO_TBL_VERSION))) {
            if (!stopping())
                NLOG_ERROR(nivra::loggers::PALDO, "Failed to transfer ALDO_TBL_VERSION with type " << type);
            return;
        }
        const QByteArray& text = version->text();
        // A version without a text ends with its fixed record; nothing is sent for the empty text.
        if (!text.isEmpty() && !sink->transfer(text.constData(), size_t(text.size()))) {
            if (!stopping())
                NLOG_ERROR(nivra::loggers::PALDO, "Failed to tranfer ALDO_TBL_VERSION data for table type "
                                                      << type << ", content: " << QString::fromLatin1(text));
            return;
        }
    }
}

// Asks the lock client each time instead of remembering the last LOCK, so a lock that has since
// gone to another client is not taken for this one's.
bool PALDOConsumer::isLocked(session::IDataSink* sink)
{
    return m_lockClient->isLockedBy(sinkId(sink));
}

void PALDOConsumer::message(const ALDO_MSG_CAMPAIGN_DIRECTORY*, session::IDataSink* sink)
{
    auto reply = makeAldoMessage<ALDO_MSG_CAMPAIGN_DIRECTORY>(ALDO_MSG_TYPE_CAMPAIGN_DIRECTORY);
    if (!isLocked(sink)) {
        NLOG_WARN(nivra::loggers::PALDO, "Device is not locked when requesting campaing directory!");
        reply.status = ALDO_STATUS_NOT_LOCKED;
        checked(sink->transfer(&reply, sizeof(reply)),
                "Failed to transfer ALDO_MSG_CAMPAIGN_DIRECTORY response message");
        return;
    }

    // Both lists are taken once, before the reply, and then used for the count as well as for the
    // tables. Listing again while sending could give another number of tables than was announced.
    QList<QString> names;
    {
        session::FileDataStorage storage;
        // A storage that cannot list its sessions lists none; the
        // screenshots still go.
        if (!storage.getSessionNames(names))
            names.clear();
    }
    const QStringList files = screenShotFiles();

    // One fixed-size table follows for each name, so 3 sessions and 2 screenshots announce 5 times
    // sizeof(ALDO_TBL_CAMPAIGN_INFO). The two transfer methods below must therefore send a table
    // for each name they are given, even for one that cannot be read.
    reply.length = uint32_t(sizeof(ALDO_TBL_CAMPAIGN_INFO)) * uint32_t(names.size() + files.size());
    struct statvfs volume;
    if (::statvfs(QFile::encodeName(nivra::sysPath(nivra::Common::SESSION_DIR)).constData(), &volume) == 0) {
        const uint64_t total = uint64_t(volume.f_bsize) * volume.f_blocks / 1024;
        const uint64_t free = uint64_t(volume.f_bsize) * volume.f_bfree / 1024;
        reply.totalKiB = static_cast<uint32_t>(total);
        // The subtraction is unsigned: limiting free to total gives 0 used instead of a huge
        // number should free ever be the larger. When statvfs fails, both fields keep the values
        // makeAldoMessage gave them.
        reply.usedKiB = static_cast<uint32_t>(total - std::min(total, free));
    }
    reply.status = ALDO_STATUS_DONE;
    checked(sink->transfer(&reply, sizeof(reply)), "Failed to transfer ALDO_MSG_CAMPAIGN_DIRECTORY response message");

    transferCampaignInfo(sink, names);
    transferScreenShotCampaignInfo(sink, files);
}

void PALDOConsumer::transferCampaignInfo(session::IDataSink* sink, const QList<QString>& names)
{
    for (const QString& name : names) {
        // Fresh records for every session: one that cannot be read lists
        // empty texts and zeros, never the previous session's values.
        session::SESSION_CONFIG config = session::SESSION_CONFIG();
        kova::KOVA_DSP_CONFIG dspConfig{};
        kova::KOVA_DSP_PROBE_CONFIG probeConfig{};
        nivra_system::INSTRUMENT_CONFIG instrumentConfig{};
        session::META_SESSION_DATA meta{};
        uint32_t handle = 0;
        {
            session::FileDataStorage storage;
            if (storage.reopen(name, config, dspConfig, probeConfig, instrumentConfig)) {
                // A session that opens but has no readable meta data still lists its configured
                // name and description, with the times, state and size of an empty record.
                if (!storage.read(meta))
                    meta = session::META_SESSION_DATA{};
                storage.close();
            } else {
                // A failed reopen may have filled part of the records; they are emptied again so
                // that no half-read values reach the client.
                config = session::SESSION_CONFIG();
                dspConfig = kova::KOVA_DSP_CONFIG{};
            }
            // Taken whether or not the session could be opened, so that the client also gets a
            // handle for an unreadable session and can ask for its erasure.
            handle = storage.getSessionInode(name);
        }

        ALDO_TBL_CAMPAIGN_INFO table{};
        table.header.type = ALDO_TBL_TYPE_CAMPAIGN_INFO;
        table.header.length = sizeof(ALDO_TBL_CAMPAIGN_INFO);
        writeUtf16Field(table.description, config.description);
        writeUtf16Field(table.name, config.name);
        writeUtf16Field(table.text, session::metaSessionName(meta));
        table.start = session::toFileTime(meta.start);
        table.end = session::toFileTime(meta.end);
        table.state = static_cast<uint16_t>(meta.state);
        table.studyType = dspConfig.studyType;
        table.size = meta.storedByteCount / 1024;
        table.handle = handle;
        checked(sink->transfer(&table, sizeof(table)), "Failed to transfer ALDO_TBL_CAMPAIGN_INFO table");
    }
}

void PALDOConsumer::transferScreenShotCampaignInfo(session::IDataSink* sink, const QStringList& files)
{
    for (const QString& name : files) {
        const QString path = screenShotPath(name);
        const QFileInfo info(path);
        // Not every file system keeps a birth time; the status change time
        // is the nearest it has then.
        QDateTime created = info.birthTime();
        if (!created.isValid())
            created = info.metadataChangeTime();

        ALDO_TBL_CAMPAIGN_INFO table{};
        table.header.type = ALDO_TBL_TYPE_CAMPAIGN_INFO;
        table.header.length = sizeof(ALDO_TBL_CAMPAIGN_INFO);
        writeUtf16Field(table.text, name);
        table.start = session::qDateTimeToFileTime(created);
        // A screenshot is a single moment, so its start and end are the same time.
        table.end = table.start;
        table.state = ALDO_CAMPAIGN_STATE_SCREENSHOT;
        table.size = static_cast<uint32_t>(info.size());
        table.handle = getFileInode(path);
        checked(sink->transfer(&table, sizeof(table)), "Failed to transfer screenshot ALDO_TBL_CAMPAIGN_INFO table.");
    }
}

// Gives bare file names, hidden ones included, in no fixed order. Files that cannot be read are
// left out here and so can be neither listed, downloaded nor erased by a client. screenShotPath
// makes a path from a name.
QStringList PALDOConsumer::screenShotFiles()
{
    const QDir directory(nivra::sysPath(nivra::Common::SCREENSHOT_DIR));
    return directory.entryList({QLatin1Char('*') + nivra::Common::SCREENSHOT_EXTENSION},
                               QDir::Files | QDir::Readable | QDir::Hidden, QDir::Unsorted);
}

QString PALDOConsumer::screenShotPath(const QString& name)
{
    return QStringLiteral("%1/%2").arg(nivra::sysPath(nivra::Common::SCREENSHOT_DIR), name);
}

// Gives the low 32 bits of the inode, or 0 when the file cannot be examined. Listing and lookup
// both use this method, so they shorten a large inode number in the same way and still agree.
uint32_t PALDOConsumer::getFileInode(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return static_cast<uint32_t>(info.st_ino);
}

// No table of handles is kept: the sessions are listed anew and their inodes compared, so a handle
// stays good over reconnects for as long as the session's inode does. name is left alone when
// nothing matches.
bool PALDOConsumer::campaignHandleToName(size_t handle, QString& name)
{
    session::FileDataStorage storage;
    QList<QString> names;
    if (!storage.getSessionNames(names)) {
        NLOG_ERROR(nivra::loggers::PALDO,
                   "Unable to list session when trying to determine campaign name from session handle: " << handle);
        return false;
    }
    for (const QString& candidate : names) {
        if (storage.getSessionInode(candidate) == handle) {
            name = candidate;
            return true;
        }
    }
    return false;
}

// The counterpart of campaignHandleToName for screenshots. Callers try the sessions first, so a
// number that both kinds happened to have would mean the session.
bool PALDOConsumer::screenShotHandleToName(size_t handle, QString& name)
{
    for (const QString& candidate : screenShotFiles()) {
        if (getFileInode(screenShotPath(candidate)) == handle) {
            name = candidate;
            return true;
        }
    }
    return false;
}

void PALDOConsumer::message(const ALDO_MSG_DOWNLOAD* msg, session::IDataSink* sink)
{
    auto reply = makeAldoMessage<ALDO_MSG_DOWNLOAD>(ALDO_MSG_TYPE_DOWNLOAD);
    reply.campaignHandle = ALDO_DOWNLOAD_REPLY_MARK;

    // A long download renews the lock as it goes, so that the lock
    // server's expiry does not end it half-way.
    LockingDataSink lockingSink(sink, LockingDataSink::DEFAULT_RENEWAL_PERIOD, m_lockClient,
                                ipc::LOCK_TYPE_LOCK_SCREEN);
    // The choice matches setDeviceLock, which takes LOCK_TYPE_LOCK_SCREEN in this mode. Each
    // transfer through the locking sink counts, the positive reply included, and calls number
    // 4895, 9790 and so on renew the lock when they succeed. Without the mode the plain sink is
    // used and nothing is renewed.
    session::IDataSink* contentSink = m_lockMode ? static_cast<session::IDataSink*>(&lockingSink) : sink;

    if (!isLocked(sink)) {
        NLOG_WARN(nivra::loggers::PALDO, "Device is not locked!");
        reply.status = ALDO_STATUS_NOT_LOCKED;
        checked(sink->transfer(&reply, sizeof(reply)), "Failed to transfer not locked ALDO_MSG_DOWNLOAD response");
        return;
    }

    const uint32_t handle = msg->campaignHandle;
    QString name;
    if (campaignHandleToName(handle, name)) {
        // Only a found handle goes through downloadTransfer; the member function passed along
        // supplies the content, while reply and closing records are the same for both kinds.
        downloadTransfer(contentSink, reply, name, &PALDOConsumer::downloadCampaign);
    } else if (screenShotHandleToName(handle, name)) {
        downloadTransfer(contentSink, reply, name, &PALDOConsumer::downloadScreenShot);
    } else {
        NLOG_INFO(nivra::loggers::PALDO, "No campaign nor screen shot with handle " << handle << " was found");
        reply.status = ALDO_STATUS_NO_SUCH_HANDLE;
        checked(sink->transfer(&reply, sizeof(reply)), "Failed to transfer negative ALDO_MSG_DOWNLOAD response");
    }
}

// Sends the positive reply, lets content write the tables, and closes the stream: with
// ALDO_TBL_FIN after success, with a cancel table and a cancel message after a cancel. The content
// operation must report a refused transfer as false, as that is what leads to the cancel branch.
void PALDOConsumer::downloadTransfer(session::IDataSink* sink, ALDO_MSG_DOWNLOAD& reply, const QString& name,
                                     ContentOperation content)
{
    // Set before the first transfer, so that a CANCEL arriving from then on marks the sink instead
    // of being answered in between.
    m_transferActive = true;
    // The positive reply leaves before the content is opened or measured, so no length can be
    // given; the closing records tell the client where the stream ends.
    reply.length = ALDO_LENGTH_UNKNOWN;
    reply.status = ALDO_STATUS_DONE;
    checked(sink->transfer(&reply, sizeof(reply)), "Failed to transfer positive ALDO_MSG_DOWNLOAD response");

    session::COPY_INFO info{};
    // An earlier VERSIONS request leaves its byte count here, and a screenshot download writes no
    // version tables to replace it. Without the reset that old count would be added to the
    // screenshot's total.
    m_extraBytes = 0;
    const bool ok = (this->*content)(sink, info, name);

    if (ok) {
        ALDO_TBL_FIN fin{};
        fin.header.type = ALDO_TBL_TYPE_FIN;
        fin.header.length = sizeof(ALDO_TBL_FIN);
        fin.header.time = session::toFileTime(info.sessionStart);
        // Counts the tables of the stream with this one included, but not the reply record. With
        // 100000 content bytes and 200 bytes of version tables the total is 100200 plus
        // sizeof(ALDO_TBL_FIN).
        fin.total = info.byteCount + m_extraBytes + uint32_t(sizeof(ALDO_TBL_FIN));
        fin.end = session::toFileTime(info.lastTableBegin);
        checked(sink->transfer(&fin, sizeof(fin)), "Failed to transfer ALDO_TBL_FIN table");
    } else if (sink->getTransferState() == session::TRANSFER_CANCELED) {
        // The closing records must get through the sink that refuses
        // everything since the cancel; it stays cancelled afterwards.
        sink->setTransferState(session::TRANSFER_OK);
        ALDO_TBL_CANCEL table{};
        table.header.type = ALDO_TBL_TYPE_CANCEL;
        table.header.length = sizeof(ALDO_TBL_CANCEL);
        checked(sink->transfer(&table, sizeof(table)), "Failed to transfer ALDO_TBL_CANCEL table");
        auto cancel = makeAldoMessage<ALDO_MSG_CANCEL>(ALDO_MSG_TYPE_CANCEL);
        cancel.status = ALDO_STATUS_DOWNLOAD_CANCELED;
        checked(sink->transfer(&cancel, sizeof(cancel)), "Failed to transfer ALDO_MSG_CANCEL message");
        sink->setTransferState(session::TRANSFER_CANCELED);
    } else {
        checked(false, "Transfer failed.");
    }
    m_transferActive = false;
}

bool PALDOConsumer::downloadCampaign(session::IDataSink* sink, session::COPY_INFO& info, const QString& name)
{
    // The version tables come before the session's own data. Their size is not in info, which
    // storage.copy is given for the session's data, but in m_extraBytes.
    transferVersionTables(sink, INSIDE_DOWNLOAD);

    session::FileDataStorage storage;
    session::SESSION_CONFIG config = session::SESSION_CONFIG();
    kova::KOVA_DSP_CONFIG dspConfig{};
    kova::KOVA_DSP_PROBE_CONFIG probeConfig{};
    nivra_system::INSTRUMENT_CONFIG instrumentConfig{};
    if (!storage.reopen(name, config, dspConfig, probeConfig, instrumentConfig)) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to open session " << name << " for download.");
        return false;
    }
    const bool ok = storage.copy(*sink, info);
    storage.close();
    return ok;
}

bool PALDOConsumer::downloadScreenShot(session::IDataSink* sink, session::COPY_INFO& info, const QString& name)
{
    QFile file(screenShotPath(name));
    // The size is fixed before the loop: a file that grows meanwhile is sent up to its old end,
    // and one that shrinks fails in the read below. An empty file sends no data table and still
    // succeeds.
    const qint64 size = file.size();
    if (!file.open(QIODevice::ReadOnly)) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to open " << name << " file.");
        return false;
    }
    QByteArray chunk;
    qint64 offset = 0;
    while (offset < size) {
        // Full chunks, then the rest: a file of two and a half chunks goes out as three tables
        // with last set to 0, 0 and 1. The table length is a 16-bit field, so
        // ALDO_SCREENSHOT_CHUNK plus the table header must stay within 65535.
        const int count = int(std::min<qint64>(size - offset, ALDO_SCREENSHOT_CHUNK));
        ALDO_TBL_SCREENSHOT_DATA table{};
        table.header = makeTableHeader(ALDO_TBL_TYPE_SCREENSHOT_DATA, uint16_t(sizeof(table) + size_t(count)));
        table.last = offset + count == size ? 1 : 0;
        if (!sink->transfer(&table, sizeof(table))) {
            if (!stopping())
                NLOG_ERROR(nivra::loggers::PALDO,
                           "Failed to transfer screenshot table header for " << name << " file.");
            return false;
        }
        chunk.resize(count);
        if (file.read(chunk.data(), count) != count) {
            NLOG_ERROR(nivra::loggers::PALDO, "Failed to read " << count << " bytes from " << name << " file.");
            return false;
        }
        if (!sink->transfer(chunk.constData(), size_t(count))) {
            if (!stopping())
                NLOG_ERROR(nivra::loggers::PALDO, "Failed to write " << count << " bytes from offset " << offset
                                                                     << " of " << name << " file.");
            return false;
        }
        // Counted only once both the table and its data are through, headers included, since
        // ALDO_TBL_FIN reports the bytes of the whole stream.
        info.byteCount += uint32_t(sizeof(table)) + uint32_t(count);
        offset += count;
    }
    return true;
}

void PALDOConsumer::message(const ALDO_MSG_ERASE_ALL* msg, session::IDataSink* sink)
{
    auto reply = makeAldoMessage<ALDO_MSG_ERASE_ALL>(ALDO_MSG_TYPE_ERASE_ALL);
    if (!isLocked(sink)) {
        NLOG_WARN(nivra::loggers::PALDO, "Device is not locked!");
        reply.status = ALDO_STATUS_NOT_LOCKED;
    } else {
        const uint32_t handle = msg->campaignHandle;
        QString name;
        // Handle 0 stands for everything: the stored sessions apart from an active or pending one,
        // then the screenshots. Other values are looked up as one session or one screenshot.
        if (handle == 0) {
            // A failed session erase leaves the screenshots alone.
            const bool ok = eraseAllMeasurements() && eraseAllScreenShots();
            reply.status = ok ? ALDO_STATUS_DONE : ALDO_STATUS_ERASE_FAILED;
        } else if (campaignHandleToName(handle, name)) {
            // The DSP link service would end a running session that it is
            // asked to remove: without the session state nothing is erased.
            QString active;
            if (!getActiveOrPendingMeasurement(active)) {
                NLOG_ERROR(nivra::loggers::PALDO, "Failed to retrieve active/pending measurement.");
                reply.status = ALDO_STATUS_ERASE_FAILED;
            } else if (active == name) {
                NLOG_WARN(nivra::loggers::PALDO, "Measurement " << name << " is active or pending. Not deleting it.");
                reply.status = ALDO_STATUS_REFUSED;
            } else {
                reply.status = eraseMeasurement(name) ? ALDO_STATUS_DONE : ALDO_STATUS_ERASE_FAILED;
            }
        } else if (screenShotHandleToName(handle, name)) {
            reply.status = eraseScreenShot(name) ? ALDO_STATUS_DONE : ALDO_STATUS_ERASE_FAILED;
        } else {
            NLOG_WARN(nivra::loggers::PALDO,
                      "No campaign nor screen shot with handle " << handle << " was found to be erased.");
            reply.status = ALDO_STATUS_NO_SUCH_HANDLE;
        }
    }
    checked(sink->transfer(&reply, sizeof(reply)), "Failed to transfer response to ALDO_MSG_ERASE_ALL.");
}

// Returning true means that the state is known, not that a session exists: name is written only
// for a pending or active one. Callers must pass in an empty string and read "still empty" as
// "none running".
bool PALDOConsumer::getActiveOrPendingMeasurement(QString& name)
{
    try {
        const bool sent = m_timeoutHandler->sendRequest(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, true);
        // Taken even after a failed send: the request is owed either way.
        session::LoggingSession state;
        // The answer is fetched before sent is looked at. With the operands swapped, a failed send
        // would skip the fetch and leave the owed answer for a later request.
        if (m_timeoutHandler->getSynchronousResponseSerializedData(state) && sent) {
            if (state.getState() == session::SESSION_STATE_PENDING || state.getState() == session::SESSION_STATE_ACTIVE)
                name = state.getConfigName();
            return true;
        }
    } catch (const std::exception& e) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to ask for the session state: " << e.what());
    }
    NLOG_ERROR(nivra::loggers::PALDO, "Failed to retrieve session state, IPC failed.");
    return false;
}

// Two results: the return value tells whether the exchange worked, removed whether the service did
// the job. removed is written only when true is returned.
bool PALDOConsumer::removeSessions(const QStringList& names, bool& removed)
{
    try {
        const bool sent = m_timeoutHandler->sendSerializedRequest(ipc::IPC_MSG_REMOVE_SESSIONS, names, true);
        ipc::DEFAULT_RESPONSE answer{};
        // As in the state request, the fetch comes first so that it also takes place after a
        // failed send.
        if (!m_timeoutHandler->getSynchronousResponseData(answer) || !sent)
            return false;
        // The DSP link service answers 1 when it removed them.
        removed = answer.status != 0;
        return true;
    } catch (const std::exception& e) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to ask for the removal of sessions: " << e.what());
        return false;
    }
}

bool PALDOConsumer::eraseAllMeasurements()
{
    QList<QString> names;
    {
        // The list is taken before the session state is asked for. A session that starts after
        // this point is not in names, so it cannot be sent off for removal.
        session::FileDataStorage storage;
        if (!storage.getSessionNames(names)) {
            NLOG_ERROR(nivra::loggers::PALDO, "Failed to retrieve list of stored sessions.");
            return false;
        }
    }
    QString active;
    if (!getActiveOrPendingMeasurement(active)) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to retrieve active/pending measurement.");
        return false;
    }
    // Takes the running session out of the list: of A, B and C with B active, A and C are removed.
    // Any count other than 1 means that the running session could not be matched to one stored
    // name, and then nothing is erased.
    if (!active.isEmpty() && names.removeAll(active) != 1) {
        NLOG_ERROR(nivra::loggers::PALDO,
                   "Unable to remove active/pending " << active << " measurement from the list of all measurements.");
        return false;
    }
    bool removed = false;
    if (!removeSessions(QStringList(names), removed)) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to send or retrieve result of all sessions removal.");
        return false;
    }
    if (!removed) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to remove all stored sessions.");
        return false;
    }
    return true;
}

// Does not look at the session state itself. The caller must have made sure that name is neither
// active nor pending, as the erase message does.
bool PALDOConsumer::eraseMeasurement(const QString& name)
{
    bool removed = false;
    if (!removeSessions(QStringList{name}, removed)) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to send or retrieve result of session removal.");
        return false;
    }
    if (!removed) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to remove stored sessions.");
        return false;
    }
    return true;
}

bool PALDOConsumer::eraseAllScreenShots()
{
    // One failure does not stop the loop: the other screenshots are still removed, and the result
    // is false if even one file stayed.
    bool ok = true;
    for (const QString& name : screenShotFiles()) {
        if (!QFile::remove(screenShotPath(name))) {
            NLOG_ERROR(nivra::loggers::PALDO, "Failed to remove " << name << " screen shot.");
            ok = false;
        }
    }
    return ok;
}

bool PALDOConsumer::eraseScreenShot(const QString& name)
{
    if (!QFile::remove(screenShotPath(name))) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to remove screenshot file: " << name);
        return false;
    }
    return true;
}

void PALDOConsumer::message(const ALDO_MSG_DATE_TIME* msg, session::IDataSink* sink)
{
    auto reply = makeAldoMessage<ALDO_MSG_DATE_TIME>(ALDO_MSG_TYPE_DATE_TIME);
    reply.setClock = msg->setClock;
    reply.status = ALDO_STATUS_DONE;
    // Without setClock the message only asks for the time, which needs no lock and goes straight
    // to the reply below.
    if (msg->setClock != 0) {
        // The DSP clock counts whole seconds since 2000 in 32 bits; a time
        // outside would wrap into another date.
        const int64_t ticks = int64_t(std::min<uint64_t>(ticksOf(msg->time), uint64_t(INT64_MAX)));
        // The limit on ticks above keeps the value positive as a signed number. Dates before 2000
        // come out negative here and are refused below, where an unsigned difference would have
        // wrapped into a large valid-looking count.
        const int64_t seconds = ticks / TICKS_PER_SECOND - int64_t(session::FILE_TIME_EPOCH_OFFSET_SECONDS);
        // The lock is checked before the range, so a client without it is told
        // ALDO_STATUS_NOT_LOCKED even when its time is unusable too.
        if (!isLocked(sink)) {
            NLOG_WARN(nivra::loggers::PALDO, "Device is not locked while setting time via ALDO_MSG_DATE_TIME!");
            reply.status = ALDO_STATUS_NOT_LOCKED;
        } else if (seconds < 0 || seconds > int64_t(UINT32_MAX)) {
            NLOG_WARN(nivra::loggers::PALDO,
                      "Refused to set the time: file time " << ticks << " lies outside the range of the DSP clock.");
            NLOG_ERROR(nivra::loggers::PALDO, "Failed to set and/or synchronize time.");
            reply.status = ALDO_STATUS_REFUSED;
        } else {
            // Whole milliseconds, as a date-time value would carry them.
            const int64_t milliseconds = (ticks % TICKS_PER_SECOND) / 10000;
            // The second value is the part below one second in microseconds. A remainder of
            // 2345678 ticks gives 234 milliseconds and so 234000; the finer digits are dropped,
            // not rounded.
            const kova::KOVA_DATE_TIME time{uint32_t(seconds), uint32_t(milliseconds * 1000)};
            if (!setAndSynchronizeTime(time)) {
                NLOG_ERROR(nivra::loggers::PALDO, "Failed to set and/or synchronize time.");
                reply.status = ALDO_STATUS_REFUSED;
            }
        }
    }
    // Read after the set request was made, and for a plain query as well. A refused request gets
    // no time in its reply.
    if (reply.status == ALDO_STATUS_DONE) {
        QDateTime now;
        int offset = 0;
        getCurrentTimeAndTzOffset(now, offset);
        reply.time = session::qDateTimeToFileTime(now);
        reply.utcOffsetMinutes = static_cast<int16_t>(offset);
    }
    checked(sink->transfer(&reply, sizeof(reply)), "Failed to transfer ALDO_MSG_DATE_TIME response.");
}

// Refuses while a session is active or pending, and also when the session state cannot be learned.
// No answer is fetched for the set request, so true means that it was sent.
bool PALDOConsumer::setAndSynchronizeTime(const kova::KOVA_DATE_TIME& time)
{
    QString active;
    if (!getActiveOrPendingMeasurement(active)) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to retrieve session state.");
        return false;
    }
    if (!active.isEmpty()) {
        NLOG_WARN(nivra::loggers::PALDO, "Active or pending session, no time setting allowed!");
        return false;
    }
    try {
        if (!m_timeoutHandler->sendRequest(ipc::IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME, time, false)) {
            NLOG_ERROR(nivra::loggers::PALDO, "Failed to set and synchronize date & time.");
            return false;
        }
    } catch (const std::exception& e) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to set and synchronize date & time: " << e.what());
        return false;
    }
    return true;
}

void PALDOConsumer::getCurrentTimeAndTzOffset(QDateTime& nowUtc, int& offsetMinutes)
{
    nowUtc = QDateTime::currentDateTimeUtc();
    QDateTime local = nowUtc.toLocalTime();
    // Relabels the local wall-clock time as UTC without converting it, so that the difference to
    // the real UTC time is the zone offset. At 12:00 UTC a local 14:00 gives 7200 seconds and 120
    // minutes, a local 07:00 gives -300. Taking the difference without this step would give 0, as
    // both would be the same instant.
    local.setTimeSpec(Qt::UTC);
    offsetMinutes = int(nowUtc.secsTo(local) / 60);
}

} // namespace paldo
