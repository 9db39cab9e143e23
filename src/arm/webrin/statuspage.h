#pragma once

// The web status page as a function of what it shows: records in, HTML
// out. Webrin gathers the records from meltra's mirror on every request;
// nothing here reads a buffer, a clock or a setting.

#include "kova/kovastructures.h"
#include "model/measurementenums.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

namespace webrin {

// One reading as its cell shows it.
struct ReadingRecord
{
    QString value; // at most four integer digits, sign kept, dashes when unknown
    QString unit;  // as the reading names it (the page escapes it)
    float number = 0.0f;
    bool voltageThd = false;
    bool powerFactor = false;
};

// A channel's column header.
struct ChannelRecord
{
    QString color;
    QString label; // the phase label in use (the page escapes it)
};

// The logging session as the logger table shows it.
struct LoggerRecord
{
    bool pendingOrActive = false;
    int state = 0; // session::SESSION_STATE
    QString name;
    uint16_t studyType = kova::STUDY_TYPE_NONE;
    QString plannedStart; // formatted on two lines
    QString plannedEnd;
    uint32_t trendRecords = 0;
    uint32_t demandRecords = 0;
    uint32_t storedBytes = 0;
};

// Everything one answer shows. A reading missing from its map shows as an
// empty cell.
struct PageRecords
{
    int32_t serialNumber = 0;
    QString answerTime; // formatted date and time of the answer
    std::map<model::CHANNEL, ChannelRecord> channels;
    std::map<model::READING, ReadingRecord> basic;
    std::map<model::READING, ReadingRecord> thd;
    std::map<model::READING, ReadingRecord> power;
    LoggerRecord logger;
};

// The page's HTML templates, with %1, %2, ... where the records go.
struct PageTemplates
{
    QString page;
    QString stylesheet;
    QString logo;
    QString picture;
    QString instrumentInfo;
    QString meterData;
    QString powerData;
    QString loggerInactive;
    QString loggerActive;

    // From the compiled-in resources (see Webrin::registerResources).
    static PageTemplates load();
};

class StatusPage
{
public:
    // The readings of each table, in the order its template places them.
    static const model::READING BASIC_READINGS[7];
    static const model::READING THD_READINGS[6];
    static const model::READING POWER_READINGS[16];
    static const model::CHANNEL CHANNELS[4];

    static QString page(const PageTemplates& templates, const PageRecords& records);
    static QString instrumentTable(const PageTemplates& templates, const PageRecords& records);
    static QString meterTable(const PageTemplates& templates, const PageRecords& records);
    static QString powerTable(const PageTemplates& templates, const PageRecords& records);
    static QString loggerTable(const PageTemplates& templates, const LoggerRecord& logger);

    static QString channelHeader(const ChannelRecord& channel);
    // Cells of a reading that may be missing (nullptr).
    static QString readingCell(const ReadingRecord* reading);
    static QString thdCell(const ReadingRecord* reading);
    static QString powerCell(const ReadingRecord* reading);

    // Fills %1, %2, ... of `text` in one pass: inserted values are never
    // scanned for placeholders themselves.
    static QString fillTemplate(const QString& text, const QStringList& values);
};

} // namespace webrin
