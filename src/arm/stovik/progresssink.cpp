#include "stovik/progresssink.h"

#include "ipc/defaultresponse.h"
#include "ipc/ipcclienttimeouthandler.h"
#include "nivra/logging.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes per second of a copy to a typical stick.
constexpr int32_t ESTIMATE_BYTES_PER_SECOND = 302080;
// Above this the job is cut into 1024 report steps.
constexpr float LARGE_JOB_BYTES = 167772160.0f;
// 1019 / 167772160 in single precision, so that both formulas meet at
// LARGE_JOB_BYTES.
constexpr float STEP_COEFFICIENT = 6.0737134e-6f;

void copyText(char (&field)[ipc::FILE_COPY_TEXT_SIZE], const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, utf8.constData(), std::min(sizeof(field), size_t(utf8.size())));
}

} // namespace

namespace stovik {

ProgressSink::ProgressSink(ipc::IpcClientTimeoutHandler* handler, uint32_t startBytes, uint32_t totalBytes,
                           uint32_t fileCount)
    : m_pDataSink(nullptr)
    , m_progress()
    , m_pTimeoutHandler(handler)
    , m_reportStep(reportStep(totalBytes))
    , m_reportCount(0)
    , m_transferredBytes(0)
    , m_stopped(false)
{
    m_progress.fileCount = fileCount;
    m_progress.startBytes = startBytes;
    m_progress.doneBytes = startBytes;
    m_progress.totalBytes = totalBytes;
    m_progress.remainingSeconds = -1;
    m_progress.finalizing = 0;
}

ProgressSink::~ProgressSink()
{
    m_pDataSink = nullptr;
}

uint32_t ProgressSink::reportStep(uint32_t totalBytes)
{
    // Every operation rounded to single precision, as the GUI's expectations
    // of the report count were worked out that way.
    const volatile float total = static_cast<float>(totalBytes);
    float step;
    if (total > LARGE_JOB_BYTES) {
        const volatile float scaled = total * 0.0009765625f;
        step = scaled;
    } else {
        const volatile float parts = total * STEP_COEFFICIENT;
        const volatile float partsPlus = parts + 5.0f;
        const volatile float quotient = total / partsPlus;
        step = quotient;
    }
    const uint32_t result = static_cast<uint32_t>(step);
    return result == 0 ? 1 : result;
}

int32_t ProgressSink::estimateSeconds(uint32_t remainingBytes)
{
    int32_t seconds = static_cast<int32_t>(remainingBytes) / ESTIMATE_BYTES_PER_SECOND + 1;
    if (seconds % 5 != 0)
        seconds = seconds + 5 - seconds % 5;
    return seconds;
}

void ProgressSink::setCurrentFile(const QString& destinationPath)
{
    const QStringList parts = destinationPath.split(QLatin1Char('/'));
    copyText(m_progress.fileName, parts.last());
    copyText(m_progress.destination, parts.mid(2, parts.size() - 3).join(QLatin1Char('/')));
}

bool ProgressSink::transfer(const void* data, size_t size)
{
    if (!m_pDataSink) {
        NLOG_ERROR(nivra::loggers::PROGRESS_SINK,
                   " SW BUG: m_pDataSink is NULL and it should not be, transfer failed.");
        return false;
    }
    if (stopNoticed())
        return false;
    if (!m_pDataSink->transfer(data, size)) {
        NLOG_ERROR(nivra::loggers::PROGRESS_SINK, "Low level transfer failed!");
        setTransferState(session::TRANSFER_FAILED);
        return false;
    }
    // What the chain writes after the stop to close its stream goes
    // unreported: no one waits for the progress any more.
    if (m_stopped)
        return true;
    if (!updateProgress(size)) {
        // A report that the stop cut short is no failure to tell of.
        if (!stopNoticed())
            NLOG_ERROR(nivra::loggers::PROGRESS_SINK, "Failed to publish progress to UI!");
        return false;
    }
    return true;
}

bool ProgressSink::stopNoticed()
{
    if (m_stopped || !m_pTimeoutHandler->waitsCut())
        return false;
    m_stopped = true;
    setTransferState(session::TRANSFER_CANCELED);
    return true;
}

bool ProgressSink::updateProgress(size_t bytes)
{
    m_transferredBytes += static_cast<uint32_t>(bytes);
    if (m_transferredBytes >= m_progress.totalBytes) {
        m_progress.doneBytes = m_progress.totalBytes;
        ++m_reportCount;
        m_progress.remainingSeconds = estimateSeconds(0);
        return communicate();
    }
    m_progress.doneBytes = m_transferredBytes;
    if (m_transferredBytes / m_reportStep < m_reportCount)
        return true;
    ++m_reportCount;
    m_progress.remainingSeconds = estimateSeconds(m_progress.totalBytes - m_transferredBytes);
    return communicate();
}

bool ProgressSink::communicate()
{
    if (!m_pTimeoutHandler->sendRequest(ipc::IPC_MSG_LOCK_USER_INTERFACE_FILE_COPY, m_progress, true)) {
        if (!m_pTimeoutHandler->waitsCut())
            NLOG_ERROR(nivra::loggers::PROGRESS_SINK, "Failed to transfer IPC_MSG_LOCK_USER_INTERFACE message.");
        return false;
    }
    ipc::DEFAULT_RESPONSE response;
    if (!m_pTimeoutHandler->getSynchronousResponseData(response)) {
        NLOG_ERROR(nivra::loggers::PROGRESS_SINK,
                   "Failed to retrieve response to IPC_MSG_LOCK_USER_INTERFACE message.");
        return false;
    }
    if (static_cast<int16_t>(response.status) == 0)
        return true;
    setTransferState(session::TRANSFER_CANCELED);
    return false;
}

bool ProgressSink::reportFinalizing()
{
    std::memset(m_progress.fileName, 0, sizeof(m_progress.fileName));
    m_progress.finalizing = 1;
    m_progress.doneBytes = m_progress.totalBytes;
    // The job's chain is detached by now, so a cancel still standing in the
    // GUI's answer finds no sink: the service logs report that as they
    // always have, and the job's status carries the outcome.
    return communicate();
}

bool ProgressSink::unlockUserInterface()
{
    return m_pTimeoutHandler->sendRequest(ipc::IPC_MSG_UNLOCK_USER_INTERFACE, false);
}

void ProgressSink::setTransferState(session::ETransferState state)
{
    if (!m_pDataSink) {
        NLOG_ERROR(nivra::loggers::PROGRESS_SINK,
                   " SW BUG: m_pDataSink is NULL and it should not be, transfer state was not set.");
        return;
    }
    m_pDataSink->setTransferState(state);
}

session::ETransferState ProgressSink::getTransferState() const
{
    if (!m_pDataSink) {
        NLOG_ERROR(nivra::loggers::PROGRESS_SINK,
                   "Failed to retrieve transfer state, returning TRANSFER_FAILED state.");
        return session::TRANSFER_FAILED;
    }
    return m_pDataSink->getTransferState();
}

const char* ProgressSink::getSinkId() const
{
    if (!m_pDataSink) {
        NLOG_FATAL(nivra::loggers::PROGRESS_SINK, "The m_pDataSink not set!");
        std::abort();
    }
    return m_pDataSink->getSinkId();
}

} // namespace stovik
