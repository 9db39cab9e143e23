#pragma once

// Every key on every screen, as a user with only the front panel meets
// them: from the instrument's start state on the real meltra and the board
// simulator, a walk presses every mode key, every soft key the soft-key row
// shows and Up, Down and Enter on every page with rows, through the key path
// of the remote line's EK (and, on a VNC screen, through clicks of a VNC
// viewer on the drawn panel). A key whose label promises an action and that
// changes nothing a user could notice is a dead end; so is a page with rows
// that opens without a cursor, a chart that draws no curve while its data
// holds points (the markers of its extremes are no curve), and a chart's
// refresh whose curves show nothing of the session's newer records or that
// leaves the chart. A place the walk found and could not walk fails it; one
// left at the walk's limits of depth and places is named, and so is a chart
// with data whose curves lie all where its markers may hide them. The walk
// prints every place and key it pressed.
//
// The walk runs in a thread of its own, as the user beside the instrument:
// the GUI runs message boxes and keyboard views in nested event loops, out
// of which a walk on the GUI's thread could not press the keys that close
// them. Everything the walk reads of the GUI it reads on the GUI's thread.
#include "support/realmeltrafixture.h"
#include "support/rfbclient.h"
#include "support/scopedstate.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>

namespace keywalk {

inline constexpr Qt::Key MODE_KEYS[] = {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8};

// A key as the walk's output names it.
QString keyName(int key);

// What a user sees of the GUI at one moment.
struct Look
{
    // The screen, its page and the overlay above it: what the walk tells
    // places apart by.
    QString place;
    // The widget with the cursor and where in it the cursor stands.
    QString focus;
    QString focusText; // the text of a focused button, as the user reads it
    QString focusRow; // the name of the form's row with the cursor, if any
    QStringList softKeys; // F1 to F4 as shown; empty for a blank or disabled key
    QStringList rows; // what the page's rows show
    QStringList formRows; // the names of its rows that are not lists
    // Buttons that take no focus, only a finger (the big buttons), and
    // their texts.
    QStringList touchables;
    QStringList touchableTexts;
    QStringList touchableStates; // with whether each is checked
    QStringList touchablesChosen; // those that show as the choice made
    int rowCount = 0; // rows, or the items of a list with the cursor
    bool rowFocused = false;
    bool messageBox = false;
    bool keyboardView = false;
    bool overlay = false;
    bool modeKeysHeld = false; // the view swallows the mode keys on purpose
    // An open side menu takes a mode key only to close itself; the next
    // one reaches the screen.
    bool sideMenu = false;
    int mode = 0;
    int studyType = 0;
    bool session = false; // a session is pending or records
    int answers = 0; // answers of the services to requests that change something
    // The samples the live trend received (not the fillers of its gaps)
    // and the live energy's seconds: a reset starts both anew.
    int liveSamples = 0;
    int liveEnergySec = 0;
    // Whether any chart on the screen has data to draw, each pane that has
    // data and draws no curve of it, and the curves each history pane shows.
    bool chartData = false;
    QStringList emptyCharts;
    // Panes with data whose curves lie all where the walk cannot tell them
    // from the markers of their extremes.
    QStringList unjudgedCharts;
    QHash<QString, QVector<qint64>> historyCurves;
    // A history chart drawn before the session's newest trend record: a
    // refresh has that record to show.
    bool chartBehind = false;
    uint32_t sessionRecords = 0; // the trend records of the session
    int trendIntervalSec = 0;
    bool ready = false;

    bool sameAs(const Look& other) const
    {
        return place == other.place && focus == other.focus && softKeys == other.softKeys && rows == other.rows &&
               mode == other.mode && answers == other.answers;
    }
    // What a key changed, as a user notices it.
    bool changedFrom(const Look& before) const
    {
        return !sameAs(before) || touchableStates != before.touchableStates || liveSamples < before.liveSamples ||
               liveEnergySec < before.liveEnergySec;
    }
    bool hasLiveData() const { return liveSamples > 0 || liveEnergySec > 0; }
    // What changed since `before`, in words.
    QString changesFrom(const Look& before) const
    {
        QStringList what;
        if (focus != before.focus)
            what << QStringLiteral("cursor");
        if (softKeys != before.softKeys)
            what << QStringLiteral("soft keys");
        if (rows != before.rows)
            what << QStringLiteral("rows");
        if (answers != before.answers)
            what << QStringLiteral("a service answered");
        if (liveSamples < before.liveSamples || liveEnergySec < before.liveEnergySec)
            what << QStringLiteral("live data reset");
        return what.join(QStringLiteral(", "));
    }
};

// How the walk's keys reach the GUI.
class KeyPresser
{
public:
    enum class Result { TAKEN, REFUSED, FAILED };

