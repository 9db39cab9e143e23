#pragma once

#include "session/idatasink.h"

#include <QFile>
#include <QObject>
#include <QString>

#include <string>

namespace stovik {

// Writes a byte stream into one file at a time, for the copies to a memory
// stick. It keeps the transfer state of the sink chain in front of it:
// once cancelled or failed it refuses further blocks. After a complete
// session export it completes the reply's message header from the FIN table
// at the end of the file, since the header was written before the length
// and the time stamps were known.
//
// A local object of one copy job; used by the copy thread only.
class FileDataSink : public QObject, public session::IDataSink
{
    Q_OBJECT

public:
    static constexpr qint64 MESSAGE_HEADER_SIZE = 32;
    static constexpr qint64 FIN_TABLE_SIZE = 64;
    static constexpr uint16_t FIN_TABLE_TYPE = 49;

    // `sinkId` is the owner under which the job holds the device lock.
    explicit FileDataSink(const QString& sinkId);
    ~FileDataSink() override;

    // Opens `fileName` for reading and writing, emptied. The transfer
    // state is not touched.
    bool open(const QString& fileName);
    void close();
    // Closes and removes the current file.
    void deleteFile();
    // Copies the FIN table's length and time stamps into the message header
    // at the start of the open file, taking its last 64 bytes for the FIN
    // table; false (file unchanged) when it is shorter. Whether the reply
    // was written to its end is the caller's to ask first (endsWithFinTable).
    bool adjustHeaderData();
    // True when the open file's last 64 bytes carry a FIN table's type and
    // length: the reply was written to its end.
    bool endsWithFinTable();
    // Bytes in the current file.
    qint64 size() const { return m_file.size(); }

    bool transfer(const void* data, size_t size) override;
    void setTransferState(session::ETransferState state) override;
    session::ETransferState getTransferState() const override;
    const char* getSinkId() const override;

public slots:
    void cancelTransfer();

private:
    session::ETransferState m_eTransferState;
    QFile m_file;
    std::string m_sinkId;
    // Off the instrument, the name of the open file as the system takes it.
    std::string m_standInName;
};

} // namespace stovik
