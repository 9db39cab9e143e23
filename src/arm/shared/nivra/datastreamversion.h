#pragma once

#include <QDataStream>

namespace nivra {

// Every QDataStream of the system (files, IPC payloads, session files) uses
// this version for reading and writing: the byte images of date-times and
// dates differ between versions, and the files and peers expect these.
constexpr int DATA_STREAM_VERSION = QDataStream::Qt_4_8;

static_assert(DATA_STREAM_VERSION == 12, "stream images are fixed to version 12");

} // namespace nivra
