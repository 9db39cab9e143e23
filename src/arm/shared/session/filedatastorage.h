#pragma once

// The sessions stored on the data partition, one directory per session
// below the session directory: creating and appending record by record
// (meltra), reopening read-only to read records by time range, statistics
// and overview (GUI, services), transfer as PC data-transfer tables, names,
// removal, and the accounting of the space a session needs.
//
// This class keeps the open session: its data files, its record files
// (trend, demand and session statistics, the trend overview) and its
// configuration. The parts it is built of:
//   SessionDirectory   names, validation and paths of session directories
//   TableFile          a data file of whole tables (append, trim, range read)
//   RecordFile         a file of one record, rewritten where it changed
//   ConfigurationFile  "configuration.bin"
//   TransferWriter     the PC data-transfer tables
//   SessionSpace       space on the data partition
//
// Files that survive power loss and full disks: each data table reaches its
// file in one write and is cut off again when that write fails, a session
// reopened for writing first drops a trailing table that a crash cut short,
// and readers only ever see whole tables. Names from outside become paths
// only after validation and never lead out of the session directory.

#include "session/idatastorage.h"
#include "session/filelock.h"
#include "session/metatrendoverview.h"
#include "session/recordfile.h"
#include "session/sessionspace.h"
#include "session/sessionstatistics.h"
#include "session/tablefile.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

class QBuffer;
class QDataStream;
class QIODevice;

namespace session {

class FileDataStorage : public IDataStorage
{
public:
    static const QString s_trend;
    static const QString s_trendMeta;
    static const QString s_demand;
    static const QString s_demandMeta;
    static const QString s_sessionMeta;
    static const QString s_overviewMeta;
    static const QString s_config;
    static const QString s_counterFileName;
    // Name of the lock that guards every "session-meta.bin" across programs.
    static const QString s_sessionMetaLockName;

    // Always kept free on the data partition.
    static constexpr size_t SAFETY_MARGIN_BYTES = session::SessionSpace::SAFETY_MARGIN_BYTES;
    static constexpr int LOG_FILE_RESERVE_COUNT = session::SessionSpace::LOG_FILE_RESERVE_COUNT;
    static constexpr unsigned SESSION_NAME_INDEX_MAX = 999;
    // Records delivered by one range-read call at most.
    static constexpr int READ_BATCH_RECORDS = session::TrendTableFile::READ_BATCH_RECORDS;

    FileDataStorage();
    ~FileDataStorage() override;

    FileDataStorage(const FileDataStorage&) = delete;
    FileDataStorage& operator=(const FileDataStorage&) = delete;

    bool create(const QString& name, SESSION_CONFIG& sessionConfig, kova::KOVA_DSP_CONFIG& dspConfig,
                kova::KOVA_DSP_PROBE_CONFIG& probeConfig, nivra_system::INSTRUMENT_CONFIG& instrumentConfig) override;
    bool reopen(const QString& name, SESSION_CONFIG& sessionConfig, kova::KOVA_DSP_CONFIG& dspConfig,
                kova::KOVA_DSP_PROBE_CONFIG& probeConfig, nivra_system::INSTRUMENT_CONFIG& instrumentConfig) override;
    bool close() override;
    bool getSessionNames(QList<QString>& names) override;
    bool remove(const QStringList& names) override;
    int append(const kova::KOVA_TREND_ENERGY& record) override;
    int append(const kova::KOVA_DEMAND_ENERGY& record) override;
    bool readTrendData(const kova::KOVA_DATE_TIME& from, const kova::KOVA_DATE_TIME& to,
                       QList<kova::KOVA_TREND_ENERGY>& records, bool& more) override;
    bool readMoreTrendData(const kova::KOVA_DATE_TIME& from, const kova::KOVA_DATE_TIME& to,
                           QList<kova::KOVA_TREND_ENERGY>& records, bool& more) override;
    bool readDemandData(const kova::KOVA_DATE_TIME& from, const kova::KOVA_DATE_TIME& to,
                        QList<kova::KOVA_DEMAND_ENERGY>& records, bool& more) override;
    bool readMoreDemandData(const kova::KOVA_DATE_TIME& from, const kova::KOVA_DATE_TIME& to,
                            QList<kova::KOVA_DEMAND_ENERGY>& records, bool& more) override;
    bool read(META_TREND_ENERGY& meta) override;
    bool read(META_DEMAND_ENERGY& meta) override;
    bool read(META_SESSION_DATA& meta) override;
    bool read(META_TREND_OVERVIEW& overview) override;
    bool write(const META_TREND_OVERVIEW& overview) override;
    bool copy(IDataSink& sink, COPY_INFO& info) override;
    bool isEmpty() override;
    bool setEnergyCost(float cost) override;
    bool setDescription(const QString& description) override;
    uint32_t getSessionInode(const QString& name) override;

