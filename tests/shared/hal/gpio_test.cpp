#include "hal/gpio.h"

#include "setup-root/fakesysfs.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

using hal::Gpio;
using nivra_test::TempRoot;

namespace {

class GpioTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(nivra_sim::setUpFakeRoot(root.path())); }

    QByteArray line(int number, const char* file) const
    {
        return root.readFile(QStringLiteral("/sys/class/gpio/gpio%1/%2").arg(number).arg(QLatin1String(file)));
    }
    void setLine(int number, const char* file, const QByteArray& content) const
    {
        root.writeFile(QStringLiteral("/sys/class/gpio/gpio%1/%2").arg(number).arg(QLatin1String(file)), content);
    }
    QByteArray control(const char* file) const
    {
        return root.readFile(QStringLiteral("/sys/class/gpio/") + QLatin1String(file));
    }
    void clearControl(const char* file) const
    {
        root.writeFile(QStringLiteral("/sys/class/gpio/") + QLatin1String(file), QByteArray());
    }

    TempRoot root;
};

// Pulls the line's value file to `level`, as a button would, `delayMs`
// after the wait has chosen `edge` (written to the edge file, which the
// caller set to "none"): the wait reads its starting value right after, and
// a move before that read would be the start, not an edge.
// How the line's value file is written: in place (truncated and written,
// as a shell's redirection does) or as a new file renamed over it (as an
// editor or an atomic save does).
enum class Write { InPlace, ByRename };

std::thread moveLineLater(const TempRoot& root, int number, const char* edge, const char* level, int delayMs,
                          Write write = Write::InPlace)
{
    const QString line = root(QStringLiteral("/sys/class/gpio/gpio%1/").arg(number));
    const QByteArray chosen(edge);
    const QByteArray content(level);
    return std::thread([line, chosen, content, delayMs, write] {
        for (int i = 0; i < 500; ++i) {
            QFile edgeFile(line + QStringLiteral("edge"));
            if (edgeFile.open(QIODevice::ReadOnly) && edgeFile.readAll() == chosen)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const QString value = line + QStringLiteral("value");
        const QString written = write == Write::InPlace ? value : value + QStringLiteral(".new");
        {
            QFile file(written);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(content);
        }
        if (write == Write::ByRename)
            std::rename(QFile::encodeName(written).constData(), QFile::encodeName(value).constData());
    });
}

// Writes a byte to `fd` once `clock` shows `ms`, and returns once the
// writer has looked at the clock. A wait measured on that clock then lasts
// at least `ms` however the threads are scheduled; a clock not yet started
// (one started after this call) is named, and the byte is written at once.
std::thread writeWhenClockShows(const QElapsedTimer& clock, qint64 ms, int fd)
{
    std::promise<void> looked;
    std::future<void> lookedAt = looked.get_future();
    std::thread writer([&clock, ms, fd, looked = std::move(looked)]() mutable {
        const bool running = clock.isValid();
        looked.set_value();
        if (!running)
            ADD_FAILURE() << "the clock was not running when the writer began to count";
        while (running && clock.elapsed() < ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms - clock.elapsed()));
        EXPECT_EQ(::write(fd, "x", 1), 1);
    });
    lookedAt.wait();
    return writer;
}

// How often the thread `tid` of this process has gone to sleep so far: a
// wait that looks at its line again and again sleeps once each time.
long sleepsOfThread(pid_t tid)
{
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(tid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& row : status.readAll().split('\n')) {
        if (row.startsWith("voluntary_ctxt_switches:"))
            return row.mid(row.indexOf(':') + 1).trimmed().toLong();
    }
    return -1;
}

} // namespace

TEST_F(GpioTest, FirstUseExportsAndConfiguresOnce)
{
    Gpio gpio(48, 1, 0);
    EXPECT_EQ(control("export"), "");
    EXPECT_EQ(control("unexport"), "");
    EXPECT_EQ(line(48, "direction"), "in");

    gpio.setValue(1);
    EXPECT_EQ(control("unexport"), "48");
    EXPECT_EQ(control("export"), "48");
    EXPECT_EQ(line(48, "active_low"), "0");
    EXPECT_EQ(line(48, "direction"), "out");
    EXPECT_EQ(line(48, "value"), "1");

    clearControl("export");
    clearControl("unexport");
    EXPECT_EQ(gpio.getValue(), 1);
    gpio.setValue(0);
    EXPECT_EQ(line(48, "value"), "0");
    EXPECT_EQ(control("export"), "");
    EXPECT_EQ(control("unexport"), "");
}

