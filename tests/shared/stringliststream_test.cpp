/*
 * Feeds hand-built QDataStream images to the bounded readers for string lists, strings and
 * date-times, and checks value and stream status after each read. Small builders write counts and
 * lengths apart from the data, so that an image can promise more than it holds. List results are
 * compared with fixed expectations. Strings and date-times are compared with Qt's own operators,
 * run in step on a second stream over the same bytes. Writer and reader must use the same stream
 * version, because the layout of a date-time depends on it.
 */
#include "nivra/stringliststream.h"

#include <QBuffer>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Writes the layout of a QStringList by hand, a 32-bit count and then the strings, so that count
// need not match the number of strings.
QByteArray image(quint32 count, const QStringList& strings)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_8);
    stream << count;
    for (const QString& text : strings)
        stream << text;
    return bytes;
}

struct Case
{
    const char* name;
    QByteArray bytes;
    QDataStream::Status status;
    QStringList expected;
};

TEST(StringListStream, CountsAreCheckedAgainstTheBytesLeft)
{
    const QStringList names = {QStringLiteral("20240101-0001"), QString(), QStringLiteral("x")};
    // The three names take 40 bytes with the count, and each string needs at least its four-byte
    // length. A count of 4 is therefore plausible and fails only when the fourth string is read,
    // while 0x7fffffff can be refused at once. The cut string keeps count, length and one of its
    // 13 characters.
    const Case cases[] = {
        {"whole list", image(3, names), QDataStream::Ok, names},
        {"empty list", image(0, {}), QDataStream::Ok, {}},
        // A count no payload of this size can hold is refused before any
        // string is read (or any memory claimed for it).
        {"forged count", image(0x7fffffff, names), QDataStream::ReadCorruptData, {}},
        {"count one too many", image(4, names), QDataStream::ReadPastEnd, {}},
        {"cut string", image(1, names).left(10), QDataStream::ReadPastEnd, {}},
        {"no count", QByteArray(2, '\0'), QDataStream::ReadPastEnd, {}},
    };
    for (const Case& c : cases) {
        QDataStream stream(c.bytes);
        stream.setVersion(QDataStream::Qt_4_8);
        // The old entry must be gone after every read, failed ones included, so a caller never
        // mistakes earlier contents or half a list for a result.
        QStringList list = {QStringLiteral("old")};
        nivra::readStringList(stream, list);
        EXPECT_EQ(c.status, stream.status()) << c.name;
        EXPECT_EQ(c.expected, list) << c.name;
    }
}

TEST(StringListStream, ReadsWhatQtWrites)
{
    const QStringList names = {QStringLiteral("a"), QStringLiteral("ä€"), QStringLiteral("")};
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_8);
        out << names << qint32(42);
    }
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_8);
    QStringList list;
    qint32 after = 0;
    // The number behind the list is read correctly only if the reader consumed exactly the bytes
    // of the list.
    nivra::readStringList(in, list) >> after;
    EXPECT_EQ(names, list);
    EXPECT_EQ(42, after);
}

// Each reader against Qt's own operator on the same bytes, followed by a
// second read of the same kind: the value, the status and where the next
// read starts must not differ, for whole, null, cut, odd and forged lengths,
// and after an earlier failure.
QByteArray stringImage(quint32 length, const QByteArray& utf16)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The length counts bytes, not characters, and is written as given, whatever the size of
    // utf16.
    stream << length;
    stream.writeRawData(utf16.constData(), utf16.size());
    return bytes;
}

template <class Value, class Ours>
void expectSameAsQt(const char* name, const QByteArray& bytes, int version, Ours ours)
{
    // The other byte order turns the same image into a new case: a length of 00 00 00 06 reads as
    // 6 or as 100663296, far more than the data holds.
    for (QDataStream::ByteOrder order : {QDataStream::BigEndian, QDataStream::LittleEndian}) {
        QDataStream qt(bytes);
        QDataStream mine(bytes);
        for (QDataStream* stream : {&qt, &mine}) {
            stream->setVersion(version);
            stream->setByteOrder(order);
        }
        // The status is not reset between the rounds, so after a failure the second round shows
        // how a reader treats a stream that is already in error.
        for (int round = 0; round < 2; ++round) {
            Value expected;
            Value got;
            qt >> expected;
            ours(mine, got);
            EXPECT_EQ(expected, got) << name << " round " << round;
            // Qt treats a null and an empty string as equal, so the comparison above cannot tell
            // them apart.
            EXPECT_EQ(expected.isNull(), got.isNull()) << name << " round " << round;
            EXPECT_EQ(qt.status(), mine.status()) << name << " round " << round;
            EXPECT_EQ(qt.device()->pos(), mine.device()->pos()) << name << " round " << round;
        }
    }
}

TEST(StringStream, BoundedReadersGiveWhatQtsOperatorsGive)
{
    // The size is given explicitly because the text holds zero bytes: each character is a
    // big-endian UTF-16 unit.
    const QByteArray abc("\0a\0b\0c", 6);
    // 0xFFFFFFFF is the length Qt writes for a null string, and 0xFFFFFFFE is the even value just
    // below it, which must count as a length. A length of 5 cannot be whole UTF-16 units, and
    // three bytes are too few for a length at all.
    const QByteArray cases[] = {
        stringImage(6, abc) + stringImage(2, QByteArray("\0x", 2)),
        stringImage(0xFFFFFFFFu, {}) + stringImage(0, {}),
        stringImage(8, abc),
        stringImage(5, abc) + stringImage(0x7FFFFFFEu, abc),
        stringImage(0x7FFFFFFEu, abc),
        stringImage(0xFFFFFFFEu, abc),
        QByteArray(3, '\0'),
        QByteArray(),
    };
    int i = 0;
    for (const QByteArray& bytes : cases) {
        const std::string name = "string case " + std::to_string(i++);
        expectSameAsQt<QString>(name.c_str(), bytes, QDataStream::Qt_4_8,
                                [](QDataStream& s, QString& v) { nivra::readString(s, v); });
    }
}

TEST(StringStream, BoundedDateTimeReaderGivesWhatQtsOperatorGives)
{
    const QDateTime utc(QDate(2024, 5, 1), QTime(12, 30), Qt::UTC);
    const QDateTime zoned(QDate(2024, 5, 1), QTime(12, 30), QTimeZone("Europe/Berlin"));
    for (int version : {int(QDataStream::Qt_4_8), int(QDataStream::Qt_5_15)}) {
        QByteArray whole;
        {
            QDataStream out(&whole, QIODevice::WriteOnly);
            out.setVersion(version);
            out << utc << zoned;
        }
        // The zone's name with a forged length: the date, time and spec
        // ahead of it are whole.
        QByteArray forged;
        {
            QDataStream out(&forged, QIODevice::WriteOnly);
            out.setVersion(version);
            out << QDate(2024, 5, 1) << QTime(12, 30) << qint8(Qt::TimeZone) << quint32(0x7FFFFFFEu);
            out.writeRawData("\0E\0u", 4);
        }
        // Cutting three bytes damages only the second value, so the first round reads a whole
        // date-time and the second meets the cut.
        for (const QByteArray& bytes : {whole, forged, whole.left(whole.size() - 3)})
            expectSameAsQt<QDateTime>(version == QDataStream::Qt_4_8 ? "4.8" : "5.15", bytes, version,
                                      [](QDataStream& s, QDateTime& v) { nivra::readDateTime(s, v); });
    }
}

} // namespace
