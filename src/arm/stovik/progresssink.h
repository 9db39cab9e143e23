#pragma once

#include "ipc/filecopyprogress.h"
#include "session/idatasink.h"

#include <QString>

#include <cstdint>

namespace ipc {
class IpcClientTimeoutHandler;
}

namespace stovik {

// Sits in front of the sink chain of a copy to a memory stick: counts the
// bytes that pass and reports the progress to the GUI's lock screen at a
// bounded number of points; the GUI's answer carries the user's cancel back
// into the chain's transfer state. Each report is a synchronous request, so
// the report step grows with the job's size.
//
// The service's end cuts the waits of the handler's client: the copy then
// ends as at a cancel from the lock screen, without a report.
//
// A local object of one copy job; used by the copy thread only.
class ProgressSink : public session::IDataSink
{
public:
    // `handler` (towards the GUI) is not owned.
    ProgressSink(ipc::IpcClientTimeoutHandler* handler, uint32_t startBytes, uint32_t totalBytes, uint32_t fileCount);
    ~ProgressSink() override;

    ProgressSink(const ProgressSink&) = delete;
    ProgressSink& operator=(const ProgressSink&) = delete;

    // The file being written, as a path on the stick below its mount point.
    void setCurrentFile(const QString& destinationPath);
    // Not owned; null detaches.
    void setDataSink(session::IDataSink* sink) { m_pDataSink = sink; }

    bool transfer(const void* data, size_t size) override;
    void setTransferState(session::ETransferState state) override;
    session::ETransferState getTransferState() const override;
    const char* getSinkId() const override;

    // The last report of a job, whatever its outcome.
    bool reportFinalizing();
    bool unlockUserInterface();

    // Bytes per report for a job of `totalBytes`; at least 1.
    static uint32_t reportStep(uint32_t totalBytes);
    // Seconds left for `remainingBytes`, in steps of 5.
    static int32_t estimateSeconds(uint32_t remainingBytes);

    const ipc::FILE_COPY_PROGRESS& progress() const { return m_progress; }

private:
    bool updateProgress(size_t bytes);
    // Sends the progress; false when the GUI did not answer or asked to
    // cancel, which is handed to the attached chain.
    bool communicate();
    // True once, when the service's end is first seen: the chain is then
    // cancelled.
    bool stopNoticed();

    session::IDataSink* m_pDataSink;
    ipc::FILE_COPY_PROGRESS m_progress;
    ipc::IpcClientTimeoutHandler* m_pTimeoutHandler;
    uint32_t m_reportStep;
    uint32_t m_reportCount;
    uint32_t m_transferredBytes;
    bool m_stopped;
};

} // namespace stovik
