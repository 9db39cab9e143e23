#pragma once

#include <QDataStream>
#include <QDateTime>
#include <QString>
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

// Reads a QString image as QDataStream's own operator does, with the same
// result for every input, but looks at the byte length first: the operator
// grows the string towards a forged length a megabyte at a time before it
// finds the bytes missing, so a few bytes of outside input cost megabytes.
// A length that the bytes left cannot hold takes what is left, leaves
// `text` empty and marks the stream ReadPastEnd (unless it failed before),
// as the operator would.
QDataStream& readString(QDataStream& stream, QString& text);

// The same for a QDateTime image, whose time zone (spec Qt::TimeZone)
// carries a zone name read by the same string operator.
QDataStream& readDateTime(QDataStream& stream, QDateTime& dateTime);

} // namespace nivra
