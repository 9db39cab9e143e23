/*
 * Keeps everything known about one session in a single implicitly shared block,
 * LoggingSessionData, and wraps it in a QObject that gives access to it. The inline getters read
 * straight from that block, some through the timing object inside the user's settings, while the
 * non-const methods are the way to change it. The stream operators are friends so that they can
 * reach the block itself. Two small structs at the end carry changes to a stored session without
 * needing a LoggingSession.
 */
#pragma once

// The description and state of one logging session: its name, the user's
// settings, the configurations in force when it was set up and the
// whole-session statistics. It travels between the programs as one stream
// image, so the stream layout is binding for every program.

#include "session/sessionconfig.h"
#include "session/sessionstructures.h"
#include "system/instrumentconfig.h"

#include <QDateTime>
#include <QObject>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>

#include <string>

namespace session {

using InstrumentConfig = nivra_system::INSTRUMENT_CONFIG;

// The numbers are spelled out because the state is kept and handed out as a plain int32_t and
// compared with these values. Renumbering them would change the meaning of a state that was
// already written or sent by another program.
enum SESSION_STATE : int32_t {
    SESSION_STATE_IDLE = 0,
    SESSION_STATE_PENDING = 1,
    SESSION_STATE_ACTIVE = 2,
    SESSION_STATE_DONE = 3,
};

// Takes an int rather than SESSION_STATE, so the result of getState() can be passed without a
// cast; the argument may therefore lie outside the enum.
QString sessionStateName(int state);

// QSharedData adds the reference count that QSharedDataPointer works with. A detach copies this
// whole block, so a new member has to be copyable and makes each detach dearer.
class LoggingSessionData : public QSharedData
{
public:
    LoggingSessionData();

    // Separate from config.name: getName() returns this one and getConfigName() the other, so code
    // that changes one has to consider whether the two must still agree.
    QString name;
    SESSION_CONFIG config;
    META_SESSION_DATA sessionData;
    kova::KOVA_DSP_CONFIG dspConfig;
    kova::KOVA_DSP_PROBE_CONFIG probeConfig;
    InstrumentConfig instrumentConfig;
    META_TREND_ENERGY trendMeta;
    META_DEMAND_ENERGY demandMeta;
};

// A QObject cannot be copied or assigned, so contents are passed between sessions with copyFrom()
// or setData() instead. References returned by the getters point into the shared block and should
// not be kept across a change to the session, which may move it to another block.
class LoggingSession : public QObject
{
    Q_OBJECT
public:
    // Intervals a new session is set up with.
    static constexpr uint32_t DEFAULT_TREND_INTERVAL = 60;
    // One default demand interval spans five default trend intervals: 300 / 60 = 5.
    static constexpr uint32_t DEFAULT_DEMAND_INTERVAL = 300;

    explicit LoggingSession(QObject* parent = nullptr);
    LoggingSession(const QString& name, const QString& description, int durationOption, int customSeconds,
                   const kova::KOVA_DSP_CONFIG& dspConfig, const kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                   const InstrumentConfig& instrumentConfig, QObject* parent = nullptr);
    ~LoggingSession() override;

    void reset();
    void setData(const QString& name, const SESSION_CONFIG& config, const META_SESSION_DATA& sessionData,
                 const kova::KOVA_DSP_CONFIG& dspConfig, const kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                 const InstrumentConfig& instrumentConfig, const META_TREND_ENERGY& trendMeta,
                 const META_DEMAND_ENERGY& demandMeta);
    void copyFrom(const LoggingSession& other);
    void setup(const QString& name, const QString& description, int durationOption,
               const kova::KOVA_DSP_CONFIG& dspConfig, const InstrumentConfig& instrumentConfig);
    void prepareForStart();
    void markDone();

    void setName(const QString& name);
    void setDescription(const QString& description);
    void setEnergyCost(float cost);
    void setTiming(const SessionTiming& timing);
    void setStudyType(uint16_t studyType);
    void setDspConfig(const kova::KOVA_DSP_CONFIG& config);
    void setProbeConfig(const kova::KOVA_DSP_PROBE_CONFIG& config);
    void setInstrumentConfig(const InstrumentConfig& config);
    void alignStartTime();
    void adjustDurationToFreeSpace();
    void stampDspConfigStartTime();
    // These three hand out writable references into the block. Fetch the reference anew for each
    // update: if the block becomes shared after the call, writing through an old reference skips
    // the detach and changes the other holder's data too.
    META_SESSION_DATA& getMetaSessionData();
    META_TREND_ENERGY& getMetaTrendEnergyForUpdate();
    META_DEMAND_ENERGY& getMetaDemandEnergyForUpdate();

