#pragma once

#include <QDataStream>
#include <QStringList>

namespace nivra {

// Reads a QStringList image as QDataStream's own operator does, but never
// trusts the element count it reads: the operator reserves that count before
// reading a single element, so a forged count in a few bytes of outside
// input would make the reader claim gigabytes. Here a count that the bytes
// left on the stream's device cannot hold (every string takes at least its
// 4-byte length) marks the stream ReadCorruptData and leaves `list` empty;
// otherwise the strings are read one by one until the count or the first
// failure.
QDataStream& readStringList(QDataStream& stream, QStringList& list);

} // namespace nivra
