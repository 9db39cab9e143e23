/*
 * Turns key records from an input device into a bit mask of the keys now down. The constructor
 * opens the device and has a socket notifier call readKeycode when data is ready, which needs a
 * running event loop. Each key record passes the handler's filter, then its value sets or clears
 * the bit that bitOfKey gives for its code.
 */
#include "brisko/factorytest/testkeynotif.h"

#include "brisko/factorytest/qwslinuxinputkeyboardhandler.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

namespace brisko {

namespace {

constexpr int KEY_RECORD_TYPE = 1; // EV_KEY
constexpr int RECORDS_PER_READ = 32;

} // namespace

TestKeyNotif::TestKeyNotif()
    : m_handler(new QWSLinuxInputKeyboardHandler(QString::fromLatin1(INPUT_DEVICE)))
    , m_device(-1)
    , m_keyMask(0)
    , m_notifier(nullptr)
{
    m_device = ::open(nivra::sysPath(INPUT_DEVICE).c_str(), O_RDWR);
    if (m_device < 0) {
        NLOG_INFO(nivra::loggers::BRISKO, "Cannot open keyboard input device ...");
        return;
    }
    m_notifier = new QSocketNotifier(m_device, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TestKeyNotif::readKeycode);
}

TestKeyNotif::~TestKeyNotif()
{
    try {
        // The notifier goes before the descriptor is closed, so that it never watches a closed or
        // reused number.
        delete m_notifier;
        m_notifier = nullptr;
        if (m_device >= 0)
            ::close(m_device);
    } catch (...) {
        NLOG_ERROR(nivra::loggers::EXCEPTION, "Unexpected exception! " << Q_FUNC_INFO);
        std::abort();
    }
}

int TestKeyNotif::bitOfKey(uint16_t code)
{
    // The bits do not follow the order of the codes, and 0x0080 is left out because it belongs to
    // the power button. Codes 63 and 59 held together give 0x0009.
    switch (code) {
    case 63:
        return 0x0001; // F5
    case 64:
        return 0x0002; // F6
    case 65:
        return 0x0004; // F7
    case 59:
        return 0x0008; // F1
    case 60:
        return 0x0010; // F2
    case 61:
        return 0x0020; // F3
    case 62:
        return 0x0040; // F4
    case 67:
        return 0x0100; // F9
    case 88:
        return 0x0200; // F12
    case 108:
        return 0x0400; // cursor down
    case 103:
        return 0x0800; // cursor up
    case 66:
        return 0x1000; // F8
    default:
        return 0;
    }
}

void TestKeyNotif::setKeyPressed(uint16_t code)
{
    // An unknown code has bit 0, which leaves the mask unchanged here and in setKeyReleased.
    m_keyMask |= bitOfKey(code);
}

void TestKeyNotif::setKeyReleased(uint16_t code)
{
    m_keyMask &= ~bitOfKey(code);
}

void TestKeyNotif::readKeycode()
{
    // The platform's own record (16 bytes on the instrument, 24 on a 64-bit
    // PC); only whole records are taken.
    input_event records[RECORDS_PER_READ];
    char* const buffer = reinterpret_cast<char*>(records);
    size_t held = 0;
    do {
        const ssize_t n = ::read(m_device, buffer + held, sizeof(records) - held);
        // Here continue jumps to the loop condition: with nothing held the loop ends and no record
        // is handled, while a partly read record is tried again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            if (n == 0)
                NLOG_INFO(nivra::loggers::BRISKO, "Got EOF from the input device.");
            else
                NLOG_INFO(nivra::loggers::BRISKO, "Could not read from input device: " << std::strerror(errno));
            // A device at its end stays readable: watching it further would
            // only repeat this line.
            m_notifier->setEnabled(false);
            return;
        }
        // With 16-byte records, 40 bytes held leave a remainder of 8, so the loop reads on until
        // the third record is whole.
        held += size_t(n);
    } while (held % sizeof(input_event) != 0);

    for (size_t i = 0; i < held / sizeof(input_event); ++i) {
        if (records[i].type != KEY_RECORD_TYPE)
            continue;
        uint16_t code = records[i].code;
        int32_t value = records[i].value;
        if (m_handler->filterKeyEvent(code, value))
            continue;
        // Linux sends 2 for auto-repeat, which is only logged and leaves the key's bit as it is.
        if (value == 1)
            setKeyPressed(code);
        else if (value == 0)
            setKeyReleased(code);
        else
            NLOG_INFO(nivra::loggers::BRISKO, "Undefined Value : " << value);
    }
}

} // namespace brisko
