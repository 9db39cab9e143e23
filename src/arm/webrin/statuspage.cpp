/*
 * Builds the status page as HTML by putting values into the numbered places of templates.
 * PageTemplates::load() reads the larger templates from the resources; StatusPage::page() then
 * makes four tables from the records and sets them, after the stylesheet, into the page. Headers
 * and cells come from short templates defined here and pass through the same fillTemplate(). A
 * value's position in its list is its place number in the template, so the two must be changed
 * together.
 */
#include "webrin/statuspage.h"

#include "model/thdlevel.h"
#include "session/loggingsession.h"
#include "system/instrumentmodel.h"

#include <QFile>

#include <cmath>

namespace webrin {

namespace {

const QString READING_CELL =
    QStringLiteral("<reading-value>%1</reading-value> <reading-unit>%2</reading-unit>");
const QString THD_CELL = QStringLiteral("<td class=\"thd-value\" bgcolor=\"%1\"><reading-value>%2</reading-value> "
                                        "<reading-unit>%3</reading-unit></td>");
const QString POWER_FACTOR_CELL = QStringLiteral("<reading-value>%1</reading-value>");
const QString CHANNEL_HEADER = QStringLiteral("<th class=\"channel\" bgcolor=\"%1\">%2</th>");

const QString THD_NEUTRAL_COLOR = QStringLiteral("#fafafa");
const QString THD_HIGH_COLOR = QStringLiteral("#FF6347");
const QString THD_LOW_COLOR = QStringLiteral("#90EE90");
const QString THD_MIDDLE_COLOR = QStringLiteral("#FFD700");

// A resource that cannot be opened gives an empty string, and filling that gives an empty part, so
// the rest of the page is still built.
QString loadTemplate(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Null stands for a reading without a record, which the cell functions accept. The pointer leads
// into the map, so it is good only while the records exist unchanged.
const ReadingRecord* find(const std::map<model::READING, ReadingRecord>& readings, model::READING reading)
{
    const auto it = readings.find(reading);
    return it == readings.end() ? nullptr : &it->second;
}

// An unknown value and current THD cells stay neutral.
QString thdColor(const ReadingRecord& reading)
{
    if (!reading.voltageThd || std::isnan(reading.number))
        return THD_NEUTRAL_COLOR;
    switch (model::voltageThdLevel(reading.number)) {
    case model::THD_LEVEL_HIGH:
        return THD_HIGH_COLOR;
    case model::THD_LEVEL_LOW:
        return THD_LOW_COLOR;
    default:
        return THD_MIDDLE_COLOR;
    }
}

// Any other state gives an empty text, which leaves its place in the logger table blank.
QString sessionStateText(int state)
{
    if (state == session::SESSION_STATE_ACTIVE)
        return QStringLiteral("Active");
    if (state == session::SESSION_STATE_PENDING)
        return QStringLiteral("Pending");
    return QString();
}

QString studyTypeText(uint16_t studyType)
{
    if (studyType == kova::STUDY_TYPE_ENERGY)
        return QStringLiteral("Energy Study");
    if (studyType == kova::STUDY_TYPE_LOAD)
        return QStringLiteral("Load Study");
    return QString();
}

} // namespace

// The order fixes the places in the meter template: after the three channel headers these seven
// take 4 to 10.
const model::READING StatusPage::BASIC_READINGS[7] = {model::READING_V_AN, model::READING_V_BN, model::READING_V_CN,
                                                      model::READING_I_A,  model::READING_I_B,  model::READING_I_C,
                                                      model::READING_FREQ};
// These take the places 11 to 16 of the meter template.
const model::READING StatusPage::THD_READINGS[6] = {model::READING_THD_V_A, model::READING_THD_V_B,
                                                    model::READING_THD_V_C, model::READING_THD_I_A,
                                                    model::READING_THD_I_B, model::READING_THD_I_C};
// After four channel headers these take the places 5 to 20, four to a quantity. The reactive power
// of B, at index 9, goes to place 14.
const model::READING StatusPage::POWER_READINGS[16] = {
    model::READING_kW_A,       model::READING_kW_B,       model::READING_kW_C,       model::READING_kW_Total,
    model::READING_kVA_A,      model::READING_kVA_B,      model::READING_kVA_C,      model::READING_kVA_Total,
    model::READING_kvar_A,     model::READING_kvar_B,     model::READING_kvar_C,     model::READING_kvar_Total,
    model::READING_PF_CMB_A,   model::READING_PF_CMB_B,   model::READING_PF_CMB_C,   model::READING_PF_CMB_Total};
// The meter table takes only the first three, so the total must stay last.
const model::CHANNEL StatusPage::CHANNELS[4] = {model::CHANNEL_A, model::CHANNEL_B, model::CHANNEL_C,
                                                model::CHANNEL_TOTAL};

// After this the page needs no further file access: StatusPage works from the loaded texts alone.
PageTemplates PageTemplates::load()
{
    PageTemplates t;
    t.page = loadTemplate(QStringLiteral(":/html/page.html"));
    t.stylesheet = loadTemplate(QStringLiteral(":/html/stylesheet.css"));
    t.logo = loadTemplate(QStringLiteral(":/html/tarvo-logo.html"));
    t.picture = loadTemplate(QStringLiteral(":/html/t4719-picture.html"));
    t.instrumentInfo = loadTemplate(QStringLiteral(":/html/instrument-info.html"));
    t.meterData = loadTemplate(QStringLiteral(":/html/meter-data.html"));
    t.powerData = loadTemplate(QStringLiteral(":/html/power-data.html"));
    t.loggerInactive = loadTemplate(QStringLiteral(":/html/logger-inactive.html"));
    t.loggerActive = loadTemplate(QStringLiteral(":/html/logger-active.html"));
    return t;
}

// The finished tables are inserted as they are and not searched for places again, so percent signs
// in them, such as the 38% width of the logo, survive.
QString StatusPage::page(const PageTemplates& templates, const PageRecords& records)
{
    return fillTemplate(templates.page,
                        {templates.stylesheet, instrumentTable(templates, records), meterTable(templates, records),
                         powerTable(templates, records), loggerTable(templates, records.logger)});
}

QString StatusPage::instrumentTable(const PageTemplates& templates, const PageRecords& records)
{
    return fillTemplate(templates.instrumentInfo,
                        {templates.logo, templates.picture, nivra_system::formatSerialNumber(records.serialNumber),
                         records.answerTime});
}

// Channel headers A, B, C, then voltages, currents, frequency, then the
// voltage and current THD.
QString StatusPage::meterTable(const PageTemplates& templates, const PageRecords& records)
{
    QStringList values;
    // Each channel needs a record here; unlike for a missing reading, there is no fallback.
    for (int i = 0; i < 3; ++i)
        values << channelHeader(records.channels.at(CHANNELS[i]));
    for (model::READING reading : BASIC_READINGS)
        values << readingCell(find(records.basic, reading));
    for (model::READING reading : THD_READINGS)
        values << thdCell(find(records.thd, reading));
    return fillTemplate(templates.meterData, values);
}

// Channel headers A, B, C, total, then active, apparent and reactive power
// and the power factor, each for A, B, C and the total.
QString StatusPage::powerTable(const PageTemplates& templates, const PageRecords& records)
{
    QStringList values;
    for (model::CHANNEL channel : CHANNELS)
        values << channelHeader(records.channels.at(channel));
    for (model::READING reading : POWER_READINGS)
        values << powerCell(find(records.power, reading));
    return fillTemplate(templates.powerData, values);
}

// With no session pending or active the inactive template is returned unfilled, so a percent sign
// followed by a digit in it stays as written.
QString StatusPage::loggerTable(const PageTemplates& templates, const LoggerRecord& logger)
{
    if (!logger.pendingOrActive)
        return templates.loggerInactive;
    // Nine places: the sixth is deliberately given an empty text, which keeps the counters at 7, 8
    // and 9. The stored size is in whole units of 1024 bytes, rounded down, so 1536 bytes show as
    // 1.
    return fillTemplate(templates.loggerActive,
                        {logger.name.toHtmlEscaped(), sessionStateText(logger.state), studyTypeText(logger.studyType),
                         logger.plannedStart, logger.plannedEnd, QString(), QString::number(logger.trendRecords),
                         QString::number(logger.demandRecords), QString::number(logger.storedBytes / 1024)});
}

QString StatusPage::channelHeader(const ChannelRecord& channel)
{
    return fillTemplate(CHANNEL_HEADER, {channel.color, channel.label.toHtmlEscaped()});
}

// A missing reading leaves only the content empty, since the surrounding table cell is not part of
// this template.
QString StatusPage::readingCell(const ReadingRecord* reading)
{
    if (!reading)
        return QString();
    return fillTemplate(READING_CELL, {reading->value, reading->unit.toHtmlEscaped()});
}

// This template includes the table cell itself, so a missing reading must still produce one; an
// empty text would shift the cells after it to the left.
QString StatusPage::thdCell(const ReadingRecord* reading)
{
    if (!reading)
        return fillTemplate(THD_CELL, {THD_NEUTRAL_COLOR, QString(), QString()});
    return fillTemplate(THD_CELL, {thdColor(*reading), reading->value, reading->unit.toHtmlEscaped()});
}

// Power factors have no unit.
QString StatusPage::powerCell(const ReadingRecord* reading)
{
    if (!reading)
        return QString();
    if (reading->powerFactor)
        return fillTemplate(POWER_FACTOR_CELL, {reading->value});
    return readingCell(reading);
}

// Fills %1 to %99 in a single pass, so inserted values are never searched for places. A place may
// occur several times or not at all, and a percent sign that names no value is kept as text.
QString StatusPage::fillTemplate(const QString& text, const QStringList& values)
{
    QString result;
    result.reserve(text.size() + 64 * values.size());
    const int size = text.size();
    int i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 1 < size && text.at(i + 1).isDigit()) {
            int digits = 1;
            int number = text.at(i + 1).digitValue();
            if (i + 2 < size && text.at(i + 2).isDigit()) {
                // Two digits win only if that many values exist: with 16 values %12 is the
                // twelfth, with 5 it is the first followed by a 2.
                const int twoDigits = number * 10 + text.at(i + 2).digitValue();
                if (twoDigits >= 1 && twoDigits <= values.size()) {
                    number = twoDigits;
                    digits = 2;
                }
            }
            // A number outside the list, such as %0, falls through: the percent sign is copied and
            // its digits follow as ordinary characters.
            if (number >= 1 && number <= values.size()) {
                result += values.at(number - 1);
                // Steps over the percent sign and the digits used, so a third digit is copied as
                // text.
                i += 1 + digits;
                continue;
            }
        }
        result += c;
        ++i;
    }
    return result;
}

} // namespace webrin
