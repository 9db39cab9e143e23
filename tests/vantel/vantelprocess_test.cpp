// The real vantel program under the offscreen platform: its version record,
// start-up lines, the first requests a meltra peer receives, the end on
// SIGTERM and a second instance that finds the endpoints taken, a stop at any
// moment of its start, and the refusals of a flood still counted in its log
// at the end.
#include "ipc/ipcendpoints.h"
#include "ipc/ipcmessage.h"
#include "kova/kovastructures.h"
#include "support/childprocess.h"
#include "support/instrumentrig.h"
#include "support/scopedstate.h"
#include "support/servicestandin.h"
#include "support/temproot.h"
#include "support/testapplication.h"
#include "system/configurationhandler.h"
#include "vantel/nivracoreapplication.h"
#include "views/guibuffers.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <zmq.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <signal.h>

using nivra_test::ChildProcess;
using nivra_test::ServiceStandIn;

namespace {

const QString VANTEL = QStringLiteral("src/arm/vantel/vantel");
// The run script's memory limit: on a 64-bit PC's Qt libraries the GUI
// starts above the instrument's 35 MiB.
const QStringList ENVIRONMENT{QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE"),
                              QStringLiteral("VANTEL_MEMORY_LIMIT_BYTES=73400320")};
// Start-up of a GUI on a loaded machine takes its time.
const int START_MS = 30000;

int indexOf(const QList<ipc::IpcMessage>& requests, ipc::IPC_MSG id)
{
    for (int i = 0; i < requests.size(); ++i) {
        if (requests[i].getId() == id)
            return i;
    }
    return -1;
}

class VantelProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureApplication();
        ipc::registerMetaTypes();
    }

    nivra_test::TempRoot root;
};

TEST_F(VantelProcess, StartsAsksMeltraAndEndsOnSigterm)
{
    ServiceStandIn meltra(ipc::IPC_ORIGIN_SERVER_MELTRA);
    ChildProcess vantel;
    ASSERT_TRUE(vantel.start(VANTEL, {}, ENVIRONMENT));

    ASSERT_TRUE(meltra.waitForRequest(ipc::IPC_MSG_GET_INSTRUMENT_CONFIG, 1, START_MS)) << vantel.output().constData();
    const QList<ipc::IpcMessage> first = meltra.requests();
    ASSERT_EQ(0, indexOf(first, ipc::IPC_MSG_GET_DEVICE_INFO));
    int previous = 0;
    for (ipc::IPC_MSG id : {ipc::IPC_MSG_GET_DSP_CONFIG, ipc::IPC_MSG_GET_DSP_PROBE_INFO, ipc::IPC_MSG_GET_MEASUREMENT,
                            ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, ipc::IPC_MSG_GET_INSTRUMENT_CONFIG}) {
        const int index = indexOf(first, id);
        EXPECT_GT(index, previous) << ipc::toString(id);
        previous = index;
    }
    for (const ipc::IpcMessage& request : first)
        EXPECT_EQ(ipc::IPC_ORIGIN_CLIENT_VANTEL, request.getOrigin());
    // Unanswered, the buffers ask again.
    EXPECT_TRUE(meltra.waitForRequest(ipc::IPC_MSG_GET_DSP_CONFIG, 2, START_MS));

    const QStringList info = QString::fromUtf8(root.readFile(QStringLiteral("/var/lib/nivra/versions/vantel.info")))
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(4, info.size()) << info.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QStringLiteral("Vantel"), info[0]);
    EXPECT_EQ(QStringLiteral("T4719_1.3"), info[1]);
    // The build's own date, in the form "Feb 29 2016 15:44:48".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} \\d{1,2} \\d{4} \\d{2}:\\d{2}:\\d{2}$"))
                    .match(info[2])
                    .hasMatch())
        << info[2].toStdString();
    EXPECT_EQ(40, info[3].size());

    // No configuration file here: the defaults, said twice.
    const QByteArray started = vantel.output();
    EXPECT_TRUE(started.contains(
        "Loading global configuration from file \"/var/lib/nivra/config.d/status-manager.config\"."));
    EXPECT_TRUE(started.contains(
        "Could not load the global configuration file \"/var/lib/nivra/config.d/status-manager.config\"."));
    EXPECT_TRUE(started.contains("Setting default configuration values."));
    EXPECT_TRUE(started.contains("Using default \"en-US\" locale.")) << started.constData();

    ChildProcess second;
    ASSERT_TRUE(second.start(VANTEL, {}, ENVIRONMENT));
    ASSERT_TRUE(second.waitForExit(START_MS));
    EXPECT_EQ(2, second.exitCode());
    EXPECT_FALSE(second.crashed());
    EXPECT_TRUE(second.output().contains("Cannot serve the IPC endpoints")) << second.output().constData();
    EXPECT_TRUE(vantel.isRunning());

    vantel.signal(SIGTERM);
    ASSERT_TRUE(vantel.waitForExit(START_MS));
    EXPECT_FALSE(vantel.crashed());
    EXPECT_EQ(1, vantel.exitCode());
    EXPECT_TRUE(vantel.output().contains("Exiting application normally.")) << vantel.output().constData();
}

