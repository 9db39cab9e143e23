#include "nivra/stringliststream.h"

#include <QIODevice>
#include <QTimeZone>

namespace nivra {

QDataStream& readStringList(QDataStream& stream, QStringList& list)
{
    list.clear();
    quint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok)
        return stream;
    const QIODevice* device = stream.device();
    const qint64 available = device ? device->bytesAvailable() : 0;
    if (qint64(count) > available / 4) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    for (quint32 i = 0; i < count; ++i) {
        QString text;
        readString(stream, text);
        if (stream.status() != QDataStream::Ok) {
            list.clear();
            break;
        }
        list.append(text);
    }
    return stream;
}

namespace {

quint32 word32(const QByteArray& bytes, int at, QDataStream::ByteOrder order)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    return order == QDataStream::BigEndian
        ? (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3])
        : (quint32(b[3]) << 24) | (quint32(b[2]) << 16) | (quint32(b[1]) << 8) | quint32(b[0]);
}

// Whether a QString image starting `at` bytes ahead on the stream's device
// claims more bytes than are left (0xFFFFFFFF is the null string; an odd
// length is the operator's own cheap corrupt-data case).
bool forgedStringAhead(QDataStream& stream, int at)
{
    // The operator reads on after an earlier failure too (an odd length
    // leaves the rest for the next read), so this looks whatever the status.
    QIODevice* device = stream.device();
    if (!device)
        return false;
    const QByteArray ahead = device->peek(at + 4);
    if (ahead.size() < at + 4)
        return false;
    const quint32 bytes = word32(ahead, at, stream.byteOrder());
    return bytes != 0xFFFFFFFFu && (bytes & 1u) == 0 && qint64(bytes) > device->bytesAvailable() - at - 4;
}

// What the operator leaves after a string that ran out of bytes.
void runOut(QDataStream& stream)
{
    QIODevice* device = stream.device();
    device->skip(device->bytesAvailable());
    stream.setStatus(QDataStream::ReadPastEnd);
}

} // namespace

QDataStream& readString(QDataStream& stream, QString& text)
{
    if (!forgedStringAhead(stream, 0))
        return stream >> text;
    runOut(stream);
    text.clear();
    return stream;
}

QDataStream& readDateTime(QDataStream& stream, QDateTime& dateTime)
{
    // Date (8 bytes), time (4), spec (1), then the zone's name.
    constexpr int ZONE_NAME_AT = 13;
    QIODevice* device = stream.device();
    if (stream.version() < QDataStream::Qt_5_2 || !device)
        return stream >> dateTime;
    const QByteArray ahead = device->peek(ZONE_NAME_AT);
    if (ahead.size() < ZONE_NAME_AT || qint8(ahead[ZONE_NAME_AT - 1]) != qint8(Qt::TimeZone) ||
        !forgedStringAhead(stream, ZONE_NAME_AT))
        return stream >> dateTime;
    QDate date;
    QTime time;
    qint8 spec = 0;
    stream >> date >> time >> spec;
    runOut(stream);
    // The operator's own result: the zone named by the empty name it read.
    dateTime = QDateTime(date, time, QTimeZone(QByteArray()));
    return stream;
}

} // namespace nivra
