/*
 * Reads a counted list of strings from a stream, checking the count before looping and reporting
 * failures through the stream's status.
 */
#include "shared/stringliststream.h"

#include <QIODevice>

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
    // With 20 bytes left a count of 5 passes and 6 is refused; without a device only a count of 0
    // passes.
    if (qint64(count) > available / 4) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    for (quint32 i = 0; i < count; ++i) {
        QString text;
        stream >> text;
        if (stream.status() != QDataStream::Ok) {
            list.clear();
            break;
        }
        list.append(text);
    }
    return stream;
}

} // namespace nivra