// A flood's last refusals are still being counted when the GUI is told to
// end: the count goes to the log file, which is still open then.
TEST_F(VantelProcess, WritesThePendingRefusalCountToItsLogAtExit)
{
    ServiceStandIn meltra(ipc::IPC_ORIGIN_SERVER_MELTRA);
    const QString logFile = QStringLiteral("/var/lib/nivra/log/vantel.log");
    const QRegularExpression count(QStringLiteral("\\d+ request\\(s\\) from IPC_ORIGIN_CLIENT_BRISKO_REMOTE were refused\\."));
    QString log;
    int exiting = -1;
    // vantel reads a pass of what its sockets hold at a time and may serve
    // its whole share between two passes: the next request then writes the
    // count of a client that caught up, rightly, and when nothing is
    // refused after it, no count is left for the end. Such a run shows
    // nothing of the end, and the flood goes to a new vantel.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int before = root.readFile(logFile).size();
        ChildProcess vantel;
        QStringList environment = ENVIRONMENT;
        environment.replaceInStrings(QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE"),
                                     QStringLiteral("LOG4CPLUS_APPENDER=ALL"));
        ASSERT_TRUE(vantel.start(VANTEL, {}, environment));
        ASSERT_TRUE(vantel.waitForOutput(QStringLiteral("Sending buffer initialization request"), START_MS))
            << vantel.output().constData();
        {
            // A burst on several connections while vantel stands still: it
            // queues a share and refuses the rest.
            vantel.signal(SIGSTOP);
            zmq::context_t context(1);
            std::vector<std::unique_ptr<zmq::socket_t>> connections;
            const ipc::IPC_MSG id = ipc::IPC_MSG_RESET_STATE;
            const ipc::IPC_ORIGIN origin = ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE;
            char request[ipc::IPC_MESSAGE_HEADER_SIZE];
            std::memcpy(request, &id, sizeof(id));
            std::memcpy(request + sizeof(id), &origin, sizeof(origin));
            for (int c = 0; c < 8; ++c) {
                connections.push_back(std::make_unique<zmq::socket_t>(context, zmq::socket_type::push));
                connections.back()->set(zmq::sockopt::linger, 0);
                connections.back()->set(zmq::sockopt::sndtimeo, 5000);
                connections.back()->connect(ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_VANTEL));
                for (int i = 0; i < 16; ++i)
                    ASSERT_TRUE(connections.back()->send(zmq::buffer(request, sizeof(request))));
            }
            vantel.signal(SIGCONT);
            ASSERT_TRUE(vantel.waitForOutput(
                QStringLiteral("Requests from IPC_ORIGIN_CLIENT_BRISKO_REMOTE are refused"), START_MS))
                << vantel.output().right(3000).constData();
            vantel.signal(SIGTERM);
            ASSERT_TRUE(vantel.waitForExit(START_MS));
        }
        EXPECT_FALSE(vantel.output().contains("log4cplus:ERROR")) << vantel.output().right(3000).constData();
        log = QString::fromUtf8(root.readFile(logFile).mid(before));
        exiting = log.indexOf(QStringLiteral("Exiting application normally."));
        ASSERT_GE(exiting, 0) << log.right(3000).toStdString();
        if (!count.match(log.left(exiting)).hasMatch())
            break;
    }
    EXPECT_TRUE(count.match(log, exiting).hasMatch())
        << log.mid(exiting).toStdString() << "\nEvery refusal line of the log:\n"
        << log.split(QLatin1Char('\n')).filter(QStringLiteral("refused")).join(QLatin1Char('\n')).toStdString();
}

