#include "session/recordfile.h"

#include "session/tablefile.h"

#include <cstring>

namespace session {

namespace {

// Whole blocks are compared with memcmp, which is many times faster than a
// loop over bytes; only the block that differs is searched byte by byte.
constexpr size_t COMPARE_BLOCK = 64;

size_t firstDifference(const char* a, const char* b, size_t size)
{
    size_t i = 0;
    while (i + COMPARE_BLOCK <= size && std::memcmp(a + i, b + i, COMPARE_BLOCK) == 0)
        i += COMPARE_BLOCK;
    while (i < size && a[i] == b[i])
        ++i;
    return i;
}

// How many bytes at the end of `a` and `b` are equal.
size_t firstDifferenceFromEnd(const char* a, const char* b, size_t size)
{
    size_t equal = 0;
    while (equal + COMPARE_BLOCK <= size &&
           std::memcmp(a + size - equal - COMPARE_BLOCK, b + size - equal - COMPARE_BLOCK, COMPARE_BLOCK) == 0)
        equal += COMPARE_BLOCK;
    while (equal < size && a[size - equal - 1] == b[size - equal - 1])
        ++equal;
    return equal;
}

} // namespace

bool RecordFile::read(void* record, size_t size)
{
    m_known.clear();
    if (!m_file.seek(0) || m_file.read(static_cast<char*>(record), qint64(size)) != qint64(size))
        return false;
    const char* bytes = static_cast<const char*>(record);
    m_known.assign(bytes, bytes + size);
    return true;
}

bool RecordFile::write(const void* record, size_t size)
{
    const char* bytes = static_cast<const char*>(record);
    size_t first = 0;
    size_t end = size;
    // A file not open for writing fails as a whole write would.
    if (!(m_file.openMode() & QIODevice::WriteOnly))
        m_known.clear();
    if (m_known.size() == size) {
        first = firstDifference(bytes, m_known.data(), size);
        if (first == size)
            return true;
        end = size - firstDifferenceFromEnd(bytes + first, m_known.data() + first, size - first);
    }
    if (!writeAt(m_file, bytes + first, end - first, qint64(first))) {
        m_known.clear();
        return false;
    }
    if (m_known.size() == size)
        std::memcpy(m_known.data() + first, bytes + first, end - first);
    else
        m_known.assign(bytes, bytes + size);
    return true;
}

} // namespace session
