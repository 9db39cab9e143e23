/*
 * Declares the abstract interface for storing a session's configurations, energy records and
 * metadata and for getting them back. A session is opened by create() or reopen(), the calls that
 * append, read or write carry no session name, and close() ends the access. Calls that take names,
 * such as remove() and getSessionNames(), address sessions by name instead.
 */
#pragma once

// Access to stored logging sessions. One object holds at most one open
// session: writers create, append and close; readers reopen read-only, read
// and close.

#include "kova/kovastructures.h"
#include "session/sessionconfig.h"
#include "session/sessionstructures.h"
#include "system/instrumentconfig.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace session {

// Forward declarations are enough because copy() takes both by reference; code that uses their
// members needs idatasink.h.
class IDataSink;
struct COPY_INFO;

class IDataStorage
{
public:
    // Results of append().
    enum APPEND_RESULT : int {
        APPEND_OK = 0,
        APPEND_NO_SPACE = 1,
        APPEND_WRITE_ERROR = 2,
    };

    virtual ~IDataStorage() = default;

    // The configurations are non-const references, so an implementation can change the caller's
    // objects.
    virtual bool create(const QString& name, SESSION_CONFIG& sessionConfig, kova::KOVA_DSP_CONFIG& dspConfig,
                        kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                        nivra_system::INSTRUMENT_CONFIG& instrumentConfig) = 0;
    virtual bool reopen(const QString& name, SESSION_CONFIG& sessionConfig, kova::KOVA_DSP_CONFIG& dspConfig,
                        kova::KOVA_DSP_PROBE_CONFIG& probeConfig,
                        nivra_system::INSTRUMENT_CONFIG& instrumentConfig) = 0;
    virtual bool close() = 0;
    virtual bool getSessionNames(QList<QString>& names) = 0;
    virtual bool remove(const QStringList& names) = 0;
    // Success is APPEND_OK, which is 0, so the result must be compared with the enum: tested as a
    // bool, success would read as false.
    virtual int append(const kova::KOVA_TREND_ENERGY& record) = 0;
    virtual int append(const kova::KOVA_DEMAND_ENERGY& record) = 0;
    // The range is passed here and again to readMoreTrendData(); the records and the flag come
    // back by reference beside the bool.
    virtual bool readTrendData(const kova::KOVA_DATE_TIME& from, const kova::KOVA_DATE_TIME& to,
                               QList<kova::KOVA_TREND_ENERGY>& records, bool& more) = 0;
    virtual bool readMoreTrendData(const kova::KOVA_DATE_TIME& from, const kova::KOVA_DATE_TIME& to,
                                   QList<kova::KOVA_TREND_ENERGY>& records, bool& more) = 0;
    virtual bool readDemandData(const kova::KOVA_DATE_TIME& from, const kova::KOVA_DATE_TIME& to,
                                QList<kova::KOVA_DEMAND_ENERGY>& records, bool& more) = 0;
    virtual bool readMoreDemandData(const kova::KOVA_DATE_TIME& from, const kova::KOVA_DATE_TIME& to,
                                    QList<kova::KOVA_DEMAND_ENERGY>& records, bool& more) = 0;
    // The argument's type selects the overload, so the variable passed decides which metadata is
    // read.
    virtual bool read(META_TREND_ENERGY& meta) = 0;
    virtual bool read(META_DEMAND_ENERGY& meta) = 0;
    virtual bool read(META_SESSION_DATA& meta) = 0;
    virtual bool read(META_TREND_OVERVIEW& overview) = 0;
    // Of the four types read() accepts, this is the one that can also be written by itself.
    virtual bool write(const META_TREND_OVERVIEW& overview) = 0;
    virtual bool copy(IDataSink& sink, COPY_INFO& info) = 0;
    virtual bool isEmpty() = 0;
    virtual bool setEnergyCost(float cost) = 0;
    virtual bool setDescription(const QString& description) = 0;
    virtual uint32_t getSessionInode(const QString& name) = 0;
};

} // namespace session