    virtual ~KeyPresser() = default;
    // Made on the walk's thread before the first press.
    virtual bool begin(QString& error) = 0;
    // REFUSED: the GUI turned the key down (no widget to take it).
    virtual Result press(int key, QString& error) = 0;
};

// A VNC viewer's clicks on the keys drawn on the front panel, at the middle
// of each key's colour in the key mask.
class DrawnKeys : public KeyPresser
{
public:
    DrawnKeys(quint16 port, const QHash<int, QPoint>& keys) : m_port(port), m_keys(keys) { }

    bool begin(QString& error) override
    {
        m_viewer = std::make_unique<nivra_test::RfbClient>();
        if (m_viewer->connectTo(m_port))
            return true;
        error = m_viewer->error();
        return false;
    }
    Result press(int key, QString& error) override
    {
        if (!m_keys.contains(key)) {
            error = QStringLiteral("the panel has no %1 key").arg(keyName(key));
            return Result::FAILED;
        }
        if (m_viewer->click(m_keys.value(key)))
            return Result::TAKEN;
        error = m_viewer->error();
        return Result::FAILED;
    }

private:
    quint16 m_port;
    QHash<int, QPoint> m_keys;
    std::unique_ptr<nivra_test::RfbClient> m_viewer;
};

// A touch of the screen's widget of that name, where the keys reach no
// widget (the meter's big buttons take no focus).
constexpr int TOUCH = -1;

struct Press
{
    Press() = default;
    Press(int key, QString label, QString row = QString()) : key(key), label(std::move(label)), row(std::move(row)) { }

    int key = 0;
    QString label; // the soft key's text when pressed; a touch's widget
    // Enter on this row of a form: the cursor is moved there first, as a
    // page may open with it on another row than before.
    QString row;

    QString text() const
    {
        if (key == TOUCH)
            return QStringLiteral("touch ") + label;
        if (!row.isEmpty())
            return keyName(key) + QStringLiteral(" on ") + row;
        return label.isEmpty() ? keyName(key) : keyName(key) + QStringLiteral(" \"") + label.simplified() + '"';
    }
    bool operator==(const Press& other) const { return key == other.key && label == other.label && row == other.row; }
};

struct WalkOptions
{
    QString name;
    // Labels of soft keys the walk leaves alone in this phase (a session
    // start in a walk without session), listed as held back.
    QRegularExpression heldBack;
    QList<Qt::Key> modeKeys{std::begin(MODE_KEYS), std::end(MODE_KEYS)};
    int maxPlaces = 60;
    int maxDepth = 5;
    // Keys in overlays only go through this presser when set.
    KeyPresser* overlayPresser = nullptr;
};

// The user: presses keys, watches what they change, keeps the list.
class Walk
{
public:
    // How often the walk looks, and how long what shows must stay the same
    // for a key's effect to be complete.
    static constexpr int POLL_MS = 25;
    static constexpr int STEADY_MS = 150;
    // How long a key's effect may take to show: some come only after a
    // chain of answers between the services (Save to USB: stovik takes the
    // device lock from the GUI, looks for a stick, gives the lock back and
    // answers), which took more than 3 s on a busy machine. Only a key that
    // changes nothing waits it out.
    static constexpr int EFFECT_MS = 10000;

    Walk(KeyPresser& presser, const std::atomic<int>& answers, WalkOptions options)
        : m_presser(presser), m_answers(answers), m_options(std::move(options))
    { }

    // On the walk's thread.
    void run();

    // For a phase's set-up, as a user does it; each false with the reason
    // in `failures` when the screen offers no such key or row.
    bool pressKey(int key);
    bool pressSoftKey(const QString& label);
    bool pressTouch(const QString& name);
    // Moves the cursor to the row that shows `text`, then Enter.
    bool enterRow(const QString& text);
    // Waits until `done` holds for what shows; a failure when `what` is
    // given and it never holds.
    bool waitFor(const std::function<bool(const Look&)>& done, const QString& what, int timeoutMs = 20000);
    // What the phase set up first, before the walk; on the walk's thread.
    std::function<bool(Walk&)> prepare;

