#pragma once

#include <QByteArray>

#include <type_traits>

namespace nivra_test {

// The raw bytes of a fixed-layout record, as it travels in payloads and
// files.
template <class Record>
QByteArray imageOf(const Record& record)
{
    static_assert(std::is_trivially_copyable<Record>::value, "records are plain data");
    return QByteArray(reinterpret_cast<const char*>(&record), static_cast<int>(sizeof(Record)));
}

} // namespace nivra_test
