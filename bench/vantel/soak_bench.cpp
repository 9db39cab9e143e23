// vantel through a day of use in a few minutes: the real GUI beside the real
// meltra on the DSP board simulator, a logging session recording, and every
// mode and page of every screen visited by keys that another program
// emulates (as brisko's remote line does), round after round. It runs
// offscreen, and on the VNC platform with a viewer connected that keeps
// asking for the changed parts of the screen, as a VNC viewer does.
//
// For each platform it prints the resident set after the warm-up rounds and
// after each round, the growth per round (least squares over the rounds)
// and the peak. A GUI that reuses what it built grows by page noise only.
//
// By default two warm-up rounds and three measured ones on each platform,
// a few minutes in all; the growth goal is meant over 50 rounds:
//   soak_bench [--rounds=N] [--warmup=N] [--platform=offscreen|vnc]
//              [--frames=DIR] [--walk='KEYS|KEYS...'] [--no-session]
// --frames saves the VNC screen after each step of the first warm-up round
// and --walk replaces the round's lines: both to see where the walk goes
// when screens change. Other arguments (those of scripts/bench) are
// ignored.
//
// The same walk on an instrument that already runs, as scripts/run starts
// it on VNC with the drawn front panel, as a user of a VNC viewer makes it:
// clicks on the drawn keys and on the inner screen, F5 twice to come back to
// the meter screen.
//   soak_bench --attach=VNC_PORT --pid=VANTEL_PID [--rounds=N] [--warmup=N]
// The key mask and the inner screen's place are those scripts/run gives
// (QT_VNC_SCREEN_KEY_MASK and QT_VNC_SCREEN_POSITION override them).
#include "bench/goals.h"
#include "bench/processmemory.h"
#include "bench/programwatch.h"
#include "bench/settledinstrument.h"
#include "ipc/defaultresponse.h"
#include "ipc/emulateevent.h"
#include "ipc/ipcmsg.h"
#include "nivra/syspath.h"
#include "support/drawnkeys.h"
#include "support/freeport.h"
#include "support/instrumentrig.h"
#include "support/rfbclient.h"
#include "support/vantelrequester.h"
#include "vantel/keyinputfilter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QPoint>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The figures on the instrument: the watchdog's limit, and the goals here
// (page noise per round, the peak on a 64-bit PC with every page seen).
constexpr long GROWTH_GOAL_KB = 64;
constexpr long PEAK_GOAL_KB = 45 * 1024;
// The GUI takes no key for 200 ms after a release; a user is slower still.
constexpr int KEY_PAUSE_MS = 350;

// One round: from the meter screen through every mode and page. Each line
// starts from the meter screen (the remote reset brings it back), so that
// one lost key does not lead the rest astray. Keys by their names, touches
// of the screen as "@x,y".
const char* const WALK[] = {
    // Meter: voltage, AUX and THD tables, each with its live trend and menu.
    "F1 F1 F2 F1 F1 F2 F3 F1 F1 F2 F1 F1 F3 Up Down Return",
    // Power: RMS and fundamental tables with their trends and side menus.
    "F6 F1 F4 Down Return F1 F2 F1 F4 Down Return F1 F2 F4 Down Down Return F4 Down Down Down Return",
    // The logger with the running session: its pages, charts and menus.
    "F7 F1 F1 F2 F4 Down Return F1 F3 F2 F1 F4 Down Return F1 F3 F3 F1 F4 Down Return F3 F4 F1 F3",
    // Memory: stored sessions, screenshots, settings and information.
    "F8 F1 F4 F2 F4 F4 F2 F4 F4",
    // The setting pages that a running session leaves open. The lists keep
    // their focus and wrap around: this line ends where it started, on the
    // language, and the tools' focus stays on the firmware versions.
    "F8 F4 Return F1 Down Return F1 Down Down Return F1 Down Down Return F1 Down",
    // Tools: firmware versions and the licence texts, paged.
    "F8 F4 F1 Return F2 Down Down Down Up F4 F4 F4",
    // The measurement setup and the connection check, by their big buttons.
    "@419,75 F1 F1 F4",
    "@419,180 F1 F1 F4",
};

// A new instrument measures nothing until a study is chosen: from the meter
// screen, the measurement setup's study list takes the entry it offers
// first, on a new instrument the energy study, whose screens have the most
// pages.
const char* const CHOOSE_STUDY = "@419,75 Return Return F4";
// From the meter screen, the logger's big button starts a session.
const char* const START_SESSION = "F7 @425,72";

