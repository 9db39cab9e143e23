// voltis with the real meltra on the DSP board simulator: meltra supplies
// the session and the instrument configuration, takes the power-off flag
// that a button press sets, and has stopped the session that the GUI's
// power-off stops before the instrument goes off.

#include "voltisrig.h"

#include "ipc/ipcendpoints.h"
#include "kova/kovastructures.h"
#include "nivra/common.h"
#include "nivra/datastreamversion.h"
#include "session/sessiontiming.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDateTime>
#include <QFile>

#include <cstring>

#include <sys/stat.h>

using voltis_test::VoltisRig;

// Two clients carry the GUI's identity here. The rig's own client talks to voltis, while the local
// one talks to meltra, so the flag is read from meltra itself and not inferred from what voltis
// says or logs.
TEST(VoltisWithMeltra, ButtonPressLeavesThePowerOffFlagWithMeltraAndShutsDown)
{
    VoltisRig rig(false);
    ASSERT_TRUE(rig.instrument.startSimulator());
    ASSERT_TRUE(rig.instrument.startMeltra(
        {QStringLiteral("MELTRA_DSP_REBOOT_WAIT_MSEC=100"), QStringLiteral("MELTRA_DSP_RESPONSE_TIMEOUT_MSEC=300")}));

    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.connectGui());
    // Both log lines must be there before the press. By then voltis has taken over the
    // configuration and session that meltra served, and the byte comparison at the end starts from
    // that same configuration.
    ASSERT_TRUE(rig.waitForLog(QStringLiteral("initialized by response IPC_MSG_GET_INSTRUMENT_CONFIG")))
        << rig.log().toStdString();
    ASSERT_TRUE(rig.waitForLog(QStringLiteral("initialized by response IPC_MSG_GET_LOGGING_SESSION_STATUS")));

    ipc::IpcClient gui(true);
    gui.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                        ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA).c_str(),
                        ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    nivra_system::INSTRUMENT_CONFIG before;
    ASSERT_TRUE(gui.sendSynchronousRequest(ipc::IPC_MSG_GET_INSTRUMENT_CONFIG, 5000));
    ASSERT_TRUE(gui.getSynchronousResponseData(before));
    // The flag has to start at 0, or finding 1 after the press would prove nothing.
    ASSERT_EQ(before.resetPhaseMapping, 0);

    // The button stays down until voltis logs the shutdown, so the test needs no guess at how long
    // a press must last.
    rig.press();
    ASSERT_TRUE(rig.waitForLog(QStringLiteral("Shuting down the system ...")));
    rig.release();
    EXPECT_TRUE(rig.waitForEvent(ipc::IPC_MSG_EVENT_POWER_DOWN));
    // Comparing the whole list demands a single call with the one argument -h. It is polled
    // because the command runs in another process, some time after the log line.
    EXPECT_TRUE(nivra_test::waitFor([&] { return rig.shutdownCalls() == QStringList{QStringLiteral("-h")}; }));
    EXPECT_EQ(rig.backlightRun(), "0");

    // meltra now holds its configuration with only the flag changed.
    nivra_system::INSTRUMENT_CONFIG after;
    // The flag travels from voltis to meltra on its own, so meltra is asked again until it shows.
    // Each try overwrites the record, and the flag is looked at only after a request that
    // succeeded.
    ASSERT_TRUE(nivra_test::waitFor(
        [&] {
            return gui.sendSynchronousRequest(ipc::IPC_MSG_GET_INSTRUMENT_CONFIG, 5000) &&
                   gui.getSynchronousResponseData(after) && after.resetPhaseMapping == 1;
        },
        10000));
    // With the flag set back to 0 the two records must match byte for byte, so a change to any
    // other field shows up too.
    after.resetPhaseMapping = 0;
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

