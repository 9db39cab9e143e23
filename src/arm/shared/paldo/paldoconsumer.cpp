#include "paldo/paldoconsumer.h"

#include "ipc/ipcclienttimeouthandler.h"
#include "kova/kovastructures.h"
#include "paldo/paldostructures.h"
#include "paldo/versiontable.h"
#include "session/idatasink.h"
#include "shared/common.h"
#include "shared/logging.h"
#include "shared/loggernames.h"
#include "shared/syspath.h"

#include <QFile>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <iostream>

namespace {

QString sinkId(const IDataSink* sink)
{
    return QString::fromUtf8(sink->getSinkId());
}

} // namespace

PALDOConsumer::PALDOConsumer(DeviceLockClient* lockClient, ipc::IpcClientTimeoutHandler* timeoutHandler,
                             bool lockMode)
    : m_lockClient(lockClient)
    , m_timeoutHandler(timeoutHandler)
    , m_lockMode(lockMode)
{
}

void PALDOConsumer::begin(IDataSink* sink)
{
    forgetHello();
    NLOG_INFO(nivra::loggers::PALDO, "Parsing for client " << sinkId(sink) << " started.");
}

void PALDOConsumer::end(IDataSink* sink)
{
    // A client that goes away without unlocking frees the device now, not
    // when the lock server's expiry comes.
    m_lockClient->unlock(sinkId(sink));
    forgetHello();
    NLOG_INFO(nivra::loggers::PALDO, "Parsing for client " << sinkId(sink) << " stopped.");
}

void PALDOConsumer::checked(bool ok, const char* text)
{
    if (!ok)
        NLOG_ERROR(nivra::loggers::PALDO, text);
}

QByteArray PALDOConsumer::readPassword()
{
    QFile file(nivra::sysPath(nivra::Common::CONFIG_DIR + QLatin1String(PASSWORD_SETTING)));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray password = file.readAll();
    while (password.endsWith('\n') || password.endsWith('\r'))
        password.chop(1);
    return password;
}

bool PALDOConsumer::helloCarried(const QByteArray& password) const
{
    if (!m_helloSeen)
        return false;
    // Every byte of the field is compared, whatever differs first, so that
    // the answer's timing tells nothing about the password. A password too
    // long for the field can never be carried.
    uint8_t expected[PASSWORD_FIELD_SIZE] = {};
    std::memcpy(expected, password.constData(), std::min(size_t(password.size()), PASSWORD_FIELD_SIZE));
    uint8_t difference = password.size() > int(PASSWORD_FIELD_SIZE) ? 1 : 0;
    for (size_t i = 0; i < PASSWORD_FIELD_SIZE; ++i)
        difference |= uint8_t(expected[i] ^ m_helloPassword[i]);
    return difference == 0;
}

void PALDOConsumer::forgetHello()
{
    m_helloSeen = false;
    std::memset(m_helloPassword, 0, sizeof(m_helloPassword));
}

void PALDOConsumer::message(const ALDO_MSG_HELLO* msg, IDataSink* sink)
{
    m_helloSeen = true;
    std::memcpy(m_helloPassword, msg->password, sizeof(m_helloPassword));
    if (readPassword().isEmpty()) {
        std::cerr << "Message HELLO, ingoring password processing for now" << std::endl;
        NLOG_WARN(nivra::loggers::PALDO,
                  "No password is set in config.d/" << PASSWORD_SETTING << ": client " << sinkId(sink)
                                                    << " may take the device lock without one.");
    }
    // The answer is the same either way: a wrong password shows only when
    // the client asks for the lock.
    auto reply = makeAldoMessage<ALDO_MSG_HELLO_REPLY>(ALDO_MSG_TYPE_HELLO_REPLY);
    reply.versionMajor = ALDO_PROTOCOL_VERSION_MAJOR;
    reply.versionMinor = ALDO_PROTOCOL_VERSION_MINOR;
    checked(sink->transfer(&reply, sizeof(reply)), "Failed to transfer ALDO_MSG_HELLO_REPLY message");
}