    const QString& getName() const { return d->name; }
    // Converts to UTF-8 and builds a new string on each call, unlike getName(), which returns a
    // reference.
    std::string getNameStdString() const { return d->name.toStdString(); }
    const QString& getConfigName() const { return d->config.name; }
    const QString& getDescription() const { return d->config.description; }
    float getEnergyCost() const { return d->config.energyCost; }
    const SESSION_CONFIG& getSessionConfig() const { return d->config; }
    const SessionTiming& getTiming() const { return d->config.timing; }
    const kova::KOVA_DSP_CONFIG& getDspConfig() const { return d->dspConfig; }
    const kova::KOVA_DSP_PROBE_CONFIG& getProbeConfig() const { return d->probeConfig; }
    const InstrumentConfig& getInstrumentConfig() const { return d->instrumentConfig; }
    const META_SESSION_DATA& getSessionData() const { return d->sessionData; }
    const META_TREND_ENERGY& getMetaTrendEnergy() const { return d->trendMeta; }
    const META_DEMAND_ENERGY& getMetaDemandEnergy() const { return d->demandMeta; }
    const kova::KOVA_DATE_TIME& getTrendMetaEndTime() const { return d->trendMeta.end; }
    const kova::KOVA_DATE_TIME& getDemandMetaEndTime() const { return d->demandMeta.end; }
    uint32_t getTrendRecordCount() const { return d->trendMeta.recordCount; }
    uint32_t getDemandRecordCount() const { return d->demandMeta.recordCount; }
    // Either kind of record is enough: with 0 trend records and 1 demand record the sum is 1 and
    // the result is true.
    bool hasRecords() const { return getTrendRecordCount() + getDemandRecordCount() != 0; }
    // Returned as the raw number, not as SESSION_STATE, so a value the enum does not know is
    // passed on unchanged.
    int32_t getState() const { return d->sessionData.state; }
    bool isPending() const { return getState() == SESSION_STATE_PENDING; }
    bool isPendingOrActive() const;
    bool isNotIdle() const;
    QDateTime getPlannedStartTime() const { return getTiming().getPlannedStartTime(); }
    QDateTime getPlannedEndTime() const { return getTiming().getPlannedEndTime(); }
    int getDurationOption() const { return getTiming().getDurationOption(); }
    int getPlannedDuration() const { return getTiming().getPlannedDuration(); }
    qint64 getMSecsToStart() const;
    qint64 getMSecsToEnd() const;
    QDateTime getActualStartTime() const;
    QDateTime getActualEndTime() const;
    int getActualDuration() const;
    int getElapsedSeconds() const;
    int getSecondsToNextInterval() const;
    uint32_t getStoredByteCount() const { return d->sessionData.storedByteCount; }
    // The study type has no field of its own in the session; it is read from the DSP
    // configuration, so replacing that configuration can also change what isLoadStudy() answers.
    uint16_t getStudyType() const { return d->dspConfig.studyType; }
    bool isLoadStudy() const { return getStudyType() == kova::STUDY_TYPE_LOAD; }
    bool isLoadStudyBelowTen() const;
    bool isLoadStudyFromTen() const;
    bool isTopologyInSet() const;
    QString getTimeZone() const;
    // Unit texts of the sensors the session's configuration selects for the
    // two AUX inputs.
    QString getAux1SensorUnit() const;
    QString getAux2SensorUnit() const;
    bool isWithinSession(const kova::KOVA_DATE_TIME& begin, const kova::KOVA_DATE_TIME& end) const;

    friend QDataStream& operator<<(QDataStream& stream, const LoggingSession& session);
    friend QDataStream& operator>>(QDataStream& stream, LoggingSession& session);

private:
    void applyDefaults();

    // Access through a const method leaves the block shared; access through a non-const method
    // first copies it if another pointer holds it too. Marking a reading method const therefore
    // also avoids a needless copy.
    QSharedDataPointer<LoggingSessionData> d;
};

QDataStream& operator<<(QDataStream& stream, const LoggingSession& session);
QDataStream& operator>>(QDataStream& stream, LoggingSession& session);

// Changes the user may make to a stored session.
struct SESSION_MODIFICATION_DATA
{
    QString name;
    QString description;
    // Needs its initializer because a plain float would start out indeterminate, whereas the two
    // strings start empty by themselves.
    float energyCost = 0.0f;
};

// A recomputed overview for a stored session.
struct SESSION_OVERVIEW_MODIFICATION_DATA
{
    QString name;
    META_TREND_OVERVIEW overview;
};

// QDataStream stores no field names, so both operators of a pair must handle the same fields in
// the same order.
QDataStream& operator<<(QDataStream& stream, const SESSION_MODIFICATION_DATA& data);
QDataStream& operator>>(QDataStream& stream, SESSION_MODIFICATION_DATA& data);
QDataStream& operator<<(QDataStream& stream, const SESSION_OVERVIEW_MODIFICATION_DATA& data);
QDataStream& operator>>(QDataStream& stream, SESSION_OVERVIEW_MODIFICATION_DATA& data);

} // namespace session
