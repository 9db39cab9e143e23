#pragma once

#include "paldo/paldostructures.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace paldo {

// One version entry of the PC data transfer, read from a program's version
// record: the table and the version suffix that follows it ("rc2", ".4",
// "-12-gabc123-dirty"). A record that is missing or does not parse gives
// version 0 and no suffix.
class VersionTable
{
public:
    VersionTable(const char* recordName, uint16_t tableType);

    const ALDO_TBL_VERSION& table() const { return m_table; }
    const QByteArray& text() const { return m_text; }

    // "1 3" gives 0x00010003; a number that cannot be read counts as 0xFFFF.
    static uint32_t versionStringToNumber(const QString& text);

private:
    ALDO_TBL_VERSION m_table{};
    QByteArray m_text;
};

} // namespace paldo
