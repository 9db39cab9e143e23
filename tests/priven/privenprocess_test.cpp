// The real priven program against the emulated SPI flash (a file below the
// test's root), its output on both streams and its exit code.

#include "support/childprocess.h"
#include "support/instrumentrig.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <random>

namespace {

const int FLASH_SIZE = 131072;
const QByteArray USAGE = "Usage for platform \"\" :  priven read|write|check FILENAME \n";
const QByteArray BAD_OPTION = "Option is NOT correct:    priven read|write|check FILENAME \n";
const QByteArray WAITING = "Waiting till DSP is started...\n";
// The log set-up echoes the logging variables on standard output; the
// tool's own text is the last line.
bool printedOnlyWaiting(const QByteArray& out)
{
    // The newline in front of the text makes it a whole line of its own, and the count rules out a
    // second one earlier in the output.
    return out.endsWith("\n" + WAITING) && out.count(WAITING) == 1;
}
// Long enough for a process on a loaded machine, including the 5 s pause.
const int RUN_TIMEOUT_MS = 60000;

// The standard fixes the sequence of mt19937 for a given seed, so a failing run can be repeated
// with the same bytes. Different seeds keep an image distinct from the flash it is written over.
// Size 0 gives an empty array, which the empty image case uses.
QByteArray randomBytes(int size, unsigned seed)
{
    std::mt19937 generator(seed);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// The exit code starts at -1, so a run that never started cannot pass for one that answered 0 or
// 1.
struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 elapsedMs = 0;
};

// Gives each test its own root with a filled flash file and a log folder. Tests run the program
// through priven() and then compare its Outcome, flash() and log(); initialFlash is the reference
// for "nothing was changed".
class PrivenProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.hasDeviceTree());
        ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/var/lib/nivra/log"))));
        // A flash with content, so an erase or a write would show.
        initialFlash = randomBytes(FLASH_SIZE, 7);
        root.writeFile(QStringLiteral("/flash.bin"), initialFlash);
    }

    // Blocks until the program ends or the time limit passes. A failed start or a timeout is
    // recorded as a test failure here, so callers need not check for it.
    Outcome priven(const QStringList& args, const QStringList& extraEnvironment = {})
    {
        QStringList environment{QStringLiteral("NIVRA_SPI_FLASH_FILE=") + root(QStringLiteral("/flash.bin")),
                                QStringLiteral("NIVRA_SPI_ERASE_RETRY_MS=10"),
                                QStringLiteral("NIVRA_SPI_FLASH_FAULT"),
                                QStringLiteral("SPI_BUS_DEVICE"),
                                QStringLiteral("LOG4CPLUS_APPENDER=FILE"),
                                QStringLiteral("LOG4CPLUS_FILE_DIR"),
                                QStringLiteral("LOG4CPLUS_FILE_NAME")};
        // Appended last because callers repeat names from the list above: the busy test passes an
        // erase retry of 100 after the default 10 and counts on the later entry taking effect.
        environment += extraEnvironment;
        nivra_test::ChildProcess process;
        Outcome outcome;
        QElapsedTimer timer;
        timer.start();
        if (!process.start(QStringLiteral("src/arm/priven/priven"), args, environment)) {
            ADD_FAILURE() << "priven did not start";
            return outcome;
        }
        if (!process.waitForExit(RUN_TIMEOUT_MS))
            ADD_FAILURE() << "priven did not end";
        // The timer was started before the process, so this includes its start-up. That makes it
        // fit for a lower bound, not for an exact duration.
        outcome.elapsedMs = timer.elapsed();
        EXPECT_FALSE(process.crashed());
        outcome.exitCode = process.exitCode();
        outcome.out = process.output();
        outcome.err = process.errors();
        return outcome;
    }

    QByteArray flash() const { return root.readFile(QStringLiteral("/flash.bin")); }
    QByteArray log() const { return root.readFile(QStringLiteral("/var/lib/nivra/log/priven.log")); }
    QString file(const QString& name) const { return root(QStringLiteral("/") + name); }

    void startSimulator()
    {
        // An ASSERT only leaves the function it stands in, so callers wrap this helper in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(rig.startSimulator({QStringLiteral("--mute-until-reset")}));
    }

    // Must stay declared before the two references below, which are bound from it in declaration
    // order.
    nivra_test::InstrumentRig rig;
    const nivra_test::TempRoot& root = rig.root();
    nivra_test::ChildProcess& simulator = rig.simulator();
    QByteArray initialFlash;
};