LOCK_RESULT PALDOConsumer::setDeviceLock(bool lock, QString& owner)
{
    if (!lock)
        return m_lockClient->unlock(owner);
    const LOCK_RESULT result =
        m_lockClient->lock(m_lockMode ? ipc::LOCK_TYPE_LOCK_SCREEN : ipc::LOCK_TYPE_WITHOUT_SCREEN, owner);
    if (result != LOCK_RESULT_LOCKED_BY_ME)
        m_lockClient->getLockOwner(owner);
    return result;
}

void PALDOConsumer::message(const ALDO_MSG_LOCK* msg, IDataSink* sink)
{
    auto reply = makeAldoMessage<ALDO_MSG_LOCK>(ALDO_MSG_TYPE_LOCK);
    QString owner = sinkId(sink);

    const QByteArray password = readPassword();
    if (!password.isEmpty() && !helloCarried(password)) {
        NLOG_WARN(nivra::loggers::PALDO,
                  "Refused ALDO_MSG_LOCK of client " << owner << ": its HELLO did not carry the password.");
        reply.status = ALDO_STATUS_LOCK_FAILED;
        checked(sink->transfer(&reply, sizeof(reply)), "Failed to transfer error reply ALDO_MSG_LOCK response message");
        return;
    }

    switch (setDeviceLock(msg->lock != 0, owner)) {
    case LOCK_RESULT_LOCKED_BY_ME:
    case LOCK_RESULT_UNLOCKED:
        reply.lock = msg->lock;
        reply.status = ALDO_STATUS_DONE;
        checked(sink->transfer(&reply, sizeof(reply)),
                "Failed to transfer positive reply ALDO_MSG_LOCK response message");
        break;
    case LOCK_RESULT_LOCKED_BY_OTHER: {
        const QByteArray text = owner.toLatin1();
        const uint16_t length = static_cast<uint16_t>(sizeof(ALDO_TBL_ERROR) + size_t(text.size()));
        reply.length = length;
        reply.status = ALDO_STATUS_LOCKED_BY_OTHER;
        ALDO_TBL_ERROR table{};
        table.header = makeTableHeader(ALDO_TBL_TYPE_ERROR, length);
        table.code = ALDO_ERROR_CODE;
        table.textLength = static_cast<uint16_t>(text.size());
        checked(sink->transfer(&reply, sizeof(reply)), "Failed to transfer ALDO_MSG_LOCK response message");
        checked(sink->transfer(&table, sizeof(table)),
                "Failed to transfer ALDO_TBL_ERROR table for ALDO_MSG_LOCK response message");
        checked(sink->transfer(text.constData(), size_t(text.size())),
                "Failed to transfer error message string of ALDO_TBL_ERROR table in reply to ALDO_MSG_LOCK message");
        break;
    }
    case LOCK_RESULT_FAILED:
        reply.status = ALDO_STATUS_LOCK_FAILED;
        checked(sink->transfer(&reply, sizeof(reply)), "Failed to transfer error reply ALDO_MSG_LOCK response message");
        break;
    }
}

void PALDOConsumer::message(const ALDO_MSG_CANCEL* msg, IDataSink* sink)
{
    if (m_transferActive) {
        // The running download sees the refusing sink and ends itself.
        sink->setTransferState(TRANSFER_CANCELED);
        return;
    }
    auto reply = makeAldoMessage<ALDO_MSG_CANCEL>(ALDO_MSG_TYPE_CANCEL);
    reply.value = msg->value;
    reply.status = ALDO_STATUS_DONE;
    checked(sink->transfer(&reply, sizeof(reply)), "Failed to transfer ALDO_MSG_CANCEL response message");
}

bool PALDOConsumer::getSerialNumber(uint32_t& serial)
{
    try {
        const bool sent = m_timeoutHandler->sendRequest(ipc::IPC_MSG_GET_DEVICE_INFO, true);
        // Taken even after a failed send: the request is owed either way.
        KOVA_RES_GET_DEVICE_INFO info{};
        if (!m_timeoutHandler->getSynchronousResponseData(info) || !sent)
            return false;
        serial = info.serialNumber;
        return true;
    } catch (const std::exception& e) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to ask for the device info: " << e.what());
        return false;
    }
}

