/*
 * Reads a program's version record and splits its second line into a packed number and a suffix.
 * The header starts with the bare table's length and grows only after a match, so an early return
 * still leaves a consistent table without suffix.
 */
#include "paldo/versiontable.h"

#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "system/versioninfo.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

namespace paldo {

namespace {

// An optional prefix ending with an underscore, two numbers, then an
// optional third number or release candidate, and what git describe adds.
const QRegularExpression VERSION_PATTERN(QStringLiteral(
    "^(?:(?:[^_]+)_)?(?:([0-9]+\\.[0-9]+)((?:(?:\\.[0-9]+)|(?:rc[0-9]+))?(?:-[0-9]+-g[0-9a-f]+(?:-dirty)?)?))$"));

} // namespace

VersionTable::VersionTable(const char* recordName, uint16_t tableType)
{
    m_table.header = makeTableHeader(static_cast<ALDO_TBL_TYPE>(tableType), sizeof(ALDO_TBL_VERSION));
    QStringList lines;
    if (!nivra_system::VersionInfo::readVersionInfo(QString::fromLatin1(recordName), lines) || lines.size() < 2)
        return;
    const QString& version = lines.at(1);
    const QRegularExpressionMatch match = VERSION_PATTERN.match(version);
    if (!match.hasMatch()) {
        NLOG_ERROR(nivra::loggers::PALDO, "Failed to match version string: " << version);
        return;
    }
    // "abc_1.3rc2" yields "1.3" and "rc2": version 0x00010003, length 16 + 3 = 19. The dot becomes
    // a space because the stream would stop at it when reading the second number.
    m_table.version = versionStringToNumber(match.captured(1).replace(QLatin1Char('.'), QLatin1Char(' ')));
    m_text = match.captured(2).toLatin1();
    m_table.header.length = static_cast<uint16_t>(m_table.header.length + m_text.size());
}

uint32_t VersionTable::versionStringToNumber(const QString& text)
{
    QString copy = text;
    QTextStream stream(&copy, QIODevice::ReadOnly);
    uint32_t result = 0;
    for (int i = 0; i < 2; ++i) {
        uint16_t number = 0xFFFF;
        stream >> number;
        // A failed read may have changed `number`, and its status would stick to the next read;
        // "7" gives 0x0007FFFF.
        if (stream.status() != QTextStream::Ok) {
            number = 0xFFFF;
            stream.resetStatus();
        }
        result = (result << 16) | number;
    }
    return result;
}

} // namespace paldo
