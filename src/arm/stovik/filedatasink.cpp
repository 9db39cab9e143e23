/*
 * Writes a transfer's blocks to a file and afterwards completes the file's header from the FIN
 * table at its end. open comes first, then transfer once per block; endsWithFinTable and
 * adjustHeaderData belong after the last block, since both move the file position that transfer
 * writes at. The transfer state is checked before each write, so a cancel takes effect at the next
 * block.
 */
#include "stovik/filedatasink.h"

#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace stovik {

namespace {

// Little-endian whatever the host: bytes 0x34 0x12 give 0x1234. The uint8_t casts keep a byte
// above 0x7F from being sign-extended where char is signed.
uint16_t readU16(const char* bytes)
{
    return static_cast<uint16_t>(uint8_t(bytes[0]) | (uint8_t(bytes[1]) << 8));
}

} // namespace

FileDataSink::FileDataSink(const QString& sinkId)
    : QObject(nullptr), m_eTransferState(session::TRANSFER_OK), m_sinkId(sinkId.toUtf8().toStdString())
{ }

FileDataSink::~FileDataSink()
{
    // An exception leaving a destructor would end the program, so it is logged here.
    try {
        m_file.close();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

bool FileDataSink::open(const QString& fileName)
{
    m_file.close();
    m_file.setFileName(fileName);
    // Off the instrument a stick is a directory that the mount stand-in
    // shows through links, and pulling it leaves an open file writable
    // where the instrument's writes fail: the name is watched instead.
    m_standInName = nivra::isOffDevice() ? QFile::encodeName(fileName).toStdString() : std::string();
    // Read access is needed to look at the FIN table and header later; unbuffered, so that a
    // failing write shows in transfer itself.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_SINK, "Failed to open " << fileName << " file.");
        return false;
    }
    return true;
}

void FileDataSink::close()
{
    m_file.close();
}

void FileDataSink::deleteFile()
{
    m_file.close();
    if (!m_file.remove())
        NLOG_ERROR(nivra::loggers::FILE_DATA_SINK, "Failed to remove " << m_file.fileName() << " file.");
}

bool FileDataSink::endsWithFinTable()
{
    const qint64 size = m_file.size();
    char start[4];
    // The size test comes first, so a file shorter than the table never leads to a negative seek.
    return size >= FIN_TABLE_SIZE && m_file.seek(size - FIN_TABLE_SIZE) && m_file.read(start, 4) == 4 &&
           readU16(start) == FIN_TABLE_TYPE && readU16(start + 2) == FIN_TABLE_SIZE;
}

bool FileDataSink::adjustHeaderData()
{
    const qint64 size = m_file.size();
    if (size < FIN_TABLE_SIZE || !m_file.seek(size - FIN_TABLE_SIZE)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_SINK, "Failed to seek to the end of the file");
        return false;
    }
    char fin[FIN_TABLE_SIZE];
    if (m_file.read(fin, FIN_TABLE_SIZE) != FIN_TABLE_SIZE) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_SINK, "Failed to read FIN table.");
        return false;
    }
    if (!m_file.seek(0)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_SINK, "Failed to seek to the beginingn of the file.");
        return false;
    }
    char header[MESSAGE_HEADER_SIZE];
    if (m_file.read(header, MESSAGE_HEADER_SIZE) != MESSAGE_HEADER_SIZE) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_SINK, "Failed to read DOWNLOAD meassage header");
        return false;
    }
    // Table bytes 16-19 go to header bytes 4-7, 4-11 to 8-15 and 20-27 to 16-23; the rest of the
    // header is written back as read.
    std::memcpy(header + 4, fin + 16, 4);
    std::memcpy(header + 8, fin + 4, 8);
    std::memcpy(header + 16, fin + 20, 8);
    m_file.seek(0);
    return m_file.write(header, MESSAGE_HEADER_SIZE) == MESSAGE_HEADER_SIZE && m_file.flush();
}

bool FileDataSink::transfer(const void* data, size_t size)
{
    if (m_eTransferState == session::TRANSFER_CANCELED) {
        NLOG_INFO(nivra::loggers::FILE_DATA_SINK, "Transfer canceled!");
        return false;
    }
    if (m_eTransferState == session::TRANSFER_FAILED) {
        NLOG_INFO(nivra::loggers::FILE_DATA_SINK, "Transfer failed!");
        return false;
    }
    // A file whose name leads nowhere any more was on a stick that has been
    // pulled: its write counts as failed.
    if (m_file.write(static_cast<const char*>(data), qint64(size)) != qint64(size) ||
        (!m_standInName.empty() && ::access(m_standInName.c_str(), F_OK) != 0)) {
        NLOG_ERROR(nivra::loggers::FILE_DATA_SINK, "Failed to write data to " << m_file.fileName() << " file.");
        return false;
    }
    return true;
}

void FileDataSink::setTransferState(session::ETransferState state)
{
    // open does not reset the state, so a cancelled sink refuses blocks until TRANSFER_OK is set
    // here.
    m_eTransferState = state;
}

session::ETransferState FileDataSink::getTransferState() const
{
    return m_eTransferState;
}

const char* FileDataSink::getSinkId() const
{
    // The pointer holds as long as the sink: m_sinkId is not changed after construction.
    return m_sinkId.c_str();
}

void FileDataSink::cancelTransfer()
{
    setTransferState(session::TRANSFER_CANCELED);
}

} // namespace stovik
