#pragma once

// A small persistent counter kept as decimal text ("42\n") in a file that
// several programs share (the index of generated session names). Every
// access holds the lock "file-index-counter" across processes, and advance()
// holds it across the whole read, step and write so that two programs never
// hand out the same index. The file is replaced atomically, so a power loss
// leaves the old or the new value, never an empty file.

#include <QString>

#include <cstdint>

namespace session {

class Counter
{
public:
    static constexpr const char* LOCK_NAME = "file-index-counter";

    Counter(unsigned maximum, const QString& fileName);
    ~Counter();

    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;

    // Reads the file again and returns the value found (0 when it holds no number).
    unsigned next();
    // Reads the file, steps to the next value (after the maximum comes 1) and
    // writes it back; true when the write succeeded.
    bool advance();

private:
    bool readValue();
    bool writeValue();

    uint32_t value;
    uint32_t maximum;
    QString m_fileName;
    QString m_lockFileName;
};

} // namespace session
