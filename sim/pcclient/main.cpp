// pcclient: talks the PC data-transfer protocol to the instrument.
//
//   pcclient --tcp 127.0.0.1:18571 [--password PW] [--out FILE] COMMAND...
//   pcclient --tty /dev/pts/5 ...
//
// Commands, run in order: hello, lock, unlock, whoami, versions, dir,
// download:HANDLE, erase:HANDLE (0 erases everything), time,
// settime:YYYY-MM-DDTHH:MM:SS (UTC), cancel:VALUE. Every record received is
// printed as one line; a download's tables after the reply go to --out.
// Exit status 0 when every reply came, 1 otherwise.

#include "engine/paldoframing.h"
#include "paldo/paldostructures.h"

#include <QDateTime>
#include <QString>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs a list of commands over one connection, strictly one at a time: main fills a fixed-size
// request record, send writes it, and receiveReply reads and prints the answer before the next
// command is looked at. TCP and terminal both end up as one descriptor in g_fd, so everything that
// reads or writes works the same on either. A reply is a record followed by tables, whose end is
// known from the record's length or, for a download, from a closing table or record. Structs
// travel as they lie in memory, so both ends must agree on layout and byte order.
int g_fd = -1;
// While null, a download's tables are printed but not stored.
FILE* g_out = nullptr;

