// The commands for the instrument's identity, its clock, system control,
// the firmware update of the stick service and the battery gauge.
#include "brisko/remote/nivraremoteprotocol.h"

#include "brisko/factorytest/testbase.h"
#include "brisko/remote/remoteexchange.h"
#include "ipc/defaultresponse.h"
#include "ipc/fwinfo.h"
#include "kova/kovastructures.h"
#include "nivra/common.h"
#include "nivra/guardedprocess.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "records/batterystatus.h"
#include "system/instrumentmodel.h"
#include "system/versioninfo.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace remote {

namespace {

// Shared by command_SDT and command_QDT, so a reply of QDT has the form SDT accepts.
// settableSeconds() also takes the required length (19) and the place of the blank (index 10) from
// this text, and cuts it there into a date and a time pattern; a new format must keep exactly one
// blank between the two and fields of fixed width.
const char* const DATE_TIME_FORMAT = "yyyy-MM-dd hh:mm:ss";
// 2000-01-02 00:00:01 and 2037-12-31 23:59:59 UTC, both accepted.
constexpr qint64 EARLIEST_SETTABLE = 946771201;
// The 4294967295 that settableSeconds() gives for an unreadable text lies above this limit, so the
// one range check in command_SDT refuses bad texts and dates out of range alike.
constexpr qint64 LATEST_SETTABLE = 2145916799;
constexpr int DEFERRED_COMMAND_DELAY_MS = 1000;

const char* const DUMMY_SETUP = "Dummy Command";

// Payload of IPC_MSG_INSTALL_FW, sent as raw bytes. Its size is part of the agreement with the
// stick service, so both ends have to change together.
struct INSTALL_FW_VERSION
{
    char version[64]; // zero-terminated
};
static_assert(sizeof(INSTALL_FW_VERSION) == 64, "INSTALL_FW_VERSION is 64 bytes on the wire");

// Null when the protocol is null, is of another class or has no test base; callers check the
// result before they use it.
brisko::TestBase* testBaseOf(RemoteProtocol* protocol)
{
    NivraRemoteProtocol* commands = qobject_cast<NivraRemoteProtocol*>(protocol);
    return commands ? commands->testBase() : nullptr;
}

// The date and time of SDT, read as UTC whatever the instrument's zone (so
// that an hour the local clock skips is still a time); 4294967295 for a
// text that is not one.
quint32 settableSeconds(const QString& text)
{
    const QString format = QLatin1String(DATE_TIME_FORMAT);
    const int split = format.indexOf(QLatin1Char(' '));
    // The length is compared first: it refuses short forms such as "2024-1-2 3:04:05" and keeps
    // at(split) inside the text, an empty one included.
    if (text.size() != format.size() || text.at(split) != QLatin1Char(' '))
        return 4294967295u;
    // Date and time are parsed apart and each is checked, so "2024-02-30 10:00:00" fails on its
    // date although its time is good.
    const QDate date = QDate::fromString(text.left(split), format.left(split));
    const QTime time = QTime::fromString(text.mid(split + 1), format.mid(split + 1));
    if (!date.isValid() || !time.isValid())
        return 4294967295u;
    const qint64 seconds = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    // The sum is made in 64 bits and checked before it is narrowed. A date before 1970 is negative
    // and would otherwise wrap to a large number that could pass for a later date.
    return seconds < 0 || seconds > qint64(4294967295u) ? 4294967295u : quint32(seconds);
}

// One step of CBAT: a fixed program with its arguments, run to its end. Its
// status is given the way the C library's system() gives it (exit code in
// bits 8 to 15).
struct ToolRun
{
    QString program; // an absolute path of the instrument
    // Each entry reaches the program as one argument, blanks included, since no shell splits the
    // line.
    QStringList arguments;
    QString outputFile; // empty: the output is not kept
};

// Blocks the caller until the program ends, without a time limit. commandLine is filled before the
// start, so it can be logged whatever happens next. It is text for the log only: the program gets
// its arguments as a list, and the redirection shown there is really done through QProcess.
int runTool(const ToolRun& run, QString& commandLine)
{
    const QString program = nivra::sysPath(run.program);
    commandLine = program + QLatin1Char(' ') + run.arguments.join(QLatin1Char(' '));
    nivra::GuardedProcess child;
    QProcess& process = child.process();
    if (!run.outputFile.isEmpty()) {
        commandLine += QStringLiteral(" > ") + run.outputFile + QStringLiteral(" 2>&1");
        // Channel mode and output file take effect at the start, so both are set before it. Merged
        // channels put the error output in the same file, as the "2>&1" in the logged text says.
        process.setProcessChannelMode(QProcess::MergedChannels);
        // QProcess creates the output file but not the directories above it.
        QDir().mkpath(QFileInfo(run.outputFile).absolutePath());
        process.setStandardOutputFile(run.outputFile, QIODevice::Truncate);
    } else {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    process.start(program, run.arguments);
    if (!process.waitForStarted(-1))
        return 127 << 8; // what a shell answers for a program it cannot run
    process.waitForFinished(-1);
    // A program ended by a signal has no exit code of its own; -1 keeps it apart from the shifted
    // codes below.
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    // An exit code of 3 becomes 768, which runCalibrationStep() shifts back to 3. A program that
    // could not start gives 127 << 8, or 32512.
    return (process.exitCode() & 0xFF) << 8;
}

// Only exit code 0 counts as success. The log shows the status in its shifted form, so divide it
// by 256 to get the exit code; -1 stands as it is.
bool runCalibrationStep(const ToolRun& run)
{
    QString commandLine;
    const int status = runTool(run, commandLine);
    if (((status >> 8) & 0xFF) == 0 && status != -1)
        return true;
    NLOG_ERROR(nivra::loggers::REMOTE, "Failed to execute '" << commandLine << "', returned status = " << status);
    return false;
}

// ACK_OK means that the shutdown was scheduled, not that it worked: the command runs about a
// second later, when the reply has already been given. The option is joined on behind a blank and
// becomes part of a command line.
ACK_CODE scheduleShutdown(RemoteProtocol* protocol, const char* option)
{
    brisko::TestBase* testBase = testBaseOf(protocol);
    if (!testBase)
        return ACK_FAILED;
    // Deferred, so that the reply leaves on the line before the instrument
    // goes down.
    testBase->scheduleCommand(nivra::sysPath(QStringLiteral("/sbin/shutdown")) + QLatin1Char(' ') +
                                  QLatin1String(option),
                              DEFERRED_COMMAND_DELAY_MS);
    return ACK_OK;
}

} // namespace

// The reply holds model name, platform version and serial number, in that order. Both sources are
// checked before the first field is appended, so a failure adds nothing to the reply.
ACK_CODE NivraRemoteProtocol::command_ID(QStringList, QByteArray& reply, RemoteProtocol*, ipc::IpcClient*,
                                         ipc::IpcClient* meltra, ipc::IpcClient*, ipc::IpcClient*)
{
    kova::KOVA_RES_GET_DEVICE_INFO info;
    if (!fetch(meltra, ipc::IPC_MSG_GET_DEVICE_INFO, info))
        return ACK_FAILED;
    const QStringList version = nivra_system::VersionInfo::getPlatformVersionInfo();
    // The list must have its full five entries before at(1) is read; an entry "1.2" there is
    // answered as "V1.2".
    if (version.size() != 5) {
        NLOG_ERROR(nivra::loggers::REMOTE,
                   "Version info list for " << nivra_system::VersionInfo::BASE_NAME_PLATFORM << " is invalid");
        return ACK_FAILED;
    }
    appendReplyData(nivra_system::InstrumentModelTarvo4719::getInstance()->displayName, reply);
    appendReplyData(QStringLiteral("V") + version.at(1), reply);
    appendReplyData(quint32(info.serialNumber), reply);
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_SDT(QStringList arguments, QByteArray&, RemoteProtocol*, ipc::IpcClient*,
                                          ipc::IpcClient* meltra, ipc::IpcClient*, ipc::IpcClient*)
{
    QString text;
    getArgument(arguments, 0, text);
    const quint32 seconds = settableSeconds(text);
    if (seconds < EARLIEST_SETTABLE || seconds > LATEST_SETTABLE)
        return ACK_INVALID;
    kova::KOVA_DATE_TIME time;
    // The instrument counts seconds from its own epoch, so the Unix seconds are shifted by
    // KOVA_EPOCH_UNIX_SECONDS; command_QDT adds the same constant back.
    time.seconds = seconds - kova::KOVA_EPOCH_UNIX_SECONDS;
    time.microseconds = 0;
    // The DSP clock is set first, and the second request goes out only if this one was answered.
    // If the second fails, the command fails although the DSP has already had the new time.
    // exchange() only tells that an answer came, so its content does not affect the result.
    if (!exchange(meltra, ipc::IPC_MSG_SET_DSP_DATE_AND_TIME, time))
        return ACK_FAILED;
    return exchange(meltra, ipc::IPC_MSG_SET_AND_SYNCHRONIZE_DATE_AND_TIME, time) ? ACK_OK : ACK_FAILED;
}

ACK_CODE NivraRemoteProtocol::command_QDT(QStringList, QByteArray& reply, RemoteProtocol*, ipc::IpcClient*,
                                          ipc::IpcClient* meltra, ipc::IpcClient*, ipc::IpcClient*)
{
    kova::KOVA_DATE_TIME time;
    if (!fetch(meltra, ipc::IPC_MSG_GET_DSP_DATE_AND_TIME, time))
        return ACK_FAILED;
    // Widened to 64 bits before the epoch is added, so the sum cannot wrap at 32 bits. The time is
    // written as UTC, the way SDT reads it.
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(qint64(time.seconds) + kova::KOVA_EPOCH_UNIX_SECONDS, Qt::UTC);
    appendReplyData(utc.toString(QLatin1String(DATE_TIME_FORMAT)), reply);
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_SHUTDOWN(QStringList, QByteArray&, RemoteProtocol* protocol, ipc::IpcClient*,
                                               ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    return scheduleShutdown(protocol, "-h");
}

ACK_CODE NivraRemoteProtocol::command_REBOOT(QStringList, QByteArray&, RemoteProtocol* protocol, ipc::IpcClient*,
                                             ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    return scheduleShutdown(protocol, "-r");
}

ACK_CODE NivraRemoteProtocol::command_RESET(QStringList, QByteArray&, RemoteProtocol*, ipc::IpcClient* vantel,
                                            ipc::IpcClient* meltra, ipc::IpcClient*, ipc::IpcClient*)
{
    // meltra is asked only once the GUI has the request.
    for (ipc::IpcClient* client : {vantel, meltra}) {
        // ACK_OK tells that both requests were sent, not that the state has been reset. When the
        // second cannot be sent, the first is not taken back.
        if (!client || !client->postRequest(ipc::IPC_MSG_RESET_STATE)) {
            NLOG_INFO(nivra::loggers::REMOTE, "Reset instrument state request send failed! ");
            return ACK_FAILED;
        }
    }
    NLOG_INFO(nivra::loggers::REMOTE, "Reset instrument state request sent successfully. ");
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_RI(QStringList, QByteArray&, RemoteProtocol*, ipc::IpcClient*,
                                         ipc::IpcClient* meltra, ipc::IpcClient*, ipc::IpcClient*)
{
    // Posted without waiting for a result, so the acknowledgement covers the sending alone.
    if (!meltra || !meltra->postRequest(ipc::IPC_MSG_RESET_TO_FACTORY)) {
        NLOG_INFO(nivra::loggers::REMOTE, "Reset instrument to factory request send failed!");
        return ACK_FAILED;
    }
    NLOG_INFO(nivra::loggers::REMOTE, "Reset instrument to factory request sent successfully.");
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_DS(QStringList, QByteArray& reply, RemoteProtocol*, ipc::IpcClient*,
                                         ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    NLOG_INFO(nivra::loggers::REMOTE, "Data : " << DUMMY_SETUP);
    appendReplyData(DUMMY_SETUP, reply);
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_SYSCALL(QStringList arguments, QByteArray& reply, RemoteProtocol* protocol,
                                              ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    brisko::TestBase* testBase = testBaseOf(protocol);
    if (!testBase)
        return ACK_FAILED;
    QString commandLine;
    getArgument(arguments, 0, commandLine);
    QString output;
    testBase->executeSysCallCommand(commandLine, output);
    // The text "ERROR" is how a failure is told here. Any other output, an empty one too, goes
    // into the reply as it is.
    if (output == QLatin1String("ERROR"))
        return ACK_FAILED;
    appendReplyData(output, reply);
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_QFW(QStringList, QByteArray& reply, RemoteProtocol*, ipc::IpcClient*,
                                          ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient* stovik)
{
    ipc::FW_INFO info;
    if (!fetch(stovik, ipc::IPC_MSG_GET_FW_INFO, info))
        return ACK_FAILED;
    // PC tools get the fields by position: current version, new version, status. textField() stops
    // at the field's end, so a version that fills its field without a closing zero is still read
    // within bounds.
    appendReplyData(textField(info.currentVersion, sizeof(info.currentVersion)), reply);
    appendReplyData(textField(info.newVersion, sizeof(info.newVersion)), reply);
    appendReplyData(qint32(info.status), reply);
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_INSTFW(QStringList arguments, QByteArray& reply, RemoteProtocol*, ipc::IpcClient*,
                                             ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient* stovik)
{
    QString version;
    getArgument(arguments, 0, version);
    INSTALL_FW_VERSION request;
    std::memset(&request, 0, sizeof(request));
    // At most 64 bytes are copied, and the last one is then overwritten with the terminator. A
    // version of 70 characters thus goes out as its first 63; a shorter one is followed by the
    // zeros from memset.
    const QByteArray text = version.toLatin1().left(int(sizeof(request.version)));
    std::memcpy(request.version, text.constData(), size_t(text.size()));
    request.version[sizeof(request.version) - 1] = '\0';
    ipc::DEFAULT_RESPONSE response;
    if (!fetch(stovik, ipc::IPC_MSG_INSTALL_FW, request, response))
        return ACK_FAILED;
    // The stick service's verdict is passed on, not judged.
    appendReplyData(qint32(int16_t(response.status)), reply);
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_QBAT(QStringList, QByteArray& reply, RemoteProtocol*, ipc::IpcClient*,
                                           ipc::IpcClient*, ipc::IpcClient* voltis, ipc::IpcClient*)
{
    nivra_system::BATTERY_STATUS battery;
    if (!fetch(voltis, ipc::IPC_MSG_GET_BATTERY_STATUS, battery))
        return ACK_FAILED;
    // Four numbers in fixed order, passed on in the units of the battery record without any
    // scaling.
    appendReplyData(qint32(battery.capacityPercent), reply);
    appendReplyData(qint32(battery.temperature), reply);
    appendReplyData(qint32(battery.voltage), reply);
    appendReplyData(qint32(battery.current), reply);
    return ACK_OK;
}

// Three steps in strict order: unload the driver, program the gauge, load the driver again. If the
// unloading fails, nothing else runs and the gauge and its log stay untouched. The call blocks
// until the last step has ended.
ACK_CODE NivraRemoteProtocol::command_CBAT(QStringList, QByteArray&, RemoteProtocol*, ipc::IpcClient*, ipc::IpcClient*,
                                           ipc::IpcClient*, ipc::IpcClient*)
{
    const QString driver = QStringLiteral("bq27x00_battery");
    if (!runCalibrationStep({QStringLiteral("/sbin/rmmod"), {driver}, QString()}))
        return ACK_FAILED;
    // The gauge's programming log replaces the previous one.
    const bool programmed =
        runCalibrationStep({QStringLiteral("/usr/bin/bq-flash"),
                            {nivra::sysPath(QStringLiteral("/usr/share/bq-flash/bq27425-G1_v2.02_Image.dffs"))},
                            nivra::sysPath(nivra::Common::LOG_DIR) + QStringLiteral("bq-flash.log")});
    // The driver comes back even when programming failed.
    const bool reloaded = runCalibrationStep({QStringLiteral("/sbin/modprobe"), {driver}, QString()});
    // Both results were taken beforehand. Were the reload called inside this condition, && would
    // skip it after a failed programming.
    return programmed && reloaded ? ACK_OK : ACK_FAILED;
}

} // namespace remote