struct Options
{
    int rounds = 3;
    int warmup = 2;
    QStringList platforms{QStringLiteral("offscreen"), QStringLiteral("vnc")};
    QString frames;
    QStringList walk;
    bool startSession = true;
    // An instrument that runs already: its VNC port and vantel's process.
    quint16 attachPort = 0;
    qint64 pid = 0;
};

Options parse(const QStringList& arguments)
{
    Options options;
    for (const char* line : WALK)
        options.walk << QString::fromLatin1(line);
    for (const QString& argument : arguments) {
        const QString value = argument.section(QLatin1Char('='), 1);
        if (argument.startsWith(QLatin1String("--rounds=")))
            options.rounds = std::max(1, value.toInt());
        else if (argument.startsWith(QLatin1String("--warmup=")))
            options.warmup = std::max(0, value.toInt());
        else if (argument.startsWith(QLatin1String("--platform=")))
            options.platforms = QStringList{value};
        else if (argument.startsWith(QLatin1String("--frames=")))
            options.frames = value;
        else if (argument.startsWith(QLatin1String("--walk=")))
            options.walk = value.split(QLatin1Char('|'));
        else if (argument == QLatin1String("--no-session"))
            options.startSession = false;
        else if (argument.startsWith(QLatin1String("--attach=")))
            options.attachPort = quint16(value.toUInt());
        else if (argument.startsWith(QLatin1String("--pid=")))
            options.pid = value.toLongLong();
    }
    if (options.attachPort != 0)
        options.platforms = QStringList{QStringLiteral("VNC port %1").arg(options.attachPort)};
    return options;
}

// Licence texts as long as those of the libraries the GUI links.
void writeLicences()
{
    const QString path = nivra::sysPath(QStringLiteral("/usr/share/nivra/licenses.txt"));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (int line = 0; line < 16751; ++line)
        file.write("Permission is hereby granted, free of charge, to any person obtaining " + QByteArray::number(line) +
                   "\n");
}

// A VNC viewer on its own thread that takes in every update.
class Viewer
{
public:
    bool connectTo(quint16 port)
    {
        if (!m_client.connectTo(port))
            return false;
        m_thread = std::thread([this] {
            while (!m_stop) {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_client.update(200) && !m_client.error().isEmpty() && m_client.error() != m_lastError) {
                    m_lastError = m_client.error();
                    std::fprintf(stderr, "soak_bench: viewer: %s\n", qPrintable(m_lastError));
                }
            }
        });
        return true;
    }
    QImage frame()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_client.frame();
    }
    bool click(const QPoint& at)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_client.click(at);
    }
    ~Viewer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    nivra_test::RfbClient m_client;
    std::thread m_thread;
    std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    QString m_lastError;
};

class Soak
{
public:
    Soak(const QString& platform, const Options& options) : m_platform(platform), m_options(options) { }

    bool run() { return m_options.attachPort != 0 ? attach() : startAndWalk(); }

private:
    bool startAndWalk()
    {
        if (!m_rig.hasDeviceTree() || !nivra_bench::storeSettledConfiguration())
            return fail("no root");
        writeLicences();
        const bool simulatorStarted = m_rig.startSimulator();
        m_watch.add(QStringLiteral("dspsim"), m_rig.simulator().process(), simulatorStarted);
        const bool meltraStarted = m_rig.startMeltra();
        m_watch.add(QStringLiteral("meltra"), m_rig.program(QStringLiteral("meltra")).process(), meltraStarted);
        const quint16 port = nivra_test::freePort();
        const QString qpa =
            m_platform == QLatin1String("vnc") ? QStringLiteral("vnc:size=480x272:port=%1").arg(port) : m_platform;
        const bool vantelStarted =
            m_rig.start(QStringLiteral("vantel"), {},
                        QStringList{QStringLiteral("LOG4CPLUS_APPENDER=FILE"), QStringLiteral("QT_QPA_PLATFORM=") + qpa,
                                    QStringLiteral("VANTEL_MEMORY_LIMIT_BYTES=0"),
                                    QStringLiteral("FONTCONFIG_FILE=" NIVRA_SOURCE_DIR "/sim/fonts/fonts.conf")});
        m_watch.add(QStringLiteral("vantel"), m_rig.program(QStringLiteral("vantel")).process(), vantelStarted);
        m_pid = m_rig.program(QStringLiteral("vantel")).pid();
        m_keys.reset(new nivra_test::VantelRequester(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE));
        if (m_platform == QLatin1String("vnc") && !m_viewer.connectTo(port))
            return fail("no VNC viewer");
        // Short requests while it starts: a vantel that ends on the way is
        // named within one of them, not after the requester's long wait.
        const auto answersReset = [this] {
            ipc::DEFAULT_RESPONSE answer{};
            return m_keys->client().sendSynchronousRequest(ipc::IPC_MSG_RESET_STATE, 3000) &&
                   m_keys->client().getSynchronousResponseData(answer) && answer.status == 0;
        };
        if (!m_watch.waitFor(answersReset, 30000))
            return fail("vantel does not answer");
        return walkRounds();
    }