// One command line and its exact result. The parameters are built before any test has a root, so
// "@" in args and out stands for the root's path.
struct QuickCase {
    const char* name;
    QStringList args;
    QByteArray out;
    QByteArray err;
    int exitCode;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// QuickCase. Without it a failure would not show the case by its name.
void PrintTo(const QuickCase& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface adds only GetParam() and does not derive from Test, so the fixture keeps a
// single Test base.
class PrivenQuick : public PrivenProcess, public ::testing::WithParamInterface<QuickCase>
{
};

} // namespace

// Runs that end before any flash operation: the flash is never touched.
TEST_P(PrivenQuick, AnswersWithoutTouchingTheFlash)
{
    const QuickCase& c = GetParam();
    QStringList args;
    QByteArray out = c.out;
    for (const QString& arg : c.args) {
        // The parameter is const and replace() works in place, hence the copy. "@/copy.bin"
        // becomes the root's path followed by "/copy.bin".
        args << QString(arg).replace(QStringLiteral("@"), root.path());
    }
    out.replace("@", root.path().toLocal8Bit());

    const Outcome run = priven(args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(flash(), initialFlash);
}

// A wrong number of arguments is answered on standard output and an unknown mode on standard
// error, both with exit code 1. A missing file counts as an answer, not an error: exit code 0. The
// names become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrivenQuick,
    ::testing::Values(
        QuickCase{"NoArgument", {}, USAGE, "", 1},
        QuickCase{"OneArgument", {"read"}, USAGE, "", 1},
        QuickCase{"ThreeArguments", {"read", "@/a", "@/b"}, USAGE, "", 1},
        QuickCase{"UpperCaseMode", {"READ", "@/copy.bin"}, "", BAD_OPTION, 1},
        QuickCase{"UnknownMode", {"erase", "@/copy.bin"}, "", BAD_OPTION, 1},
        QuickCase{"CheckMissingFile", {"check", "@/none.bin"}, "File:    @/none.bin      Does NOT exists! \n", "", 0},
        QuickCase{"WriteMissingFile", {"write", "@/none.bin"}, "File:    @/none.bin      Does NOT exists! \n", "", 0}),
    [](const ::testing::TestParamInfo<QuickCase>& info) { return std::string(info.param.name); });

TEST_F(PrivenProcess, ReadCopiesTheWholeFlashAndWaitsForTheDsp)
{
    ASSERT_NO_FATAL_FAILURE(startSimulator());
    const Outcome run = priven({QStringLiteral("read"), file(QStringLiteral("copy.bin"))});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(printedOnlyWaiting(run.out)) << run.out.constData();
    EXPECT_EQ(run.err, "");
    EXPECT_GE(run.elapsedMs, 5000);
    EXPECT_EQ(root.readFile(QStringLiteral("/copy.bin")), initialFlash);
    EXPECT_TRUE(log().contains("Saving the FLASH content....success")) << log().constData();
    // The DSP was let go again.
    EXPECT_TRUE(simulator.waitForOutput(QStringLiteral("booted after reset")));
}

TEST_F(PrivenProcess, WrittenImageChecksUpToDateAndAChangedByteDoesNot)
{
    const QByteArray image = randomBytes(1000, 11);
    root.writeFile(QStringLiteral("/image.bin"), image);

    const Outcome written = priven({QStringLiteral("write"), file(QStringLiteral("image.bin"))});
    EXPECT_EQ(written.exitCode, 0);
    EXPECT_TRUE(printedOnlyWaiting(written.out)) << written.out.constData();
    EXPECT_EQ(flash().left(image.size()), image);
    // The flash held random bytes before, so 0xFF up to the end shows that all of it was erased,
    // not just the part the image needs. The 24 bytes from 1000 to 1023 are left unchecked.
    EXPECT_EQ(flash().mid(1024), QByteArray(FLASH_SIZE - 1024, '\xFF'));

    const Outcome checked = priven({QStringLiteral("check"), file(QStringLiteral("image.bin"))});
    EXPECT_EQ(checked.exitCode, 0);
    EXPECT_TRUE(printedOnlyWaiting(checked.out)) << checked.out.constData();
    EXPECT_TRUE(log().contains("Requested DSP FW is UP-TO-DATE")) << log().constData();

    QByteArray changed = image;
    // Flipping one bit always yields a different byte and keeps the size at 1000, so only a
    // comparison of the content can tell the images apart.
    changed[500] = static_cast<char>(changed[500] ^ 0x01);
    root.writeFile(QStringLiteral("/changed.bin"), changed);
    const Outcome differs = priven({QStringLiteral("check"), file(QStringLiteral("changed.bin"))});
    EXPECT_EQ(differs.exitCode, 1);
    EXPECT_FALSE(differs.out.contains(WAITING));
    EXPECT_EQ(differs.err, "");
    EXPECT_TRUE(log().contains("Requested DSP FW is NOT actual...")) << log().constData();
}

TEST_F(PrivenProcess, BusyFlashFailsTheWriteAndHoldsTheDspOnlyMeanwhile)
{
    ASSERT_NO_FATAL_FAILURE(startSimulator());
    root.writeFile(QStringLiteral("/image.bin"), randomBytes(1000, 12));
    // A longer pause between erase attempts keeps the DSP held long enough
    // for the simulator to see it.
    const Outcome run = priven({QStringLiteral("write"), file(QStringLiteral("image.bin"))},
                           {QStringLiteral("NIVRA_SPI_FLASH_FAULT=busy"),
                            QStringLiteral("NIVRA_SPI_ERASE_RETRY_MS=100")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.out.contains(WAITING));
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(log().contains("Flash is not ready!!! ")) << log().constData();
    EXPECT_EQ(flash(), initialFlash);

    // Wait for the boot first: the output read below must already hold both reset lines.
    ASSERT_TRUE(simulator.waitForOutput(QStringLiteral("booted after reset")));
    const QByteArray seen = simulator.output();
    const int held = seen.indexOf("reset line 0");
    const int released = seen.indexOf("reset line 1");
    EXPECT_GE(held, 0) << seen.constData();
    // indexOf() gives -1 for a missing text, so a release that never came fails here too.
    EXPECT_GT(released, held) << seen.constData();
}

TEST_F(PrivenProcess, ImageLargerThanTheFlashOrEmptyIsRefusedBeforeTheErase)
{
    const struct
    {
        const char* name;
        // The sizes lie just outside the accepted range: 131073 bytes is one too many, 0 one too
        // few.
        int size;
        const char* logged;
    } cases[] = {
        {"large.bin", FLASH_SIZE + 1, "does not fit"},
        {"empty.bin", 0, "DSP FW image is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root.writeFile(QStringLiteral("/") + QLatin1String(c.name), randomBytes(c.size, 13));
        const Outcome run = priven({QStringLiteral("write"), file(QLatin1String(c.name))});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(run.out.contains(WAITING));
        EXPECT_TRUE(log().contains(c.logged)) << log().constData();
        // Both cases share one flash file, so a write in the first would also show in the second.
        EXPECT_EQ(flash(), initialFlash);
    }
}

// A build not made for the instrument never takes the PC's own "/" for the
// instrument's: the run ends before it looks at anything below the root.
// ("check" of a missing file would otherwise touch nothing and answer 0.)
TEST_F(PrivenProcess, RootThatIsTheHostsOwnIsRefused)
{
    // Two spellings of the same directory: the message must quote the one given but resolve both
    // to "/".
    for (const char* hostRoot : {"/", "//"}) {
        SCOPED_TRACE(hostRoot);
        const Outcome run = priven({QStringLiteral("check"), file(QStringLiteral("none.bin"))},
                                   {QStringLiteral("NIVRA_ROOT=") + QLatin1String(hostRoot)});
        EXPECT_NE(run.exitCode, 0);
        // Not even the log set-up's echo may appear, so the refusal comes before it.
        EXPECT_EQ(run.out, QByteArray());
        EXPECT_TRUE(run.err.startsWith(QByteArray("NIVRA_ROOT \"") + hostRoot + "\" resolves to \"/\""))
            << run.err.constData();
        EXPECT_EQ(flash(), initialFlash);
    }
}
