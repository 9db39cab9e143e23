#pragma once

// One data file of a session: fixed-size tables, appended one whole table
// at a time and read by time range in batches.
//
// Only whole tables count. A table that a failed write or a power cut left
// cut short at the end is overwritten by the next append, dropped when the
// file is opened for writing (trimTornTable), and never seen by a reader;
// neither is a table that the writer is appending right now.

#include "session/sessionstructures.h"

#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace session {

// Writes `size` bytes at `position` of `file` (opened unbuffered), going
// on after short writes; false (logged) when not all of them got there.
bool writeAt(QFile& file, const void* data, size_t size, qint64 position);

// Cuts `file` back to `size` bytes; false (logged) when that fails.
bool cutBack(QFile& file, qint64 size);

// Whether a table ending at `a` ends later than `b`.
bool endsLater(const FILE_TIME& a, const FILE_TIME& b);

// Logs that `rest` bytes of a cut-short table are dropped from `file`.
void logTornTableOf(const QFile& file, qint64 rest);

template <class Table, class Record, Record (*FromTable)(const Table&)> class TableFile
{
public:
    // Records delivered by one range-read call at most.
    static constexpr int READ_BATCH_RECORDS = 512;
    static constexpr qint64 TABLE_BYTES = qint64(sizeof(Table));

    QFile& file() { return m_file; }
    const QFile& file() const { return m_file; }

    // The file is opened and closed through file(), unbuffered: every write
    // reaches the file at once, and a failed write leaves nothing behind
    // that a later seek would try again.
    void close() { m_file.close(); }
    // After the file was (re)opened: range reads start over with
    // readFirst, and the end is taken from the file again.
    void forget()
    {
        m_next = -1;
        m_end = -1;
    }

    qint64 wholeTables() const { return m_file.size() / TABLE_BYTES; }

    // Drops a trailing table that a crash cut short.
    void trimTornTable()
    {
        const qint64 size = m_file.size();
        const qint64 rest = size % TABLE_BYTES;
        if (rest == 0)
            return;
        logTornTableOf(m_file, rest);
        cutBack(m_file, size - rest);
        m_end = -1;
    }

    // Writes `table` behind the last whole table; a table that an earlier
    // failure left cut short is overwritten, so that every table starts at
    // a multiple of the table size. A failed write is cut back again.
    bool append(const Table& table)
    {
        // This object is the file's only writer: its end is asked of the
        // file once and then followed.
        if (m_end < 0) {
            const qint64 current = m_file.size();
            m_end = current - current % TABLE_BYTES;
        }
        if (writeAt(m_file, &table, sizeof(table), m_end)) {
            m_end += TABLE_BYTES;
            return true;
        }
        cutBack(m_file, m_end);
        return false;
    }

    // The first batch of the tables that end within [from, to]: false when
    // there is none. `more` tells whether readMore has further tables.
    bool readFirst(const kova::KOVA_DATE_TIME& from, const kova::KOVA_DATE_TIME& to, QList<Record>& records, bool& more)
    {
        records.clear();
        more = false;
        m_next = firstEndingFrom(toFileTime(from), toFileTime(to));
        return m_next >= 0 && readMore(to, records, more);
    }

    // The next batch after readFirst or readMore.
    bool readMore(const kova::KOVA_DATE_TIME& to, QList<Record>& records, bool& more)
    {
        records.clear();
        more = false;
        if (m_next < 0)
            return false;
        const qint64 whole = wholeTables();
        if (m_next >= whole)
            return false;
        // One table beyond the batch tells whether more follow.
        const qint64 want = std::min<qint64>(READ_BATCH_RECORDS + 1, whole - m_next);
        std::vector<Table> tables(static_cast<size_t>(want));
        const qint64 got = readTables(m_next, tables.data(), want);
        if (got <= 0)
            return false;
        const FILE_TIME last = toFileTime(to);
        for (qint64 i = 0; i < got && i < READ_BATCH_RECORDS; ++i) {
            records.append(FromTable(tables[static_cast<size_t>(i)]));
            more = i + 1 < got && !endsLater(tables[static_cast<size_t>(i + 1)].end, last);
            if (!more)
                break;
        }
        m_next += records.size();
        return true;
    }

private:
    // Tables read at once while searching for a time range.
    static constexpr qint64 SCAN_CHUNK_TABLES = 256;

    qint64 readTables(qint64 index, Table* target, qint64 count)
    {
        if (!m_file.seek(index * TABLE_BYTES))
            return -1;
        return m_file.read(reinterpret_cast<char*>(target), count * TABLE_BYTES) / TABLE_BYTES;
    }

    // The index of the first table that ends at `first` or later, or -1
    // when there is none or it ends after `last`.
    qint64 firstEndingFrom(const FILE_TIME& first, const FILE_TIME& last)
    {
        const qint64 whole = wholeTables();
        std::vector<Table> chunk(static_cast<size_t>(std::min(whole, SCAN_CHUNK_TABLES)));
        for (qint64 index = 0; index < whole;) {
            const qint64 got = readTables(index, chunk.data(), std::min(SCAN_CHUNK_TABLES, whole - index));
            if (got <= 0)
                return -1;
            for (qint64 k = 0; k < got; ++k) {
                if (endsLater(first, chunk[static_cast<size_t>(k)].end))
                    continue;
                return endsLater(chunk[static_cast<size_t>(k)].end, last) ? -1 : index + k;
            }
            index += got;
        }
        return -1;
    }

    QFile m_file;
    // Index of the table that the next range-read call starts with; -1
    // before a range was found.
    qint64 m_next = -1;
    // Where the next appended table goes; -1 until asked of the file.
    qint64 m_end = -1;
};

using TrendTableFile = TableFile<TREND_TABLE, kova::KOVA_TREND_ENERGY, fromTrendTable>;
using DemandTableFile = TableFile<DEMAND_TABLE, kova::KOVA_DEMAND_ENERGY, fromDemandTable>;

} // namespace session
