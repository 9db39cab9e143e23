#include "shared/stringliststream.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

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
    nivra::readStringList(in, list) >> after;
    EXPECT_EQ(names, list);
    EXPECT_EQ(42, after);
}

} // namespace
