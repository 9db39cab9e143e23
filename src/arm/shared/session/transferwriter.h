#pragma once

// A stored session as PC data-transfer tables: the three configuration
// tables that open every transfer, then the session's data tables as they
// are stored, one whole table at a time to the sink. A table cut short at
// the end of a file is left out; a table that claims less than a header
// ends the transfer as a failure.

#include "kova/kovastructures.h"
#include "session/sessionconfig.h"
#include "system/instrumentconfig.h"

#include <QString>
#include <QStringList>

#include <cstddef>

class QIODevice;

namespace session {

class IDataSink;
struct COPY_INFO;

class TransferWriter
{
public:
    // Bytes of the three configuration tables.
    static size_t configTablesSize();

    // Writes the download-info, unit-name and energy-settings tables.
    static bool writeConfigTables(QIODevice& target, const kova::KOVA_DSP_CONFIG& dspConfig,
                                  const kova::KOVA_DSP_PROBE_CONFIG& probeConfig, const SESSION_CONFIG& sessionConfig,
                                  const nivra_system::INSTRUMENT_CONFIG& instrumentConfig);

    // Passes the tables of `device` (named `name` in the log) to the sink
    // and adds them to `info`, whose session start becomes `sessionStart`.
    static bool transferTables(const QString& name, QIODevice& device, IDataSink& sink, COPY_INFO& info,
                               const kova::KOVA_DATE_TIME& sessionStart);

    // The bytes a transfer of the sessions `names` takes, estimated from
    // session records (`sessionRecordFile` in each session directory);
    // sessions that cannot be read count nothing.
    static size_t transferSize(const QStringList& names, const QString& sessionRecordFile);
};

} // namespace session
