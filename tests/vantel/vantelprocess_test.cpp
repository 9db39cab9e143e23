// The real vantel program under the offscreen platform: its version record,
// start-up lines, the first requests a meltra peer receives, the end on
// SIGTERM and a second instance that finds the endpoints taken.
#include "ipc/ipcmessage.h"
#include "kova/kovastructures.h"
#include "support/childprocess.h"
#include "support/instrumentrig.h"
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

#include <cstdlib>
#include <cstring>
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
    EXPECT_EQ(1, second.exitCode());
    EXPECT_FALSE(second.crashed());
    EXPECT_TRUE(second.output().contains("Unexpected exception!")) << second.output().constData();
    EXPECT_TRUE(vantel.isRunning());

    vantel.signal(SIGTERM);
    ASSERT_TRUE(vantel.waitForExit(START_MS));
    EXPECT_FALSE(vantel.crashed());
    EXPECT_EQ(1, vantel.exitCode());
    EXPECT_TRUE(vantel.output().contains("Exiting application normally.")) << vantel.output().constData();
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
    setenv("VANTEL_MEMORY_LIMIT_BYTES", "0", 1);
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