// Calls `step` on what is left until all `size` bytes are through; false
// when the connection ended first.
template <class Step> bool transferAll(size_t size, Step step)
{
    // One call may move fewer bytes than asked: with size 64 and a first step of 40, the next is
    // asked for the 24 left at offset 40. A size of 0 succeeds without a call.
    for (size_t done = 0; done < size;) {
        const ssize_t n = step(done, size - done);
        // An interrupted call moved nothing, so the same step is made again; errno means something
        // only when n is negative.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero from read is the end of the stream. The caller can't tell it from an error, nor
        // learn how much had come through.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool readAll(void* data, size_t size)
{
    return transferAll(
        size, [data](size_t done, size_t left) { return ::read(g_fd, static_cast<char*>(data) + done, left); });
}

bool writeAll(const void* data, size_t size)
{
    return transferAll(
        size, [data](size_t done, size_t left) { return ::write(g_fd, static_cast<const char*>(data) + done, left); });
}

QString utf16(const uint16_t* field, size_t units)
{
    // The field has a fixed width and needs no terminator when full: the scan ends at the first
    // zero or after `units`, whichever comes first.
    size_t length = 0;
    while (length < units && field[length])
        ++length;
    return QString::fromUtf16(field, int(length));
}

std::string fileTimeText(const session::FILE_TIME& time)
{
    return session::fileTimeToQDateTime(time).toString(Qt::ISODate).toStdString();
}

void printTable(const std::vector<uint8_t>& table)
{
    paldo::ALDO_TBL_HEADER header;
    std::memcpy(&header, table.data(), sizeof(header));
    std::printf("table type=%u length=%u", header.type, header.length);
    // A table whose size doesn't match its struct exactly is not decoded; its line ends after type
    // and length.
    if (header.type == paldo::ALDO_TBL_TYPE_CAMPAIGN_INFO && table.size() == sizeof(paldo::ALDO_TBL_CAMPAIGN_INFO)) {
        paldo::ALDO_TBL_CAMPAIGN_INFO info;
        std::memcpy(&info, table.data(), sizeof(info));
        // The temporary strings behind these pointers live until the whole printf statement ends;
        // taking constData() into a variable beforehand would leave it dangling.
        std::printf(" handle=%u state=%u study=%u size=%u name=\"%s\" text=\"%s\" description=\"%s\" start=%s",
                    info.handle, info.state, info.studyType, info.size,
                    utf16(info.name, 32).toUtf8().constData(), utf16(info.text, 64).toUtf8().constData(),
                    utf16(info.description, 128).toUtf8().constData(), fileTimeText(info.start).c_str());
    } else if (header.type == paldo::ALDO_TBL_TYPE_FIN && table.size() == sizeof(paldo::ALDO_TBL_FIN)) {
        paldo::ALDO_TBL_FIN fin;
        std::memcpy(&fin, table.data(), sizeof(fin));
        std::printf(" total=%u start=%s end=%s", fin.total, fileTimeText(fin.header.time).c_str(),
                    fileTimeText(fin.end).c_str());
    } else if (header.type == paldo::ALDO_TBL_TYPE_SERIAL_NO &&
               table.size() == sizeof(paldo::ALDO_TTYP_VER_SERIAL_NO)) {
        paldo::ALDO_TTYP_VER_SERIAL_NO serial;
        std::memcpy(&serial, table.data(), sizeof(serial));
        std::printf(" serial=%u", serial.serialNumber);
    } else if ((header.type == paldo::ALDO_TTYP_VER_ALDO || header.type == paldo::ALDO_TTYP_VER_PLATFORM ||
                header.type == paldo::ALDO_TTYP_VER_DSP) &&
               table.size() >= sizeof(paldo::ALDO_TBL_VERSION)) {
        // The struct is only the fixed front part. Bytes beyond it are the suffix, empty when the
        // table ends with the struct.
        paldo::ALDO_TBL_VERSION version;
        std::memcpy(&version, table.data(), sizeof(version));
        // Major number in the upper 16 bits, minor in the lower: 0x00020005 prints as 2.5.
        std::printf(" version=%u.%u suffix=\"%s\"", version.version >> 16, version.version & 0xFFFF,
                    std::string(table.begin() + sizeof(version), table.end()).c_str());
    } else if (header.type == paldo::ALDO_TBL_TYPE_ERROR && table.size() >= sizeof(paldo::ALDO_TBL_ERROR)) {
        std::printf(" text=\"%s\"", std::string(table.begin() + sizeof(paldo::ALDO_TBL_ERROR), table.end()).c_str());
    } else if (header.type == paldo::ALDO_TBL_TYPE_STRING) {
        // Bytes after the header, halved to UTF-16 units; an odd last byte is dropped, so 11 bytes
        // give 5 units.
        std::vector<uint16_t> units((table.size() - sizeof(paldo::ALDO_TBL_HEADER)) / 2);
        std::memcpy(units.data(), table.data() + sizeof(paldo::ALDO_TBL_HEADER), units.size() * 2);
        std::printf(" text=\"%s\"", utf16(units.data(), units.size()).toUtf8().constData());
    }
    std::printf("\n");
}

// The caller has already taken the first word off the stream to see what follows. It is put back
// in front here, so that the table holds its bytes just as they were received.
bool readTable(uint16_t firstWord, std::vector<uint8_t>& table)
{
    uint16_t length = 0;
    // The length counts the whole table, with the four bytes already read: 20 means 16 more to
    // come. Less than 4 would wrap the subtraction below.
    if (!readAll(&length, sizeof(length)) || length < 4)
        return false;
    table.resize(length);
    std::memcpy(table.data(), &firstWord, 2);
    std::memcpy(table.data() + 2, &length, 2);
    return readAll(table.data() + 4, length - 4);
}

void printMessage(const paldo::ALDO_MSG_HEADER& msg)
{
    std::printf("reply type=%u length=%u status=%d", msg.type, msg.length, msg.status);
    if (msg.type == paldo::ALDO_MSG_TYPE_HELLO_REPLY) {
        paldo::ALDO_MSG_HELLO_REPLY hello;
        // Each reply struct is another view of the same record, so it must not be larger than
        // ALDO_MSG_HEADER.
        std::memcpy(&hello, &msg, sizeof(hello));
        std::printf(" version=%u.%u", hello.versionMajor, hello.versionMinor);
    } else if (msg.type == paldo::ALDO_MSG_TYPE_WHOAMI) {
        paldo::ALDO_MSG_WHOAMI who;
        std::memcpy(&who, &msg, sizeof(who));
        std::printf(" serial=\"%.20s\"", who.serialNumber);
    } else if (msg.type == paldo::ALDO_MSG_TYPE_CAMPAIGN_DIRECTORY) {
        paldo::ALDO_MSG_CAMPAIGN_DIRECTORY dir;
        std::memcpy(&dir, &msg, sizeof(dir));
        std::printf(" totalKiB=%u usedKiB=%u", dir.totalKiB, dir.usedKiB);
    } else if (msg.type == paldo::ALDO_MSG_TYPE_DATE_TIME) {
        paldo::ALDO_MSG_DATE_TIME time;
        std::memcpy(&time, &msg, sizeof(time));
        if (time.status == 0)
            std::printf(" time=%s offset=%d", fileTimeText(time.time).c_str(), time.utcOffsetMinutes);
    } else if (msg.type == paldo::ALDO_MSG_TYPE_LOCK) {
        paldo::ALDO_MSG_LOCK lock;
        std::memcpy(&lock, &msg, sizeof(lock));
        std::printf(" lock=%u", lock.lock);
    }
    std::printf("\n");
}

// One reply with what belongs to it; false when the connection ended.
bool receiveReply()
{
    paldo::ALDO_MSG_HEADER msg;
    if (!readAll(&msg, sizeof(msg)))
        return false;
    printMessage(msg);
    if (msg.length != paldo::ALDO_LENGTH_UNKNOWN) {
        // Counts down the bytes of tables still to come: a length of 60 with tables of 24 and 36
        // goes 60, 36, 0. A length of 0 means that no table follows.
        for (uint32_t left = msg.length; left > 0;) {
            uint16_t type = 0;
            if (!readAll(&type, sizeof(type)))
                return false;
            std::vector<uint8_t> table;
            if (type == paldo::ALDO_TBL_TYPE_ERROR) {
                // The holder's name follows the table as its own bytes.
                table.resize(left);
                // This table takes all that is left of the reply, so it is the last one: with 40
                // left, 2 bytes are the type and 38 are read.
                std::memcpy(table.data(), &type, 2);
                if (!readAll(table.data() + 2, left - 2))
                    return false;
            } else if (!readTable(type, table)) {
                return false;
            }
            printTable(table);
            // The min keeps the unsigned count from wrapping when a table is longer than what the
            // record announced.
            left -= std::min<uint32_t>(left, uint32_t(table.size()));
        }
        std::fflush(stdout);
        return true;
    }
    // A download: tables until the closing one, or a cancel record.
    for (;;) {
        // The first word alone tells a record from a table, which relies on no table type having
        // the value of ALDO_MSG_MAGIC.
        uint16_t first = 0;
        if (!readAll(&first, sizeof(first)))
            return false;
        if (first == paldo::ALDO_MSG_MAGIC) {
            paldo::ALDO_MSG_HEADER end;
            end.magic = first;
            // The magic is already off the stream, so reading goes on behind it, at offset 2.
            if (!readAll(reinterpret_cast<char*>(&end) + 2, sizeof(end) - 2))
                return false;
            printMessage(end);
            std::fflush(stdout);
            return true;
        }
        std::vector<uint8_t> table;
        if (!readTable(first, table))
            return false;
        // Stored unchanged, the closing table included; a record that ends the download instead is
        // only printed.
        if (g_out)
            std::fwrite(table.data(), 1, table.size(), g_out);
        printTable(table);
        if (first == paldo::ALDO_TBL_TYPE_FIN) {
            std::fflush(stdout);
            return true;
        }
    }
}

bool send(const paldo::ALDO_MSG_HEADER& msg)
{
    return writeAll(&msg, sizeof(msg));
}

paldo::ALDO_MSG_HEADER request(uint16_t type)
{
    // Zeroed, so that fields a command doesn't fill go out as 0.
    paldo::ALDO_MSG_HEADER msg{};
    msg.magic = paldo::ALDO_MSG_MAGIC;
    msg.type = type;
    return msg;
}

int connectTcp(const std::string& where)
{
    const size_t colon = where.rfind(':');
    if (colon == std::string::npos)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(std::atoi(where.c_str() + colon + 1)));
    // Takes a dotted IPv4 address only; a host name is not looked up and fails here.
    if (::inet_pton(AF_INET, where.substr(0, colon).c_str(), &address.sin_addr) != 1)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int openTty(const std::string& path)
{
    // O_NOCTTY keeps the line from becoming this process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios settings;
    // Raw mode, since echo, line editing or CR/LF translation would alter binary records. A path
    // that is no terminal fails tcgetattr and is used as it is.
    if (::tcgetattr(fd, &settings) == 0) {
        ::cfmakeraw(&settings);
        cfsetispeed(&settings, B115200);
        cfsetospeed(&settings, B115200);
        ::tcsetattr(fd, TCSANOW, &settings);
    }
    return fd;
}

int usage()
{
    std::fprintf(stderr, "usage: pcclient (--tcp HOST:PORT | --tty PATH) [--password PW] [--out FILE] COMMAND...\n"
                         "commands: hello lock unlock whoami versions dir download:HANDLE erase:HANDLE time\n"
                         "          settime:YYYY-MM-DDTHH:MM:SS cancel:VALUE\n");
    // main returns this as the exit status, which tells wrong usage from a failed connection (1).
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string password;
    std::vector<std::string> commands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--tcp" || arg == "--tty") && i + 1 < argc) {
            // Connects while arguments are still being read. The ++i also leaves argv[i] at the
            // address, which the message below prints.
            g_fd = arg == "--tcp" ? connectTcp(argv[++i]) : openTty(argv[++i]);
            if (g_fd < 0) {
                std::fprintf(stderr, "pcclient: cannot reach %s: %s\n", argv[i], std::strerror(errno));
                return 1;
            }
        } else if (arg == "--password" && i + 1 < argc) {
            password = argv[++i];
        } else if (arg == "--out" && i + 1 < argc) {
            g_out = std::fopen(argv[++i], "wb");
        } else if (!arg.empty() && arg[0] != '-') {
            // Only collected here, so options may also stand after commands.
            commands.push_back(arg);
        } else {
            return usage();
        }
    }
    if (g_fd < 0 || commands.empty())
        return usage();

    using namespace brisko::paldo_framing;
    for (const std::string& command : commands) {
        // Split at the first colon only, so a time keeps its own: settime:2024-01-02T03:04:05
        // gives the value 2024-01-02T03:04:05.
        const size_t colon = command.find(':');
        const std::string name = command.substr(0, colon);
        const std::string value = colon == std::string::npos ? std::string() : command.substr(colon + 1);
        paldo::ALDO_MSG_HEADER msg{};
        if (name == "hello") {
            msg = request(REQUEST_HELLO);
            // The password goes out with hello alone. A shorter one is followed by the record's
            // zeros, a longer one is cut at PASSWORD_SIZE.
            std::memcpy(msg.fields, password.data(), std::min(password.size(), PASSWORD_SIZE));
        } else if (name == "lock" || name == "unlock") {
            msg = request(REQUEST_LOCK);
            msg.fields[0] = name == "lock" ? 1 : 0;
        } else if (name == "whoami") {
            msg = request(REQUEST_WHOAMI);
        } else if (name == "versions") {
            msg = request(REQUEST_VERSIONS);
        } else if (name == "dir") {
            msg = request(REQUEST_CAMPAIGN_DIRECTORY);
        } else if (name == "download" || name == "erase") {
            msg = request(name == "download" ? REQUEST_DOWNLOAD : REQUEST_ERASE_ALL);
            // Base 0 takes the base from the prefix: 16, 0x10 and 020 are the same handle. A
            // missing value gives 0.
            const uint32_t handle = uint32_t(std::strtoul(value.c_str(), nullptr, 0));
            // The handle's place differs by request: byte 24 of the record for a download, byte 8
            // for an erase.
            std::memcpy(reinterpret_cast<char*>(&msg) + (name == "download" ? 24 : 8), &handle, 4);
        } else if (name == "time" || name == "settime") {
            msg = request(REQUEST_DATE_TIME);
            if (name == "settime") {
                // Both commands send the same request; this flag at byte 8, with the time at byte
                // 12, makes it a setting. A plain time leaves both zero.
                const uint32_t set = 1;
                std::memcpy(reinterpret_cast<char*>(&msg) + 8, &set, 4);
                const session::FILE_TIME time = session::qDateTimeToFileTime(
                    QDateTime::fromString(QString::fromStdString(value), Qt::ISODate).toUTC());
                std::memcpy(reinterpret_cast<char*>(&msg) + 12, &time, sizeof(time));
            }
        } else if (name == "cancel") {
            msg = request(REQUEST_CANCEL);
            const uint32_t echo = uint32_t(std::strtoul(value.c_str(), nullptr, 0));
            std::memcpy(reinterpret_cast<char*>(&msg) + 8, &echo, 4);
        } else {
            // A name is checked only when its turn comes, so the commands before an unknown one
            // have already been carried out.
            return usage();
        }
        // Success means that a reply came, whatever status it carries: a refused command doesn't
        // stop the ones after it.
        if (!send(msg) || !receiveReply()) {
            std::fprintf(stderr, "pcclient: the connection ended during %s\n", command.c_str());
            return 1;
        }
    }
    // Open across all commands, so several downloads in one call follow each other in the same
    // file.
    if (g_out)
        std::fclose(g_out);
    ::close(g_fd);
    return 0;
}