// "Confirm Power Off" during a recording, as the GUI sends it: the stop to
// meltra, meltra's configuration with the power-off flag, and the power-down
// request to voltis, one right after the other. When the shutdown command
// runs, the session is already stopped: meltra's state file at that moment
// (written before each change it announces) holds it done.
TEST(VoltisWithMeltra, ConfirmPowerOffDuringARecordingStopsTheSessionBeforeTheShutdown)
{
    VoltisRig rig(false);
    const QString atShutdown = rig.root(QStringLiteral("/var/log/session-at-shutdown"));
    const QString stateFile = rig.root(nivra::Common::CONFIG_DIR + QStringLiteral("/session-manager.state"));
    const QString command = rig.root(QStringLiteral("/sbin/shutdown"));
    QFile::remove(command);
    // The script copies the state file first and logs its arguments second. The test waits for the
    // log entry, so the copy is complete by the time it is read. The existence check keeps the
    // copy from the first call if the command should run again.
    rig.root.writeFile(QStringLiteral("/sbin/shutdown"),
                       QStringLiteral("#!/bin/sh\n"
                                      "[ -e '%1' ] || cp '%2' '%1'\n"
                                      "echo \"$*\" >>'%3'\n")
                           .arg(atShutdown, stateFile, rig.root(QStringLiteral("/var/log/shutdown.calls")))
                           .toUtf8());
    // voltis has to be able to run the replacement as a program, hence the execute bits.
    ASSERT_EQ(::chmod(QFile::encodeName(command).constData(), 0755), 0);

    ASSERT_TRUE(rig.instrument.startSimulator());
    ASSERT_TRUE(rig.instrument.startMeltra({QStringLiteral("MELTRA_DSP_REBOOT_WAIT_MSEC=100")}));
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.connectGui());
    // Both of voltis's buffers must have their answers before the session begins, so that what it
    // later knows of the recording comes through a working connection to meltra.
    ASSERT_TRUE(rig.waitForBuffers(2, 30000)) << rig.log().toStdString();

    ipc::IpcClient gui(true);
    gui.connectToServer(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                        ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA).c_str(),
                        ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
    const QString name = QStringLiteral("Power off");
    session::SessionTiming timing;
    timing.setIntervals(1, 2);
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000;
    // The start is counted from the whole second: at 1000.9 s, now is 1000 and the start is 1002,
    // which is 1.1 s ahead. The end lies an hour off, so within the test's time limits only the
    // stop request can finish the session.
    timing.setStartAndEndTime(QDateTime::fromSecsSinceEpoch(now + 2, Qt::UTC),
                              QDateTime::fromSecsSinceEpoch(now + 3600, Qt::UTC));
    // The two intervals repeat those given to the timing above, 1 and 2, so both parts of the
    // session agree.
    kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
    dsp.studyType = 1;
    dsp.trendInterval = 1;
    dsp.demandInterval = 2;
    session::LoggingSession wanted;
    wanted.setName(name);
    wanted.setTiming(timing);
    wanted.setDspConfig(dsp);
    ipc::IpcMessage start(ipc::IPC_MSG_START_LOGGING_SESSION, ipc::IPC_ORIGIN_CLIENT_VANTEL);
    start.appendSerialized(wanted);
    ASSERT_TRUE(gui.sendSynchronous(start, 30000));
    // Recording, with a record stored.
    const auto recording = [&] {
        // A fresh object is filled on each poll, and its fields are read only after a successful
        // answer. The name ties the state and the record count to the session started here.
        session::LoggingSession now;
        return gui.sendSynchronousRequest(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, 5000) &&
               gui.getSynchronousResponseSerializedData(now) && now.getName() == name &&
               now.getState() == session::SESSION_STATE_ACTIVE && now.getTrendRecordCount() >= 1;
    };
    ASSERT_TRUE(nivra_test::waitFor(recording, 60000))
        << rig.instrument.program(QStringLiteral("meltra")).output().right(4000).constData();
    // voltis knows of the session: its LEDs flash.
    ASSERT_TRUE(rig.waitForLog(QStringLiteral("LED flashing was activated"), 30000));

    // The record to send back is meltra's current one, so that setting the flag leaves the other
    // settings as they are.
    nivra_system::INSTRUMENT_CONFIG flagged;
    ASSERT_TRUE(gui.sendSynchronousRequest(ipc::IPC_MSG_GET_INSTRUMENT_CONFIG, 5000));
    ASSERT_TRUE(gui.getSynchronousResponseData(flagged));
    flagged.resetPhaseMapping = 1;
    // None of the three posts waits for the work to be done. The first two go to meltra over one
    // client and the last to voltis over another, so the power-down may reach voltis while meltra
    // is still stopping the session. That overlap is what the test is after.
    ASSERT_TRUE(gui.postRequest(ipc::IPC_MSG_STOP_LOGGING_SESSION));
    ASSERT_TRUE(gui.postRequest(ipc::IPC_MSG_SET_INSTRUMENT_CONFIG, flagged));
    ASSERT_TRUE(rig.gui->postRequest(ipc::IPC_MSG_DO_POWER_DOWN));

    ASSERT_TRUE(nivra_test::waitFor([&] { return !rig.shutdownCalls().isEmpty(); }, 30000)) << rig.log().toStdString();
    EXPECT_EQ(rig.shutdownCalls(), QStringList{QStringLiteral("-h")});
    QFile copy(atShutdown);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The reads follow the layout of the state file: three unsigned header words, the signed
    // manager state, then the session. Stream version, types and order must all match the writer,
    // or the session is decoded from the wrong bytes.
    QDataStream stream(&copy);
    stream.setVersion(nivra::DATA_STREAM_VERSION);
    quint32 magic = 0, format = 0, version = 0;
    qint32 managerState = -1;
    session::LoggingSession stored;
    stream >> magic >> format >> version >> managerState >> stored;
    // A file cut short leaves the stream in an error state, so this is checked before any decoded
    // value is used.
    ASSERT_EQ(stream.status(), QDataStream::Ok);
    EXPECT_EQ(stored.getName(), name);
    EXPECT_EQ(stored.getState(), session::SESSION_STATE_DONE)
        << "meltra's session manager state " << managerState << "\n"
        << rig.log().toStdString() << "\n"
        << rig.instrument.program(QStringLiteral("meltra")).output().right(4000).constData();
    // This line shows that voltis really went through at least one round of waiting, and that the
    // session was not simply finished before the power-down arrived.
    EXPECT_TRUE(rig.log().contains(QStringLiteral("Waiting for the session to stop, #1")));
}