    QStringList pressed; // every place and key, in order
    QStringList deadEnds; // what a user finds doing nothing
    QStringList failures; // what kept the walk from pressing keys at all
    QStringList unreached; // places the walk found and could not return to
    QStringList limits; // places found and left unwalked at a limit of the walk
    QStringList unjudged; // charts with data whose curves the walk could not judge
    QSet<QString> overlaysPressedIn;

private:
    Look look() const;
    // Waits until keys are taken and what shows has stopped changing.
    Look settle(const Look* before = nullptr, int timeoutMs = 3000);
    // Presses and waits for a change; the look after (unchanged after the
    // time-out when nothing changed).
    // `via` overrides the presser: the walk's own way out of a place is
    // not what it tests.
    Look press(const Press& press, const Look& before, KeyPresser* via = nullptr);
    // Up or Down until `there` holds or the cursor stops.
    Look moveCursor(const std::function<bool(const Look&)>& there, Look now, bool upFirst = false);
    Look moveCursorToRow(const QString& row, const Look& now);
    // A step of a way: a row's Enter moves the cursor to its row first.
    Look pressStep(const Press& step, const Look& now);
    bool goHome(Qt::Key modeKey);
    bool touch(const QString& name);
    // Leaves a message box or keyboard view by its key that leaves it.
    bool leave(const Look& now);
    bool travelTo(const QString& place);
    QStringList wayBetween(const QString& start, const QString& place) const;
    bool replay(const QList<Press>& path);
    static bool offers(const Look& now, const Press& step);
    void explore(const QString& place, const QList<Press>& path);
    void checkOpened(const Look& look);
    void checkCharts(const Look& look);
    // Walks a place `key` found from `from` unless it is known or a limit
    // of the walk is reached.
    void follow(const QString& from, const Look& after, const QList<Press>& path, const Press& key);
    void note(const Look& from, const Press& press, const Look& to);
    bool isHeldBack(const QString& text) const
    {
        return !m_options.heldBack.pattern().isEmpty() && m_options.heldBack.match(text).hasMatch();
    }

    KeyPresser& m_presser;
    const std::atomic<int>& m_answers;
    WalkOptions m_options;
    QHash<int, QString> m_homes; // mode key -> its screen's place
    QHash<QString, QList<Press>> m_paths;
    QHash<QString, QHash<QString, QString>> m_edges; // place -> press -> place
    QHash<QString, Press> m_pressOf;
    QSet<QString> m_cursorless;
    QSet<QString> m_focusless;
    QSet<QString> m_emptyCharts; // place and chart, each listed once
    QHash<QString, QString> m_beyondLimits; // place -> the limit that kept it
    Look m_settled; // what last showed steady
    bool m_refused = false; // the last key was refused
};

class KeyWalk : public nivra_test::RealMeltraFixture
{
protected:
    KeyWalk() : RealMeltraFixture("keywalk_test") { }

    // The instrument as the program starts it.
    void startInstrument();

    // A walk through the remote line's keys after `prepare`; a session is
    // never started by the walk itself.
    void walkAndReport(const QString& name, std::function<bool(Walk&)> prepare, WalkOptions options = WalkOptions(),
                       const std::function<void(const Walk&)>& check = {});

    void report(const Walk& walk, const QString& name, qint64 seconds);

    std::atomic<int> answers{0};
    nivra_test::ScopedEnv fonts{"FONTCONFIG_FILE"};
};

// The study as a user chooses it: the meter's "Change Configuration" is
// touched (it takes no key), the study row and the study taken with Enter.
std::function<bool(Walk&)> chooseStudy(const QString& study, uint16_t studyType);

// A session started as a user starts one: the logger's "Start Logging"
// touched on a new set-up. The walk begins once the session holds its first
// trend record, so that its charts have data to draw; at a record a minute
// its history charts hold a handful of records throughout.
std::function<bool(Walk&)> startSession(const QString& study, uint16_t studyType);

} // namespace keywalk
