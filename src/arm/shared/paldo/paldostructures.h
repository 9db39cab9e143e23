#pragma once

// The records of the PC data transfer. Every message in either direction is
// one 32-byte message record, optionally followed by tables that each start
// with a 12-byte table header. All of them travel as their raw image, so the
// layouts below are binding byte for byte: integers little-endian (the
// host order of every target), unwritten bytes zero. Build a record from a
// value-initialised struct (`ALDO_TBL_FIN fin{};`) before setting fields.
//
// Time stamps are file times (FILE_TIME of the session storage, high word
// first); the conversions are that storage's toFileTime,
// qDateTimeToFileTime and fileTimeToQDateTime.

#include "session/sessionstructures.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

class QDateTime;
class QString;

namespace paldo {

// ---------------------------------------------------------------------------
// Message records

constexpr uint16_t ALDO_MSG_MAGIC = 0xBA0B;
// Length of a download reply whose size is not known in advance.
constexpr uint32_t ALDO_LENGTH_UNKNOWN = 0xFFFFFFFFu;

enum ALDO_MSG_TYPE : uint16_t {
    ALDO_MSG_TYPE_LOCK = 2,
    ALDO_MSG_TYPE_CANCEL = 4,
    ALDO_MSG_TYPE_DATE_TIME = 13,
    ALDO_MSG_TYPE_VERSIONS = 19,
    ALDO_MSG_TYPE_DOWNLOAD = 20,
    ALDO_MSG_TYPE_WHOAMI = 21,
    ALDO_MSG_TYPE_ERASE_ALL = 22,
    ALDO_MSG_TYPE_HELLO_REPLY = 41,
    ALDO_MSG_TYPE_CAMPAIGN_DIRECTORY = 43,
};

// Signed status at offset 28 of every reply.
enum ALDO_STATUS : int32_t {
    ALDO_STATUS_DONE = 0,
    ALDO_STATUS_LOCKED_BY_OTHER = 2,
    ALDO_STATUS_DOWNLOAD_CANCELED = 3,
    ALDO_STATUS_NO_SUCH_HANDLE = 4,
    ALDO_STATUS_NOT_LOCKED = -5,
    ALDO_STATUS_ERASE_FAILED = -12,
    ALDO_STATUS_REFUSED = -15,
    ALDO_STATUS_LOCK_FAILED = -23,
};

// The protocol version a HELLO is answered with: 3.119.
constexpr uint16_t ALDO_PROTOCOL_VERSION_MAJOR = 3;
constexpr uint16_t ALDO_PROTOCOL_VERSION_MINOR = 119;
constexpr uint32_t ALDO_PROTOCOL_VERSION = (uint32_t(ALDO_PROTOCOL_VERSION_MAJOR) << 16) | ALDO_PROTOCOL_VERSION_MINOR;

// The generic message record; the typed records below are views of it.
struct ALDO_MSG_HEADER
{
    uint16_t magic;   // ALDO_MSG_MAGIC
    uint16_t type;    // ALDO_MSG_TYPE in replies
    uint32_t length;  // bytes of the tables that follow and belong to it
    uint8_t fields[20];
    int32_t status;   // ALDO_STATUS in replies
};
static_assert(sizeof(ALDO_MSG_HEADER) == 32, "ALDO_MSG_HEADER is 32 bytes");
static_assert(offsetof(ALDO_MSG_HEADER, length) == 4, "ALDO_MSG_HEADER layout");
static_assert(offsetof(ALDO_MSG_HEADER, status) == 28, "ALDO_MSG_HEADER layout");

// The password is the text of config.d/paldo_password as bytes, zero-padded
// to the field; a longer one cannot be carried. Without that setting it is
// not examined.
struct ALDO_MSG_HELLO
{
    uint16_t magic;
    uint16_t type;
    uint32_t length;
    uint8_t password[20];
    int32_t status;
};

struct ALDO_MSG_HELLO_REPLY
{
    uint16_t magic;
    uint16_t type;
    uint32_t length;
    uint16_t versionMajor; // ALDO_PROTOCOL_VERSION_MAJOR
    uint16_t versionMinor; // ALDO_PROTOCOL_VERSION_MINOR
    uint8_t reserved[16];
    int32_t status;
};

// Request and reply: the reply echoes `lock` when it succeeded.
struct ALDO_MSG_LOCK
{
    uint16_t magic;
    uint16_t type;
    uint32_t length;
    uint16_t lock; // non-zero: lock for this client, zero: unlock
    uint8_t reserved[18];
    int32_t status;
};

struct ALDO_MSG_CANCEL
{
    uint16_t magic;
    uint16_t type;
    uint32_t length;
    uint32_t value; // echoed by the reply
    uint8_t reserved[16];
    int32_t status;
};

// The identity reply carries the serial number text; the request has no fields.
struct ALDO_MSG_WHOAMI
{
    uint16_t magic;
    uint16_t type;
    uint32_t length;
    char serialNumber[20]; // writeSerialNumberText, or all zero when unknown
    int32_t status;
};

struct ALDO_MSG_VERSIONS
{
    uint16_t magic;
    uint16_t type;
    uint32_t length;
    uint8_t reserved[20];
    int32_t status;
};

struct ALDO_MSG_CAMPAIGN_DIRECTORY
{
    uint16_t magic;
    uint16_t type;
    uint32_t length;
    uint32_t totalKiB; // reply: the file system that holds the sessions
    uint32_t usedKiB;
    uint8_t reserved[12];
    int32_t status;
};

// The request names a campaign in `campaignHandle`; the reply carries
// ALDO_DOWNLOAD_REPLY_MARK there instead (the u16 9 at offset 26).
constexpr uint32_t ALDO_DOWNLOAD_REPLY_MARK = 9u << 16;
struct ALDO_MSG_DOWNLOAD
{
    uint16_t magic;
    uint16_t type;
    uint32_t length;
    uint8_t reserved[16];
    uint32_t campaignHandle;
    int32_t status;
};

struct ALDO_MSG_DATE_TIME
{
    uint16_t magic;
    uint16_t type;
    uint32_t length;
    uint32_t setClock;         // non-zero: set the clock to `time` first; echoed
    session::FILE_TIME time; // request: the time to set; reply: now (UTC)
    int16_t utcOffsetMinutes;  // reply: local time minus UTC, east positive
    uint8_t reserved[6];
    int32_t status;
};

// Handle 0 erases every session and screenshot.
struct ALDO_MSG_ERASE_ALL
{
    uint16_t magic;
    uint16_t type;
    uint32_t length;
    uint32_t campaignHandle;
    uint8_t reserved[16];
    int32_t status;
};

static_assert(sizeof(ALDO_MSG_HELLO) == 32 && sizeof(ALDO_MSG_HELLO_REPLY) == 32 && sizeof(ALDO_MSG_LOCK) == 32 &&
                  sizeof(ALDO_MSG_CANCEL) == 32 && sizeof(ALDO_MSG_WHOAMI) == 32 &&
                  sizeof(ALDO_MSG_VERSIONS) == 32 && sizeof(ALDO_MSG_CAMPAIGN_DIRECTORY) == 32 &&
                  sizeof(ALDO_MSG_DOWNLOAD) == 32 && sizeof(ALDO_MSG_DATE_TIME) == 32 &&
                  sizeof(ALDO_MSG_ERASE_ALL) == 32,
              "every message record is 32 bytes");
static_assert(offsetof(ALDO_MSG_HELLO_REPLY, versionMinor) == 10, "ALDO_MSG_HELLO_REPLY layout");
static_assert(offsetof(ALDO_MSG_CAMPAIGN_DIRECTORY, usedKiB) == 12, "ALDO_MSG_CAMPAIGN_DIRECTORY layout");
static_assert(offsetof(ALDO_MSG_DOWNLOAD, campaignHandle) == 24, "ALDO_MSG_DOWNLOAD layout");
static_assert(offsetof(ALDO_MSG_DATE_TIME, time) == 12, "ALDO_MSG_DATE_TIME layout");
static_assert(offsetof(ALDO_MSG_DATE_TIME, utcOffsetMinutes) == 20, "ALDO_MSG_DATE_TIME layout");
static_assert(offsetof(ALDO_MSG_DATE_TIME, status) == 28, "ALDO_MSG_DATE_TIME layout");

// A value-initialised message record with magic, type and length set.
template <class Message>
Message makeAldoMessage(ALDO_MSG_TYPE type, uint32_t length = 0)
{
    static_assert(sizeof(Message) == sizeof(ALDO_MSG_HEADER), "a message record");
    Message message{};
    message.magic = ALDO_MSG_MAGIC;
    message.type = type;
    message.length = length;
    return message;
}

// ---------------------------------------------------------------------------
// Tables

enum ALDO_TBL_TYPE : uint16_t {
    ALDO_TBL_TYPE_ERROR = 9,
    ALDO_TBL_TYPE_STRING = 16,
    ALDO_TBL_TYPE_CANCEL = 17,
    ALDO_TTYP_VER_PLATFORM = 37,
    ALDO_TTYP_VER_DSP = 38,
    ALDO_TTYP_VER_ALDO = 42,
    ALDO_TBL_TYPE_SERIAL_NO = 45,
    ALDO_TBL_TYPE_FIN = 49,
    ALDO_TBL_TYPE_CAMPAIGN_INFO = 67,
    ALDO_TBL_TYPE_SCREENSHOT_DATA = 68,
};

struct ALDO_TBL_HEADER
{
    uint16_t type;   // ALDO_TBL_TYPE
    uint16_t length; // bytes of the table, this header included
    session::FILE_TIME time; // when the table was written, unless its type says otherwise
};
static_assert(sizeof(ALDO_TBL_HEADER) == 12, "ALDO_TBL_HEADER is 12 bytes");

// Followed by `textLength` ASCII bytes without a terminator.
constexpr uint32_t ALDO_ERROR_CODE = 0xFFFFFFFFu;
struct ALDO_TBL_ERROR
{
    ALDO_TBL_HEADER header; // length 20 + textLength
    uint32_t code;          // ALDO_ERROR_CODE
    uint16_t reserved;
    uint16_t textLength;
};
static_assert(sizeof(ALDO_TBL_ERROR) == 20, "ALDO_TBL_ERROR is 20 bytes");

// Followed by the text in UTF-16LE with its terminating zero: see
// makeStringTable.
struct ALDO_TBL_STRING
{
    ALDO_TBL_HEADER header;
};
static_assert(sizeof(ALDO_TBL_STRING) == 12, "ALDO_TBL_STRING is 12 bytes");

// Its time stays zero.
struct ALDO_TBL_CANCEL
{
    ALDO_TBL_HEADER header;
};
static_assert(sizeof(ALDO_TBL_CANCEL) == 12, "ALDO_TBL_CANCEL is 12 bytes");

// Followed by the ASCII version suffix (header.length - 16 bytes, no
// terminator).
struct ALDO_TBL_VERSION
{
    ALDO_TBL_HEADER header;
    uint32_t version; // (first number << 16) | second number
};
static_assert(sizeof(ALDO_TBL_VERSION) == 16, "ALDO_TBL_VERSION is 16 bytes");

constexpr uint32_t ALDO_SERIAL_NUMBER_UNKNOWN = 0xFFFFFFFFu;
struct ALDO_TTYP_VER_SERIAL_NO
{
    ALDO_TBL_HEADER header;
    uint32_t serialNumber; // ALDO_SERIAL_NUMBER_UNKNOWN when it could not be read
    char text[20];         // writeSerialNumberText, or 0x7F and zeros when unknown
};
static_assert(sizeof(ALDO_TTYP_VER_SERIAL_NO) == 36, "ALDO_TTYP_VER_SERIAL_NO is 36 bytes");

// The last table of a completed download. Its header time is the start of
// the downloaded data, not the writing time.
struct ALDO_TBL_FIN
{
    ALDO_TBL_HEADER header;
    uint32_t reserved;
    uint32_t total; // bytes written after the download reply, this table included
    session::FILE_TIME end; // end of the downloaded data
    uint8_t reserved2[36];
};
static_assert(sizeof(ALDO_TBL_FIN) == 64, "ALDO_TBL_FIN is 64 bytes");
static_assert(offsetof(ALDO_TBL_FIN, total) == 16, "ALDO_TBL_FIN layout");
static_assert(offsetof(ALDO_TBL_FIN, end) == 20, "ALDO_TBL_FIN layout");

// Campaign state of a screenshot in ALDO_TBL_CAMPAIGN_INFO::state.
constexpr uint16_t ALDO_CAMPAIGN_STATE_SCREENSHOT = 10;
// One stored session or screenshot of the directory. Its header time stays
// zero; text fields via writeUtf16Field.
struct ALDO_TBL_CAMPAIGN_INFO
{
    ALDO_TBL_HEADER header;
    uint16_t description[128];
    uint16_t name[32];
    uint16_t text[64]; // the session's meta text, or the screenshot's file name
    session::FILE_TIME start;
    session::FILE_TIME end;
    uint16_t state;     // 0 idle, 1 pending, 2 active, 3 done; ALDO_CAMPAIGN_STATE_SCREENSHOT
    uint16_t studyType; // 1 energy study, 2 load study; 0 for a screenshot
    uint32_t size;      // KiB of a session, bytes of a screenshot
    uint32_t handle;    // inode number of the session directory or the file
};
static_assert(sizeof(ALDO_TBL_CAMPAIGN_INFO) == 488, "ALDO_TBL_CAMPAIGN_INFO is 488 bytes");
static_assert(offsetof(ALDO_TBL_CAMPAIGN_INFO, name) == 268, "ALDO_TBL_CAMPAIGN_INFO layout");
static_assert(offsetof(ALDO_TBL_CAMPAIGN_INFO, text) == 332, "ALDO_TBL_CAMPAIGN_INFO layout");
static_assert(offsetof(ALDO_TBL_CAMPAIGN_INFO, start) == 460, "ALDO_TBL_CAMPAIGN_INFO layout");
static_assert(offsetof(ALDO_TBL_CAMPAIGN_INFO, state) == 476, "ALDO_TBL_CAMPAIGN_INFO layout");
static_assert(offsetof(ALDO_TBL_CAMPAIGN_INFO, handle) == 484, "ALDO_TBL_CAMPAIGN_INFO layout");

// Followed by the next chunk of the file; a table never exceeds 65535 bytes.
constexpr int ALDO_SCREENSHOT_CHUNK = 65519;
struct ALDO_TBL_SCREENSHOT_DATA
{
    ALDO_TBL_HEADER header; // length 16 + chunk
    uint8_t last;           // 1 on the table with the file's last byte
    uint8_t reserved[3];
};
static_assert(sizeof(ALDO_TBL_SCREENSHOT_DATA) == 16, "ALDO_TBL_SCREENSHOT_DATA is 16 bytes");

// ---------------------------------------------------------------------------
// Fields

// The file time of 2000-01-01 00:00:00 UTC (0x01BF53EB256D4000).
constexpr session::FILE_TIME ALDO_TIME_2000 = session::FILE_TIME{0x01BF53EBu, 0x256D4000u};

// Now, in whole seconds.
session::FILE_TIME currentFileTime();

// A table header of `type` and `length` stamped with the current time.
ALDO_TBL_HEADER makeTableHeader(ALDO_TBL_TYPE type, uint16_t length);

// Writes `text` as UTF-16LE into a field of `fieldBytes` bytes: cut to
// fieldBytes/2 - 1 characters, the rest zero, so that it always ends with a
// zero code unit.
void writeUtf16Field(uint16_t* field, size_t fieldBytes, const QString& text);
template <size_t N>
void writeUtf16Field(uint16_t (&field)[N], const QString& text)
{
    writeUtf16Field(field, sizeof(field), text);
}

// The serial number as nine decimal digits with leading zeros, then zero
// bytes.
void writeSerialNumberText(char (&text)[20], uint32_t serialNumber);

// The offset of `local` from UTC in whole minutes, east positive.
int16_t utcOffsetMinutes(const QDateTime& local);

// An ALDO_TBL_STRING with `text` and its terminator, stamped now.
QByteArray makeStringTable(const QString& text);

// The raw image of a record, for a sink or a test.
template <class Record>
QByteArray recordBytes(const Record& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), int(sizeof(Record)));
}

} // namespace paldo