// A stop at any moment of the start ends the GUI within the supervisor's
// grace, with its exit line: while the application object is being made,
// before the event loop runs, while the start lets events through before
// the loop, while it waits for meltra to choose the first screen, and once
// the first screen is up (chosen by a stored configuration). Each stage is
// waited for by its log line; the later moments count from the first line.
TEST_F(VantelProcess, EndsWithItsExitLineWhenAStopMeetsItsStart)
{
    const char* const first = "WATCHDOG thread just started...";
    const struct
    {
        const char* after;
        int delayMs;
        bool stored;
    } moments[] = {
        {first, 0, false},
        {"Release version of Vantel", 0, false},
        {"Setting default configuration values.", 0, false},
        {"Using default \"en-US\" locale.", 0, false},
        {"Waiting for meltra's instrument configuration to choose the first screen.", 0, false},
        {"Instrument mode: MODE_NONE -> MODE_METER", 0, true},
        {"Sending buffer initialization request IPC_MSG_GET_DSP_CONFIG", 0, false},
        {first, 20, false},
        {first, 60, false},
        {first, 150, false},
        {first, 400, false},
        {first, 1000, false},
        {first, 2500, false},
    };
    nivra_system::CONFIGURATION configuration;
    nivra_system::setDefaultConfiguration(configuration);
    configuration.instrumentConfig.languageSelected = 1;
    for (const auto& moment : moments) {
        SCOPED_TRACE(std::string(moment.after) + " +" + std::to_string(moment.delayMs) + " ms");
        QFile::remove(root(nivra_system::ConfigurationHandler::defaultPath()));
        if (moment.stored) {
            ASSERT_TRUE(nivra_system::ConfigurationHandler::saveConfiguration(
                nivra_system::ConfigurationHandler::defaultPath(), configuration));
        }
        ChildProcess vantel;
        ASSERT_TRUE(vantel.start(VANTEL, {}, ENVIRONMENT));
        ASSERT_TRUE(vantel.waitForOutput(QString::fromLatin1(moment.after), START_MS)) << vantel.output().constData();
        if (moment.delayMs > 0)
            nivra_test::waitFor([] { return false; }, moment.delayMs);
        vantel.signal(SIGTERM);
        // Ended at all: a stop that the start swallowed leaves it running.
        EXPECT_TRUE(nivra_test::waitFor([&] { return !vantel.isRunning(); }, 10000)) << vantel.output().constData();
        ASSERT_TRUE(vantel.waitForExit(START_MS));
        EXPECT_FALSE(vantel.crashed()) << "signal " << vantel.exitCode() << "\n" << vantel.output().constData();
        EXPECT_EQ(1, vantel.exitCode());
        EXPECT_EQ(1, vantel.output().count("Exiting application normally.")) << vantel.output().constData();
    }
}