    bool isSessionOpen() const;
    // Marks a writer's session that is pending or recording closed in its
    // record now, its files staying open (close() does it too). The record
    // is rewritten in place, so this needs no free space.
    bool markClosed();
    // Closes the open session's files with its record as it stands: only
    // the writer stops, and a later create takes the session up again.
    bool closeUnfinished();
    // The record of a session that create took up again says what the
    // session is now: `state` pending (1) or recording (2). It may say done
    // when an earlier writer's close marked it so.
    bool setResumedState(int32_t state);
    // Passes the tables of `device` to the sink, one whole table at a time.
    bool transferContent(const QString& name, QIODevice& device, IDataSink& sink, COPY_INFO& info);
    // Writes the three configuration tables of the open session.
    bool convertConfigToAldoFormat(QBuffer& buffer);

    // The session directory (below NIVRA_ROOT off-device).
    static QDir baseDir();
    static bool validateSessionFilename(const QString& name);
    static bool sessionExists(const QString& name);
    static bool generateSessionName(const QString& prefix, QString& name);
    static size_t getSessionTransferSize(const QStringList& names);
    // Bytes of the three configuration tables that open every transfer.
    static size_t getConfigTablesSize();

    // The configuration stream of "configuration.bin"; false on a short or
    // damaged stream (logged).
    static bool readConfigurationStream(QDataStream& stream, kova::KOVA_DSP_CONFIG& dspConfig,
                                        kova::KOVA_DSP_PROBE_CONFIG& probeConfig, SESSION_CONFIG& sessionConfig,
                                        nivra_system::INSTRUMENT_CONFIG& instrumentConfig);
    static bool writeConfigurationStream(QDataStream& stream, const kova::KOVA_DSP_CONFIG& dspConfig,
                                         const kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                                         const SESSION_CONFIG& sessionConfig,
                                         const nivra_system::INSTRUMENT_CONFIG& instrumentConfig);

    static bool remountDataPartition();
    static bool getStorageInfo(size_t& used, size_t& available);
    static bool isAvailableSpaceFor(size_t bytes);
    static size_t getMaxConfigSize();
    static size_t getFixedSessionSize();
    static size_t getRequiredSpace(size_t duration, size_t trendInterval, size_t demandInterval);
    static size_t getMaxDuration(size_t freeBytes, size_t trendInterval, size_t demandInterval);
    static int getLogDirSize();

private:
    // The path of a session directory for a name from outside, or "" when
    // the name is not valid or its entry is not a plain directory.
    static QString sessionDirectory(const QString& name, bool mustExist);

    bool openDataFiles(QIODevice::OpenMode mode);
    void closeDataFiles();
    bool readMetaFiles();
    bool writeMetaFiles();
    bool transferMetaFiles(bool write);
    bool openStorage(const QString& name, QIODevice::OpenMode mode, SESSION_CONFIG& sessionConfig,
                     kova::KOVA_DSP_CONFIG& dspConfig, kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                     nivra_system::INSTRUMENT_CONFIG& instrumentConfig);
    bool reopenExisting(const QString& name, SESSION_CONFIG& sessionConfig, kova::KOVA_DSP_CONFIG& dspConfig,
                        kova::KOVA_DSP_PROBE_CONFIG& probeConfig, nivra_system::INSTRUMENT_CONFIG& instrumentConfig);
    bool layOutNewSession(const QString& name, bool truncate, SESSION_CONFIG& sessionConfig,
                          kova::KOVA_DSP_CONFIG& dspConfig, kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                          nivra_system::INSTRUMENT_CONFIG& instrumentConfig);
    void takeCountsFromTables(bool writable);
    bool holdsRecordedData(const QString& directory) const;
    void setOverviewRange(const SESSION_CONFIG& sessionConfig, const kova::KOVA_DSP_CONFIG& dspConfig);
    void initSessionMetaData(const QString& name, const SESSION_CONFIG& sessionConfig);
    bool updateSessionMetaData(int32_t state, uint32_t bytes);
    void adjustTrendOverviewMetaData(const kova::KOVA_TREND_ENERGY& record);

    bool storeConfiguration(const kova::KOVA_DSP_CONFIG& dspConfig, const kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                            const SESSION_CONFIG& sessionConfig,
                            const nivra_system::INSTRUMENT_CONFIG& instrumentConfig);
    bool loadConfiguration(kova::KOVA_DSP_CONFIG& dspConfig, kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                           SESSION_CONFIG& sessionConfig, nivra_system::INSTRUMENT_CONFIG& instrumentConfig);
    void computePowerThresholds(const kova::KOVA_DSP_CONFIG& dspConfig, const kova::KOVA_DSP_PROBE_CONFIG& probeConfig);
    template <class Apply>
    bool setOnDiskSessionConfigMember(Apply apply);

    QDir m_currentDir;
    session::TrendTableFile m_trendData;
    session::RecordFile m_trendMeta;
    session::DemandTableFile m_demandData;
    session::RecordFile m_demandMeta;
    session::RecordFile m_sessionMetaFile;
    session::RecordFile m_overviewFile;
    // Kept open: the session record is written under its lock on every append.
    session::LockFile m_sessionMetaLockFile;
    META_TREND_ENERGY m_trendMetaData;
    META_DEMAND_ENERGY m_demandMetaData;
    META_SESSION_DATA m_sessionMetaData;
    META_TREND_OVERVIEW m_overviewData;
    storage::MetaTrendOverview m_overview;
    uint16_t m_topology;
    float m_powerThresholds[PHASE_COUNT_WITH_TOTAL];
    int m_phaseCount;
};

} // namespace session