TEST_F(GpioTest, InputLineWithActiveLowReadsItsLevel)
{
    Gpio button(2, 0, 1);
    EXPECT_EQ(button.getValue(), 1);
    EXPECT_EQ(line(2, "active_low"), "1");
    EXPECT_EQ(line(2, "direction"), "in");
    setLine(2, "value", "0");
    EXPECT_EQ(button.getValue(), 0);
}

TEST_F(GpioTest, ToggleWritesTheOtherLevel)
{
    Gpio led(49, 1, 0);
    led.setValue(1);
    led.toggle();
    EXPECT_EQ(line(49, "value"), "0");
    EXPECT_EQ(led.getValue(), 0);
    led.toggle();
    EXPECT_EQ(line(49, "value"), "1");
}

TEST_F(GpioTest, DestroyingAConfiguredLineUnexportsIt)
{
    {
        Gpio gpio(143, 1, 0);
        gpio.setValue(0);
        clearControl("unexport");
    }
    EXPECT_EQ(control("unexport"), "143");
}

TEST_F(GpioTest, EdgeWaitRefusals)
{
    Gpio output(51, 1, 0);
    EXPECT_EQ(output.waitForEdge(Gpio::EDGE_FALLING, 1), Gpio::WAIT_ERROR);
    EXPECT_EQ(line(51, "edge"), "none");

    // Waits of two minutes: a refusal that waited would hang here, far past
    // the limit below.
    Gpio input(2, 0, 1);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(input.waitForEdge(Gpio::EDGE_NONE, 120), Gpio::WAIT_ERROR);
    EXPECT_EQ(input.waitForEdge(4, 120), Gpio::WAIT_ERROR);
    EXPECT_LT(timer.elapsed(), 60000);
    EXPECT_EQ(line(2, "edge"), "none");
}

TEST_F(GpioTest, EdgeWaitTimesOutWithoutChange)
{
    Gpio input(2, 0, 1);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(input.waitForEdge(Gpio::EDGE_FALLING, 1), Gpio::WAIT_TIMEOUT);
    EXPECT_GE(timer.elapsed(), 950);
    EXPECT_EQ(line(2, "edge"), "falling");
}

TEST_F(GpioTest, EdgeWaitReturnsOnTheSelectedEdge)
{
    struct Case {
        int edge;
        const char* start;
        const char* moveTo;
        int result;
        const char* word;
    } cases[] = {
        {Gpio::EDGE_FALLING, "1", "0", Gpio::WAIT_EDGE, "falling"},
        {Gpio::EDGE_RISING, "0", "1", Gpio::WAIT_EDGE, "rising"},
        {Gpio::EDGE_BOTH, "1", "0", Gpio::WAIT_EDGE, "both"},
        {Gpio::EDGE_FALLING, "0", "1", Gpio::WAIT_TIMEOUT, "falling"},
    };
    Gpio input(2, 0, 1);
    for (const Case& c : cases) {
        setLine(2, "value", c.start);
        setLine(2, "edge", "none");
        std::thread mover = moveLineLater(root, 2, c.word, c.moveTo, 150);
        // WAIT_EDGE comes only before the deadline: the result alone tells an
        // edge from a timeout, however late a loaded machine runs the mover.
        EXPECT_EQ(input.waitForEdge(c.edge, 1), c.result) << c.word;
        mover.join();
        EXPECT_EQ(line(2, "edge"), c.word);
    }
}

TEST_F(GpioTest, EdgeWaitSeesAPressWrittenInPlaceOrByRename)
{
    // The button file is pressed long after the wait began, so it waits
    // for the write rather than looking at the file again and again.
    const struct
    {
        Write write;
        const char* kind;
    } cases[] = {{Write::InPlace, "in place"}, {Write::ByRename, "by rename"}};
    Gpio input(2, 0, 1);
    for (const auto& c : cases) {
        setLine(2, "value", "1");
        setLine(2, "edge", "none");
        std::thread press = moveLineLater(root, 2, "falling", "0", 1500, c.write);
        // Only an edge ends the wait before its 10 s.
        EXPECT_EQ(input.waitForEdge(Gpio::EDGE_FALLING, 10), Gpio::WAIT_EDGE) << c.kind;
        press.join();
        EXPECT_EQ(input.getValue(), 0) << c.kind;
    }
}

