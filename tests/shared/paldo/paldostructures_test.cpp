// The records as the PC program reads them: golden bytes at fixed offsets.
#include "paldo/paldostructures.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Test data can be written as spaced byte pairs, as in a dump; the blanks are removed before
// decoding.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray zeros(int count)
{
    return QByteArray(count, '\0');
}

// Writes each code unit low byte first by shifting, so the expected bytes don't depend on the byte
// order of the test machine: 'H' (0x48) gives 48 00. No terminator is added; rows that expect one
// append zeros(2).
QByteArray utf16(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}

// One record and what is known of it. The total size is compared in full, but only the listed
// offsets are compared byte for byte, so a row can leave out bytes that change from run to run.
struct Golden
{
    const char* what;
    QByteArray image;
    int size;
    // Expected bytes at offsets of the image.
    std::vector<std::pair<int, QByteArray>> expected;
};

std::vector<Golden> goldenRecords()
{
    std::vector<Golden> rows;

    // File times count 100 ns ticks from 1601. The start of 2000 is 12591158400 s later, or
    // 0x01BF53EB256D4000 ticks. The high half is stored first, each half little-endian: EB 53 BF
    // 01, then 00 40 6D 25.
    rows.push_back({"2000-01-01 UTC as a file time",
                    paldo::recordBytes(session::toFileTime(kova::KOVA_DATE_TIME{0, 0})),
                    8,
                    {{0, hex("EB 53 BF 01 00 40 6D 25")}}});

    // No length is passed here, and the four bytes at offset 4 are expected to be zero. The
    // identity reply below passes 34 and expects 22 00 00 00 in the same place.
    auto hello = paldo::makeAldoMessage<paldo::ALDO_MSG_HELLO_REPLY>(paldo::ALDO_MSG_TYPE_HELLO_REPLY);
    hello.versionMajor = paldo::ALDO_PROTOCOL_VERSION_MAJOR;
    hello.versionMinor = paldo::ALDO_PROTOCOL_VERSION_MINOR;
    rows.push_back(
        {"HELLO reply", paldo::recordBytes(hello), 32, {{0, hex("0B BA 29 00 00 00 00 00 03 00 77 00") + zeros(20)}}});

    // The 12-byte header is followed by ten characters of two bytes and a two-byte terminator: 12
    // + 20 + 2 = 34, which is the 22 00 at offset 2. The header's time at offsets 4 to 11 is not
    // compared.
    rows.push_back({"unit-name table",
                    paldo::makeStringTable(QStringLiteral("Tarvo 4719")),
                    34,
                    {{0, hex("10 00 22 00")}, {12, utf16(QStringLiteral("Tarvo 4719")) + zeros(2)}}});

    paldo::ALDO_TBL_CAMPAIGN_INFO info{};
    info.header = paldo::ALDO_TBL_HEADER{paldo::ALDO_TBL_TYPE_CAMPAIGN_INFO, sizeof(paldo::ALDO_TBL_CAMPAIGN_INFO),
                                         session::FILE_TIME{0, 0}};
    paldo::writeUtf16Field(info.description, QString());
    paldo::writeUtf16Field(info.name, QStringLiteral("Hall"));
    // The 128-byte field holds 64 code units and the last one stays zero as terminator, so 63 of
    // the 200 characters remain.
    paldo::writeUtf16Field(info.text, QString(200, QLatin1Char('A')));
    info.start = paldo::ALDO_TIME_2000;
    info.end = paldo::ALDO_TIME_2000;
    info.state = paldo::ALDO_CAMPAIGN_STATE_SCREENSHOT;
    // Four different bytes in the size and in the handle make a swapped byte order or exchanged
    // fields visible: 0x01020304 must appear as 04 03 02 01.
    info.size = 0x01020304;
    info.handle = 0xA1B2C3D4;
    rows.push_back({"campaign info: a 200-character text cut to 63 in its 128-byte field, an empty one all zero",
                    paldo::recordBytes(info),
                    488,
                    {{0, hex("43 00 E8 01") + zeros(8)},
                     {12, zeros(256)},
                     {268, utf16(QStringLiteral("Hall")) + zeros(56)},
                     {332, utf16(QString(63, QLatin1Char('A'))) + zeros(2)},
                     {460, hex("EB 53 BF 01 00 40 6D 25 EB 53 BF 01 00 40 6D 25")},
                     {476, hex("0A 00 00 00 04 03 02 01 D4 C3 B2 A1")}}});

    auto whoami = paldo::makeAldoMessage<paldo::ALDO_MSG_WHOAMI>(paldo::ALDO_MSG_TYPE_WHOAMI, 34);
    // The number is padded with zeros to nine digits, and the other 11 bytes of the 20-byte text
    // field must be zero.
    paldo::writeSerialNumberText(whoami.serialNumber, 123456);
    rows.push_back({"serial number 123456 in the identity reply",
                    paldo::recordBytes(whoami),
                    32,
                    {{0, hex("0B BA 15 00 22 00 00 00")}, {8, QByteArray("000123456") + zeros(11)}, {28, zeros(4)}}});

    auto dateTime = paldo::makeAldoMessage<paldo::ALDO_MSG_DATE_TIME>(paldo::ALDO_MSG_TYPE_DATE_TIME);
    dateTime.setClock = 1;
    dateTime.time = paldo::ALDO_TIME_2000;
    // Five hours west of UTC is -300 minutes, 0xFED4 as a signed 16-bit value, hence D4 FE at
    // offset 20. The zone has a fixed offset, so daylight saving plays no part.
    dateTime.utcOffsetMinutes =
        paldo::utcOffsetMinutes(QDateTime(QDate(2026, 1, 15), QTime(7, 0), QTimeZone(-5 * 3600)));
    dateTime.status = paldo::ALDO_STATUS_REFUSED;
    rows.push_back({"date-and-time reply at UTC-5",
                    paldo::recordBytes(dateTime),
                    32,
                    {{8, hex("01 00 00 00 EB 53 BF 01 00 40 6D 25 D4 FE")}, {28, hex("F1 FF FF FF")}}});

    paldo::ALDO_TBL_FIN fin{};
    fin.header = paldo::ALDO_TBL_HEADER{paldo::ALDO_TBL_TYPE_FIN, sizeof(paldo::ALDO_TBL_FIN), paldo::ALDO_TIME_2000};
    // The sum is 87, found as 57 00 00 00 at offset 16.
    fin.total = 64 + 16 + 7;
    // One second after the start of 2000 adds 10000000 ticks to the low half: 0x256D4000 becomes
    // 0x2605D680, stored as 80 D6 05 26.
    fin.end = session::toFileTime(kova::KOVA_DATE_TIME{1, 0});
    rows.push_back({"FIN table",
                    paldo::recordBytes(fin),
                    64,
                    {{0, hex("31 00 40 00 EB 53 BF 01 00 40 6D 25 00 00 00 00 57 00 00 00")},
                     {20, hex("EB 53 BF 01 80 D6 05 26")},
                     {28, zeros(36)}}});

    paldo::ALDO_TTYP_VER_SERIAL_NO serial{};
    // makeTableHeader() stamps the current time, so the row skips offsets 4 to 11. The number then
    // appears twice, as binary 0x0001E240 at offset 12 and as text from offset 16.
    serial.header = paldo::makeTableHeader(paldo::ALDO_TBL_TYPE_SERIAL_NO, sizeof(serial));
    serial.serialNumber = 123456;
    paldo::writeSerialNumberText(serial.text, 123456);
    rows.push_back({"serial-number table",
                    paldo::recordBytes(serial),
                    36,
                    {{0, hex("2D 00 24 00")}, {12, hex("40 E2 01 00") + "000123456" + zeros(11)}}});

    auto download =
        paldo::makeAldoMessage<paldo::ALDO_MSG_DOWNLOAD>(paldo::ALDO_MSG_TYPE_DOWNLOAD, paldo::ALDO_LENGTH_UNKNOWN);
    // The mark is expected at offset 24, after 16 zero bytes, while the unknown length fills
    // offsets 4 to 7 with FF.
    download.campaignHandle = paldo::ALDO_DOWNLOAD_REPLY_MARK;
    rows.push_back({"download reply",
                    paldo::recordBytes(download),
                    32,
                    {{0, hex("0B BA 14 00 FF FF FF FF") + zeros(16) + hex("00 00 09 00 00 00 00 00")}}});
    return rows;
}

