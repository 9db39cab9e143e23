#pragma once

// A file of a session that holds one fixed-size record, rewritten in place
// whenever the record changes (statistics, session record, overview).
// Rewrites send only the span of bytes that differs from what the file was
// last known to hold: most of a large record stays as it was from one
// append to the next.

#include <QFile>
#include <QString>

#include <cstddef>
#include <vector>

namespace session {

class RecordFile
{
public:
    // The file is opened and closed through file(), unbuffered; what it
    // holds is unknown until read or written whole.
    QFile& file() { return m_file; }
    void forget() { m_known.clear(); }

    // Reads the whole record; false when the file holds less.
    bool read(void* record, size_t size);
    // Writes the bytes of `record` that differ from what the file holds
    // (all of them while that is unknown); false (logged) when they did not
    // all get there, after which the file's content counts as unknown.
    bool write(const void* record, size_t size);

private:
    QFile m_file;
    // What the file holds, when known.
    std::vector<char> m_known;
};

} // namespace session