TEST_F(GpioTest, EdgeWaitSeesTheEdgeAfterAChangeTheOtherWay)
{
    // A button still held when the wait starts, released, then pressed again.
    Gpio input(2, 0, 1);
    setLine(2, "value", "0");
    setLine(2, "edge", "none");
    std::thread release = moveLineLater(root, 2, "falling", "1", 100);
    std::thread pressAgain = moveLineLater(root, 2, "falling", "0", 400);
    EXPECT_EQ(input.waitForEdge(Gpio::EDGE_FALLING, 5), Gpio::WAIT_EDGE);
    release.join();
    pressAgain.join();
}

TEST_F(GpioTest, EdgeWaitOnALineThatDoesNotChangeSleepsUntilItEnds)
{
    // The power button off the instrument: a plain file nobody writes. Its
    // wait must not wake to look at it again and again (an idle voltis
    // would then cost processor time): over a second its thread sleeps
    // once, whatever the load; a look every 10 ms would count about 100.
    int stop[2];
    ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
    setLine(2, "value", "1");
    setLine(2, "edge", "none");
    Gpio input(2, 0, 1);
    std::promise<pid_t> waiterId;
    std::future<pid_t> waiter = waiterId.get_future();
    int result = -1;
    std::thread waiting([&] {
        waiterId.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
        result = input.waitForEdge(Gpio::EDGE_FALLING, 60, stop[0]);
    });
    const pid_t tid = waiter.get();
    // The edge is chosen right before the wait reads its line and sleeps.
    for (int i = 0; i < 3000 && line(2, "edge") != "falling"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long before = sleepsOfThread(tid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long after = sleepsOfThread(tid);
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    waiting.join();
    EXPECT_EQ(result, Gpio::WAIT_STOPPED);
    ASSERT_GE(before, 0);
    EXPECT_LE(after - before, 5) << "the waiting thread woke " << after - before << " times in a second";
    ::close(stop[0]);
    ::close(stop[1]);
}

TEST_F(GpioTest, EdgeWaitEndsWhenItsStopDescriptorBecomesReadable)
{
    int stop[2];
    ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
    // The instrument's own kind of line is a sysfs attribute, which ppoll
    // watches; any attribute that never signals stands for an unpressed
    // button. The off-device tree's plain file is watched by its content.
    const int sysfsAttribute = ::open("/sys/devices/system/cpu/online", O_RDONLY | O_CLOEXEC);
    // As for a line, only a change after the first read is signalled.
    char content[64];
    if (sysfsAttribute >= 0 && ::read(sysfsAttribute, content, sizeof content) < 0)
        ADD_FAILURE() << "cannot read the sysfs attribute";
    const int plainFile = ::open(QFile::encodeName(root(QStringLiteral("/sys/class/gpio/gpio2/value"))).constData(),
                                 O_RDONLY | O_CLOEXEC);
    ASSERT_GE(plainFile, 0);
    struct Case
    {
        const char* kind;
        int fd;
    } cases[] = {{"sysfs attribute", sysfsAttribute}, {"plain file", plainFile}};
    for (const Case& c : cases) {
        if (c.fd < 0) {
            std::printf("No sysfs attribute to watch here: the %s case is not run.\n", c.kind);
            continue;
        }
        // The stop comes at 300 ms on the clock the wait is measured on.
        QElapsedTimer timer;
        timer.start();
        std::thread stopper = writeWhenClockShows(timer, 300, stop[1]);
        EXPECT_EQ(hal::waitForValueEdge(c.fd, Gpio::EDGE_FALLING, "1\n", 60, stop[0]), Gpio::WAIT_STOPPED) << c.kind;
        // Taken before the join, which would wait for the write anyway.
        const qint64 waited = timer.elapsed();
        stopper.join();
        EXPECT_GE(waited, 300) << c.kind;
        EXPECT_LT(waited, 30000) << c.kind;
        char byte;
        ASSERT_EQ(::read(stop[0], &byte, 1), 1);
    }
    for (int fd : {stop[0], stop[1], sysfsAttribute, plainFile})
        if (fd >= 0)
            ::close(fd);
}

TEST(GpioWithoutSysfs, NothingCrashesAndErrorsShow)
{
    TempRoot root;
    Gpio gpio(48, 1, 0);
    gpio.setValue(1);
    gpio.toggle();
    EXPECT_EQ(gpio.getValue(), -1);
    Gpio input(2, 0, 1);
    EXPECT_EQ(input.waitForEdge(Gpio::EDGE_FALLING, 1), Gpio::WAIT_ERROR);
}
