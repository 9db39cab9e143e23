/*
 * Puts firmware zips on a stick directory in two ways. Members with given content are written to a
 * temporary folder and packed by the zip program, which can also encrypt them. Members of zeros
 * become deflate codes and a computed CRC, which zipArchive() lays out directly, so the zeros are
 * never expanded and the listed size may differ from the true one. The ASSERT_ checks leave only
 * the function they stand in, so after a failure the caller still runs on.
 */
#include "support/firmwarepackage.h"

#include "nivra/guardedprocess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace nivra_test {

// With `hold`, the wait stands before the case, so it delays every call of the script whatever its
// option. For -c the two files are compared as decimal numbers: 1.9 against 2.0 exits with 255,
// 2.0 against 2.0 with 0. Being decimals, 2.10 counts as lower than 2.9.
std::vector<PackageMember> firmwarePackageMembers(const QByteArray& version, bool hold)
{
    return {
        {QStringLiteral("README"), version + '\n', false},
        {QStringLiteral("checkversion.sh"),
         QByteArray("#!/bin/sh\n") + (hold ? "while [ ! -e \"$NIVRA_ROOT/go\" ]; do sleep 0.1; done\n" : "") +
             "case \"$1\" in\n"
             "-v) [ -f \"$2\" ] ;;\n"
             "-d) cat \"$2\" ;;\n"
             "-c) awk -v a=\"$(cat \"$2\")\" -v b=\"$(cat \"$3\")\" 'BEGIN { exit !(a + 0 < b + 0) }' "
             "&& exit 255; exit 0 ;;\n"
             "esac\n",
         true},
        {QStringLiteral("prepare.sh"), "#!/bin/sh\necho \"$1\" >> \"$NIVRA_ROOT/var/log/prepare.calls\"\n", true},
    };
}