// The instrument's language comes from the stored configuration; its
// translation is looked for under the program's name.
TEST_F(VantelProcess, LoadsTheTranslationOfTheStoredLanguage)
{
    struct Case
    {
        QLocale::Language language;
        QLocale::Country country;
        bool withFile;
        const char* line;
    };
    const Case cases[] = {
        {QLocale::German, QLocale::Germany, true, "Using \"de-DE\" locale."},
        {QLocale::German, QLocale::Germany, false,
         "Failed to load translation file vantel_de-DE.qm from /usr/share/vantel/translations"},
        {QLocale::English, QLocale::UnitedStates, false, "Using default \"en-US\" locale."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        nivra_test::TempRoot caseRoot;
        nivra_system::CONFIGURATION configuration;
        nivra_system::setDefaultConfiguration(configuration);
        configuration.instrumentConfig.language = c.language;
        configuration.instrumentConfig.country = c.country;
        ASSERT_TRUE(nivra_system::ConfigurationHandler::saveConfiguration(
            nivra_system::ConfigurationHandler::defaultPath(), configuration));
        if (c.withFile) {
            QFile qm(QStringLiteral(VANTEL_TEST_QM));
            ASSERT_TRUE(qm.open(QIODevice::ReadOnly));
            caseRoot.writeFile(QStringLiteral("/usr/share/vantel/translations/vantel_de-DE.qm"), qm.readAll());
        }

        ChildProcess vantel;
        ASSERT_TRUE(vantel.start(VANTEL, {}, ENVIRONMENT));
        EXPECT_TRUE(vantel.waitForOutput(QString::fromUtf8(c.line), START_MS)) << vantel.output().constData();
        EXPECT_FALSE(vantel.output().contains("Could not load the global configuration file"));
        // A signal before the event loop runs has no loop to end: wait for
        // the buffers' first timer, which fires inside it.
        EXPECT_TRUE(vantel.waitForOutput(QStringLiteral("Sending buffer initialization request"), START_MS));
        vantel.signal(SIGTERM);
        ASSERT_TRUE(vantel.waitForExit(START_MS));
    }
}

// The whole chain: the board simulator, the real meltra and the GUI's
// application object in this process.
TEST(VantelWithMeltra, TheSimulatedInstrumentFillsTheBuffers)
{
    nivra_test::InstrumentRig rig;
    const nivra_test::ScopedEnv memoryLimit("VANTEL_MEMORY_LIMIT_BYTES", "0");
    int argc = 1;
    char name[] = "vantel_system_test";
    char* argv[] = {name, nullptr};
    nivra_ui::NivraCoreApplication app(argc, argv);
    ASSERT_TRUE(rig.startSimulator());
    ASSERT_TRUE(rig.startMeltra()) << rig.program(QStringLiteral("meltra")).output().constData();
    app.initialize();

    const auto initialized = [] {
        return nivra_ui::DspConfigBuffer::getInstance()->isInitialized() &&
               nivra_ui::ProbeConfigBuffer::getInstance()->isInitialized() &&
               nivra_ui::LiveReadingsBuffer::getInstance()->isInitialized() &&
               nivra_ui::LoggingSessionBuffer::getInstance()->isInitialized() &&
               nivra_ui::InstrumentConfigBuffer::getInstance()->isInitialized();
    };
    EXPECT_TRUE(nivra_test::waitFor(initialized, 30000)) << rig.program(QStringLiteral("meltra")).output().right(3000).constData();
    // Live samples keep coming.
    const kova::KOVA_METERS_ENERGY first = model::BufferTable::snapshot<nivra_ui::LiveReadingsBuffer>();
    EXPECT_TRUE(nivra_test::waitFor(
        [&] {
            const kova::KOVA_METERS_ENERGY now = model::BufferTable::snapshot<nivra_ui::LiveReadingsBuffer>();
            return std::memcmp(&now, &first, sizeof now) != 0;
        },
        30000));
}

} // namespace