    bool attach()
    {
        m_pid = m_options.pid;
        if (m_pid <= 0 || resident() <= 0)
            return fail("no vantel with the --pid given");
        if (qEnvironmentVariableIsEmpty("QT_VNC_SCREEN_KEY_MASK"))
            qputenv("QT_VNC_SCREEN_KEY_MASK", KEY_MASK_FILE);
        if (qEnvironmentVariableIsEmpty("QT_VNC_SCREEN_POSITION"))
            qputenv("QT_VNC_SCREEN_POSITION", "40,40");
        nivra_ui::KeyInputFilter panel;
        panel.loadFromEnvironment();
        m_drawnKeys = nivra_test::drawnKeyCentres(panel);
        m_innerScreen = panel.vncPosition();
        if (m_drawnKeys.isEmpty())
            return fail("no drawn keys in the key mask");
        if (!m_viewer.connectTo(m_options.attachPort))
            return fail("no VNC server on that port");
        return walkRounds();
    }

    bool walkRounds()
    {
        pause(3000);
        if (!press(QString::fromLatin1(CHOOSE_STUDY)))
            return fail("no study chosen");
        pause(1000);
        if (m_options.startSession) {
            if (!press(QString::fromLatin1(START_SESSION)))
                return fail("no session started");
            pause(3000);
        }

        for (int round = 0; round < m_options.warmup; ++round)
            if (!walk(round == 0 ? m_options.frames : QString()))
                return false;
        const long start = resident();
        std::printf("%s: resident after %d warm-up rounds %ld kB\n", qPrintable(m_platform), m_options.warmup, start);
        std::vector<long> figures;
        long peak = start;
        for (int round = 1; round <= m_options.rounds; ++round) {
            if (!walk(QString()))
                return false;
            figures.push_back(resident());
            peak = std::max(peak, figures.back());
            std::printf("%s: round %d resident %ld kB (%+ld kB)\n", qPrintable(m_platform), round, figures.back(),
                        figures.back() - (round == 1 ? start : figures[size_t(round) - 2]));
            std::fflush(stdout);
        }
        const double slope = growthPerRound(start, figures);
        if (m_refused != 0)
            std::printf("%s: vantel refused %d emulated key presses or releases\n", qPrintable(m_platform), m_refused);
        std::printf("%s: growth per round %.1f kB (goal below %ld kB: %s), peak %ld kB (goal below %ld kB: %s)\n",
                    qPrintable(m_platform), slope, GROWTH_GOAL_KB, nivra_bench::Goals::verdict(slope < GROWTH_GOAL_KB), peak,
                    PEAK_GOAL_KB, nivra_bench::Goals::verdict(peak < PEAK_GOAL_KB));
        return true;
    }

    // A program that has ended is named rather than what it left undone.
    bool fail(const char* what)
    {
        m_watch.check();
        std::fprintf(stderr, "soak_bench (%s): %s\n", qPrintable(m_platform), what);
        return false;
    }

    void pause(int ms) const { m_watch.runEventsFor(ms); }

    long resident() const
    {
        return m_options.attachPort != 0 ? nivra_bench::processMemory(m_pid).residentKb
                                         : m_watch.memory(QStringLiteral("vantel")).residentKb;
    }

    // The least-squares slope of the figures over the rounds, the warm-up's
    // figure as round 0.
    static double growthPerRound(long start, const std::vector<long>& figures)
    {
        std::vector<double> y{double(start)};
        for (long figure : figures)
            y.push_back(double(figure));
        const double n = double(y.size());
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (size_t x = 0; x < y.size(); ++x) {
            sx += double(x);
            sy += y[x];
            sxx += double(x) * double(x);
            sxy += double(x) * y[x];
        }
        return (n * sxy - sx * sy) / (n * sxx - sx * sx);
    }