namespace {

// Both ways of making a package write here; neither creates the folder through this function, so
// each calls mkpath first.
QString packagePath(const QString& stickDir, const QByteArray& version)
{
    return stickDir + QStringLiteral("/Tarvo4719/4719_firmware_") + QString::fromLatin1(version) +
           QStringLiteral(".zip");
}

// CRC-32 of the zip format.
uint32_t crc32(const QByteArray& data)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= uint8_t(byte);
        // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial
        // is applied only when a 1 is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The CRC register's step over zero bits is linear: a 32x32 matrix over
// GF(2), raised to the number of bytes by squaring.
uint32_t timesMatrix(const uint32_t* matrix, uint32_t vector)
{
    // Entry n of the matrix is the column that bit n maps to, and addition over GF(2) is XOR: the
    // vector 5 gives matrix[0] ^ matrix[2].
    uint32_t sum = 0;
    for (; vector != 0; vector >>= 1, ++matrix)
        if (vector & 1u)
            sum ^= *matrix;
    return sum;
}

// `result` must be another array than `matrix`, as each column is worked out from the whole of the
// old matrix.
void square(uint32_t* result, const uint32_t* matrix)
{
    for (int n = 0; n < 32; ++n)
        result[n] = timesMatrix(matrix, matrix[n]);
}

uint32_t crc32OfZeros(quint64 bytes)
{
    uint32_t step[32];
    // One zero bit moves the register right by one: bit n goes to bit n - 1, and bit 0 falls out
    // and brings in the polynomial.
    step[0] = 0xEDB88320u;
    for (int n = 1; n < 32; ++n)
        step[n] = 1u << (n - 1);
    uint32_t other[32];
    // One zero bit, then two, four, eight: one zero byte.
    square(other, step);
    square(step, other);
    square(other, step);
    std::copy(std::begin(other), std::end(other), std::begin(step));
    uint32_t crc = 0xFFFFFFFFu;
    // Each round doubles the number of bytes that `step` stands for, and the set bits of `bytes`
    // pick the steps to apply. For 5 bytes these are the steps for 1 and 4. With 0 bytes the loop
    // is skipped and the result is 0, as crc32() gives for empty data.
    for (; bytes != 0; bytes >>= 1) {
        if (bytes & 1u)
            crc = timesMatrix(step, crc);
        square(other, step);
        std::copy(std::begin(other), std::end(other), std::begin(step));
    }
    return ~crc;
}

// Deflate bits, least significant first; Huffman codes go most
// significant bit first.
class BitWriter
{
public:
    void bits(uint32_t value, int count)
    {
        for (int n = 0; n < count; ++n)
            bit((value >> n) & 1u);
    }
    void code(uint32_t value, int count)
    {
        for (int n = count - 1; n >= 0; --n)
            bit((value >> n) & 1u);
    }
    // Pads the last byte with zero bits. Meant to be called once, since a second call would append
    // that byte again.
    QByteArray finish()
    {
        if (m_used != 0)
            m_bytes.append(char(m_current));
        return m_bytes;
    }

private:
    void bit(uint32_t value)
    {
        m_current |= uint8_t(value << m_used);
        if (++m_used == 8) {
            m_bytes.append(char(m_current));
            m_current = 0;
            m_used = 0;
        }
    }
    QByteArray m_bytes;
    uint8_t m_current = 0;
    int m_used = 0;
};

// One block with the fixed codes: a zero, then copies of 258 bytes from
// one byte back, then the zeros left over.
QByteArray deflateZeros(quint64 bytes)
{
    BitWriter out;
    out.bits(1, 1); // the last block
    out.bits(1, 2); // fixed codes
    const uint32_t zero = 0x30;
    if (bytes > 0) {
        out.code(zero, 8);
        // 1000 bytes become one literal, 3 copies (774 bytes) and 225 more literals. A copy costs
        // 13 bits for 258 bytes, which is what keeps a huge member small.
        const quint64 copies = (bytes - 1) / 258;
        for (quint64 n = 0; n < copies; ++n) {
            // The fixed code of length symbol 285, which has no extra bits; the distance code
            // after it has none either.
            out.code(0xC5, 8); // length 258
            out.code(0, 5); // distance 1
        }
        for (quint64 n = 0; n < (bytes - 1) % 258; ++n)
            out.code(zero, 8);
    }
    out.code(0, 7); // end of block
    return out.finish();
}

void put16(QByteArray& out, uint32_t value)
{
    out.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}

void put32(QByteArray& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// `data` holds the bytes as they stand in the archive, deflated or not, while `size` is the
// unpacked size to be listed and need not be true. `method` is 0 for stored and 8 for deflated.
struct ZipEntry
{
    QByteArray name;
    QByteArray data;
    uint16_t method;
    uint32_t crc;
    quint64 size;
    uint32_t mode;
};

// The fields that an entry's local header and its directory record share:
// from the version needed to the length of its name.
void putEntryFields(QByteArray& out, const ZipEntry& e)
{
    const uint16_t time = 0, date = (46u << 9) | (1u << 5) | 1u; // 2026-01-01
    put16(out, 20);
    // No flags: nothing is encrypted, and the CRC and sizes stand in the local header itself, not
    // in a descriptor after the data.
    put16(out, 0);
    put16(out, e.method);
    put16(out, time);
    put16(out, date);
    put32(out, e.crc);
    put32(out, uint32_t(e.data.size()));
    put32(out, uint32_t(e.size));
    put16(out, uint16_t(e.name.size()));
}

// A zip archive as a maker of packages writes one, every entry whole.
QByteArray zipArchive(const std::vector<ZipEntry>& entries)
{
    QByteArray archive;
    QByteArray directory;
    for (const ZipEntry& e : entries) {
        // Taken before the local header is written, because the directory record must point at
        // that header's first byte.
        const uint32_t offset = uint32_t(archive.size());
        put32(archive, 0x04034b50);
        putEntryFields(archive, e);
        put16(archive, 0); // extra field
        archive.append(e.name).append(e.data);

        put32(directory, 0x02014b50);
        // The 3 in the high byte tells a reader that the upper half of the external attributes
        // below is a Unix mode.
        put16(directory, (3u << 8) | 20u); // made on Unix
        putEntryFields(directory, e);
        put16(directory, 0); // extra field
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, e.mode << 16);
        put32(directory, offset);
        directory.append(e.name);
    }
    const uint32_t directoryOffset = uint32_t(archive.size());
    archive.append(directory);
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    // The number of entries on this disk, then in the whole archive: the same here. Both fields
    // have 16 bits, so they can count up to 65535 members.
    put16(archive, uint16_t(entries.size()));
    put16(archive, uint16_t(entries.size()));
    put32(archive, uint32_t(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0);
    return archive;
}

} // namespace

void makeFirmwarePackage(const QString& stickDir, const QByteArray& version, bool hold, const QString& password)
{
    makeFirmwarePackageOf(stickDir, version, firmwarePackageMembers(version, hold), password);
}

void makeFirmwarePackageOf(const QString& stickDir, const QByteArray& version,
                           const std::vector<PackageMember>& members, const QString& password)
{
    QTemporaryDir staging;
    ASSERT_TRUE(staging.isValid());
    const QString update = staging.filePath(QStringLiteral("4719_firmware/update"));
    ASSERT_TRUE(QDir().mkpath(update));
    for (const PackageMember& member : members) {
        // Closed at the end of each round by its destructor, so the content is on disk before zip
        // reads it.
        QFile file(update + QLatin1Char('/') + member.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(member.content);
    }
    ASSERT_TRUE(QDir().mkpath(stickDir + QStringLiteral("/Tarvo4719")));
    nivra::GuardedProcess child;
    QProcess& zip = child.process();
    // Run from the staging folder, zip stores names that begin with the package's own folder and
    // not with a temporary path.
    zip.setWorkingDirectory(staging.path());
    QStringList options{QStringLiteral("-q"), QStringLiteral("-r")};
    if (!password.isEmpty())
        options << QStringLiteral("-P") << password;
    zip.start(QStringLiteral("zip"), options << packagePath(stickDir, version) << QStringLiteral("4719_firmware"));
    ASSERT_TRUE(zip.waitForFinished(60000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().constData();
}

void makeFirmwarePackageWithZeros(const QString& stickDir, const QByteArray& version, const QString& memberName,
                                  quint64 zeroBytes, std::optional<quint64> listedBytes)
{
    makeFirmwarePackageWithZeros(stickDir, version, {{memberName, zeroBytes, listedBytes}});
}

void makeFirmwarePackageWithZeros(const QString& stickDir, const QByteArray& version,
                                  const std::vector<ZeroMember>& members)
{
    std::vector<ZipEntry> entries;
    // Spelled out in each name, since no folder entries are written.
    const QByteArray folder = "4719_firmware/update/";
    for (const PackageMember& member : firmwarePackageMembers(version, false))
        entries.push_back({folder + member.name.toUtf8(), member.content, 0, crc32(member.content),
                           quint64(member.content.size()), member.executable ? 0100755u : 0100644u});
    for (const ZeroMember& member : members) {
        // In the 32-bit size fields this value itself means that the size stands in a zip64
        // record.
        ASSERT_LT(member.zeroBytes, quint64(0xFFFFFFFFu)) << "no zip64 here";
        // The CRC is that of the true number of zeros even when `listedBytes` gives another size.
        entries.push_back({folder + member.name.toUtf8(), deflateZeros(member.zeroBytes), 8,
                           crc32OfZeros(member.zeroBytes), member.listedBytes.value_or(member.zeroBytes), 0100644u});
    }
    ASSERT_TRUE(QDir().mkpath(stickDir + QStringLiteral("/Tarvo4719")));
    QFile file(packagePath(stickDir, version));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray archive = zipArchive(entries);
    ASSERT_EQ(archive.size(), file.write(archive));
}

std::vector<ZeroMember> oneByteImages(int count)
{
    std::vector<ZeroMember> members;
    for (int n = 0; n < count; ++n)
        members.push_back({QStringLiteral("part%1.img").arg(n), 1, std::nullopt});
    return members;
}

} // namespace nivra_test