TEST(PaldoStructures, GoldenBytes)
{
    for (const Golden& row : goldenRecords()) {
        SCOPED_TRACE(row.what);
        // A wrong size ends the test at once, since the offsets mean nothing in such an image.
        // Differing bytes only mark it failed, so the remaining parts and rows are still compared,
        // as hex text that is easy to read.
        ASSERT_EQ(row.size, row.image.size());
        for (const auto& part : row.expected)
            EXPECT_EQ(part.second.toHex(' ').toStdString(),
                      row.image.mid(part.first, part.second.size()).toHex(' ').toStdString())
                << "at offset " << part.first;
    }
}

TEST(PaldoStructures, FileTimesComeBackAsTheyWent)
{
    const kova::KOVA_DATE_TIME epoch = session::fromFileTime(paldo::ALDO_TIME_2000);
    EXPECT_EQ(0u, epoch.seconds);
    EXPECT_EQ(0u, epoch.microseconds);
    // The 250 ms check that the fraction of a second survives both conversions.
    const QDateTime moment(QDate(2026, 3, 1), QTime(12, 30, 15, 250), Qt::UTC);
    EXPECT_EQ(moment, session::fileTimeToQDateTime(session::qDateTimeToFileTime(moment)));
}

TEST(PaldoStructures, TablesAreStampedWithTheCurrentSecond)
{
    // The clock is read on both sides of the call, so the test also holds when a new second begins
    // in between.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const paldo::ALDO_TBL_HEADER header = paldo::makeTableHeader(paldo::ALDO_TBL_TYPE_CANCEL, 12);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    const uint64_t ticks = (uint64_t(header.time.high) << 32) | header.time.low;
    EXPECT_EQ(0u, ticks % 10000000u) << "whole seconds only";
    // 11644473600 is the number of seconds from 1601 to 1970, which turns the file time into Unix
    // seconds.
    const qint64 unixSeconds = qint64(ticks / 10000000u) - 11644473600ll;
    EXPECT_GE(unixSeconds, before);
    EXPECT_LE(unixSeconds, after);
}

} // namespace