void PALDOConsumer::message(const ALDO_MSG_WHOAMI*, IDataSink* sink)
{
    auto reply = makeAldoMessage<ALDO_MSG_WHOAMI>(ALDO_MSG_TYPE_WHOAMI, 34);
    uint32_t serial = 0;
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

// The storage and clock messages are not served by this consumer
// yet; a client gets no answer and the log says why.
void PALDOConsumer::message(const ALDO_MSG_CAMPAIGN_DIRECTORY*, IDataSink*)
{
    NLOG_ERROR(nivra::loggers::PALDO, "ALDO_MSG_CAMPAIGN_DIRECTORY is not served.");
}

void PALDOConsumer::message(const ALDO_MSG_VERSIONS* msg, IDataSink* sink)
{
    const VersionTable platform("platform", ALDO_TTYP_VER_PLATFORM);
    const VersionTable dsp("dsp", ALDO_TTYP_VER_DSP);

    ALDO_TBL_VERSION protocol{};
    protocol.header = makeTableHeader(ALDO_TTYP_VER_ALDO, sizeof(ALDO_TBL_VERSION));
    protocol.version = ALDO_PROTOCOL_VERSION;

    ALDO_TTYP_VER_SERIAL_NO serial{};
    serial.header = makeTableHeader(ALDO_TBL_TYPE_SERIAL_NO, sizeof(ALDO_TTYP_VER_SERIAL_NO));
    serial.text[0] = 0x7F;
    uint32_t serialNumber = 0;
    if (getSerialNumber(serialNumber)) {
        serial.serialNumber = serialNumber;
        writeSerialNumberText(serial.text, serialNumber);
    } else {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to fill serial number");
        serial.serialNumber = ALDO_SERIAL_NUMBER_UNKNOWN;
    }

    const uint32_t total = uint32_t(sizeof(protocol)) + uint32_t(sizeof(serial)) + platform.table().header.length +
                           dsp.table().header.length;
    // A download writes these tables inside its own reply and counts them.
    m_extraBytes = total;

    if (msg) {
        const auto reply = makeAldoMessage<ALDO_MSG_VERSIONS>(ALDO_MSG_TYPE_VERSIONS, total);
        if (!sink->transfer(&reply, sizeof(reply))) {
            NLOG_ERROR(nivra::loggers::PALDO, "Failed to transfer reply to received ALDO_MSG_VERSIONS message");
            return;
        }
    }
    if (!sink->transfer(&protocol, sizeof(protocol))) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to transfer ALDO_TTYP_VER_ALDO table.");
        return;
    }
    if (!sink->transfer(&serial, offsetof(ALDO_TTYP_VER_SERIAL_NO, text))) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to transfer ALDO_TTYP_VER_SERIAL_NO table.");
        return;
    }
    if (!sink->transfer(serial.text, sizeof(serial.text))) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to transfer ALDO_TTYP_VER_SERIAL_NO table data.");
        return;
    }
    for (const VersionTable* version : {&platform, &dsp}) {
        const uint16_t type = version->table().header.type;
        if (!sink->transfer(&version->table(), sizeof(ALDO_TBL_VERSION))) {
            NLOG_ERROR(nivra::loggers::PALDO, "Failed to transfer ALDO_TBL_VERSION with type " << type);
            return;
        }
        const QByteArray& text = version->text();
        if (!text.isEmpty() && !sink->transfer(text.constData(), size_t(text.size()))) {
            NLOG_ERROR(nivra::loggers::PALDO, "Failed to tranfer ALDO_TBL_VERSION data for table type "
                                                  << type << ", content: " << QString::fromLatin1(text));
            return;
        }
    }
}

void PALDOConsumer::message(const ALDO_MSG_DOWNLOAD*, IDataSink*)
{
    NLOG_ERROR(nivra::loggers::PALDO, "ALDO_MSG_DOWNLOAD is not served.");
}

void PALDOConsumer::message(const ALDO_MSG_DATE_TIME*, IDataSink*)
{
    NLOG_ERROR(nivra::loggers::PALDO, "ALDO_MSG_DATE_TIME is not served.");
}

void PALDOConsumer::message(const ALDO_MSG_ERASE_ALL*, IDataSink*)
{
    NLOG_ERROR(nivra::loggers::PALDO, "ALDO_MSG_ERASE_ALL is not served.");
}