    bool key(int code, const QString& frames)
    {
        if (m_options.attachPort != 0) {
            // The panel draws one key for Return and Enter.
            const QPoint at = m_drawnKeys.value(code == Qt::Key_Return ? int(Qt::Key_Enter) : code, QPoint(-1, -1));
            if (at.x() < 0)
                return fail("a key the panel does not draw");
            if (!m_viewer.click(at))
                return fail("the viewer's click was not sent");
            return settle(frames);
        }
        for (int type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            ipc::EMULATE_KEY_EVENT event{};
            event.type = int16_t(type);
            event.key = uint32_t(code);
            const int status = m_keys->status(ipc::IPC_MSG_EMULATE_KEY, event);
            if (status < 0)
                return fail("vantel does not answer a key");
            // No widget had the focus: the walk goes astray from here.
            if (status != 0)
                ++m_refused;
        }
        return settle(frames);
    }

    bool settle(const QString& frames)
    {
        pause(KEY_PAUSE_MS);
        if (!frames.isEmpty() && (m_platform == QLatin1String("vnc") || m_options.attachPort != 0))
            m_viewer.frame().save(QStringLiteral("%1/%2.png").arg(frames).arg(++m_frame, 4, 10, QLatin1Char('0')));
        return true;
    }

    bool touch(const QPoint& at, const QString& frames)
    {
        if (m_options.attachPort != 0) {
            if (!m_viewer.click(m_innerScreen + at))
                return fail("the viewer's click was not sent");
            return settle(frames);
        }
        for (int type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            ipc::EMULATE_TOUCH_EVENT event{};
            event.type = int16_t(type);
            event.x = at.x();
            event.y = at.y();
            if (m_keys->status(ipc::IPC_MSG_EMULATE_TOUCH, event) < 0)
                return fail("vantel does not answer a touch");
        }
        return settle(frames);
    }

    // Keys by their names ("F1", "Down", "Return") and touches of the
    // screen ("@x,y"), one after the other.
    bool press(const QString& steps, const QString& frames = QString())
    {
        for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step.startsWith(QLatin1Char('@'))) {
                if (!touch(QPoint(step.mid(1).section(QLatin1Char(','), 0, 0).toInt(),
                                  step.section(QLatin1Char(','), 1, 1).toInt()),
                           frames))
                    return false;
                continue;
            }
            const int code = QKeySequence::fromString(step)[0];
            if (code == 0 || code == Qt::Key_unknown)
                return fail("an unknown key in the walk");
            if (!key(code, frames))
                return false;
        }
        return true;
    }

    bool walk(const QString& frames)
    {
        for (const QString& line : m_options.walk) {
            // A mode key first closes a side menu, and on its own screen
            // brings back the screen's first page.
            if (m_options.attachPort != 0 ? !press(QStringLiteral("F5 F5"))
                                          : m_keys->status(ipc::IPC_MSG_RESET_STATE) != 0)
                return fail("vantel does not answer a reset");
            pause(KEY_PAUSE_MS);
            if (!press(line, frames))
                return false;
        }
        return true;
    }

    QString m_platform;
    Options m_options;
    nivra_test::InstrumentRig m_rig;
    // Empty when attached: that instrument's programs are not ours.
    nivra_bench::ProgramWatch m_watch;
    qint64 m_pid = 0;
    std::unique_ptr<nivra_test::VantelRequester> m_keys;
    Viewer m_viewer;
    int m_frame = 0;
    int m_refused = 0;
    QHash<int, QPoint> m_drawnKeys;
    QPoint m_innerScreen;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options options = parse(QCoreApplication::arguments().mid(1));
    if (!options.frames.isEmpty())
        QDir().mkpath(options.frames);
    bool ok = true;
    for (const QString& platform : options.platforms) {
        try {
            Soak soak(platform, options);
            ok = soak.run() && ok;
        } catch (const nivra_bench::ProgramWatch::Gone& gone) {
            std::fprintf(stderr, "soak_bench (%s): %s\n", qPrintable(platform), gone.what());
            return 1;
        }
    }
    return nivra_bench::Goals::exitStatus(ok ? 0 : 1);
}
