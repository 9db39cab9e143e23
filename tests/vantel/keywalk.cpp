// The walk's look at the GUI, its key pressers and the user it plays.
#include "keywalk.h"

#include "chart/chartsettings.h"
#include "charts/overviewplotwidget.h"
#include "charts/twopanechartwidget.h"
#include "ipc/emulateevent.h"
#include "ipc/ipcclient.h"
#include "model/history/sessionhistorybuffer.h"
#include "model/history/sessionoverviewbuffer.h"
#include "model/readings/energyreadings.h"
#include "model/readingvalues.h"
#include "screens/connection/connectionlook.h"
#include "session/loggingsession.h"
#include "support/readingscreenfixture.h"
#include "support/vantelrequester.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/infoview.h"
#include "views/baseview.h"
#include "views/guibuffers.h"
#include "views/instrumentmode.h"
#include "widgets/sideselector.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPushButton>
#include <QQueue>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QVector>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

using nivra_ui::FrontPanelManager;

namespace keywalk {

QString keyName(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    switch (key) {
    case Qt::Key_Up:
        return QStringLiteral("Up");
    case Qt::Key_Down:
        return QStringLiteral("Down");
    case Qt::Key_Enter:
        return QStringLiteral("Enter");
    default:
        return QString::number(key, 16);
    }
}

namespace {

QString describeWidget(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("-");
    QString name =
        widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return name + QLatin1Char('"') + button->text() + QLatin1Char('"') + (button->isChecked() ? "*" : "");
    if (const auto* list = qobject_cast<const QAbstractItemView*>(widget)) {
        const QModelIndex current = list->currentIndex();
        return name + QLatin1Char('[') + QString::number(current.row()) + QLatin1Char(',') +
               QString::number(current.column()) + QLatin1String("]") + current.data().toString();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return name + QLatin1Char('"') + edit->text() + QString::number(edit->cursorPosition());
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return name + QLatin1Char('"') + spin->text();
    return name;
}

// The pixel columns where a plot's data holds points for its curves, a
// column each from the one next to the frame, as the chart's source gives
// them: the live-data ring for a live plot, the session history, and the
// session overview's points (a point holds once the trend records of its
// span are in: a session of a week closes its first after half an hour,
// one without an end with each record). False while the source is still
// being computed, when the plot shows its progress instead of curves.
bool dataColumns(const nivra_ui::LivePlotWidget& plot, QVector<int>& columns)
{
    const chart::ChartSettings* settings = plot.chartSettings();
    if (!settings)
        return true;
    const QList<model::READING> curves = settings->getChannels();
    const auto anyNumber = [&curves](const std::function<float(model::READING)>& value) {
        return std::any_of(curves.begin(), curves.end(),
                           [&value](model::READING reading) { return std::isfinite(value(reading)); });
    };
    if (qobject_cast<const nivra_ui::OverviewPlotWidget*>(&plot)) {
        const model::SessionOverviewBuffer* overview = model::SessionOverviewBuffer::getInstance();
        if (!overview)
            return true;
        if (overview->isBusy())
            return false;
        for (int i = 0; i < model::SessionOverviewBuffer::POINT_COUNT; ++i)
            if (std::any_of(curves.begin(), curves.end(),
                            [overview, i](model::READING reading) { return overview->isPointValid(reading, i); }))
                columns << i + 1;
    } else if (qobject_cast<const nivra_ui::HistoryPlotWidget*>(&plot)) {
        const model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance();
        if (!history)
            return true;
        if (history->isFilling())
            return false;
        for (int i = 0; i < model::SESSION_HISTORY_POINT_COUNT; ++i)
            if (anyNumber([history, i](model::READING reading) { return history->getPoint(reading, i).avg; }))
                columns << i + 1;
    } else {
        thread::LockGuard guard(nivra_ui::LiveTrendBuffer::getClassLock());
        const nivra_ui::LiveTrendBuffer* ring = nivra_ui::LiveTrendBuffer::getInstance();
        for (int k = 0; ring && k < ring->getCount(); ++k) {
            const nivra_ui::LiveTrendBuffer::Item& item = ring->getItem(k);
            if (item.received &&
                anyNumber([&item](model::READING reading) { return model::getReadingValue(reading, item.data); }))
                columns << k + 1;
        }
    }
    return true;
}

// How far either side of the point it marks an extreme's marker reaches,
// beyond the width of its outline: the triangle is some nine columns wide.
const int MARKER_REACH = 6;
// How far a crowded marker stacks towards the curves.
const int MARKER_STEP = 4;

// The rows of one pixel column that extreme markers may cover: those up
// to `top` (the maxima's markers hang from the top) and from `bottom` on
// (the minima's stand on the bottom).
struct MarkedRows
{
    int top = -1;
    int bottom = INT_MAX;
    bool any() const { return top >= 0 || bottom != INT_MAX; }
    bool covers(int row) const { return row <= top || row >= bottom; }
};

// Per pixel column of a history plot, the rows its extreme markers may
// cover: they are drawn in the curves' own colours, at each curve's
// minimum and maximum, and show nothing of whether the curve itself is
// drawn. Crowded markers stack inward, a step for each other curve at
// most. The overview draws none.
QVector<MarkedRows> markedRows(const nivra_ui::LivePlotWidget& plot, int width)
{
    QVector<MarkedRows> marked(width);
    const model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance();
    if (!history || !qobject_cast<const nivra_ui::HistoryPlotWidget*>(&plot) ||
        qobject_cast<const nivra_ui::OverviewPlotWidget*>(&plot))
        return marked;
    const chart::ChartSettings& settings = *plot.chartSettings();
    const int lineWidth = settings.getLineWidth();
    const int reach = MARKER_REACH + lineWidth;
    const int stacked = MARKER_STEP * qMax(0, settings.getChannels().size() - 1) + lineWidth;
    const int top = settings.getPlotMargin() - 1 + stacked;
    const int bottom = plot.height() + 1 - settings.getPlotMargin() - stacked;
    for (model::READING key : settings.getChannels()) {
        const model::READING reading = settings.getChannel(key).reading;
        for (bool max : {false, true}) {
            int position = 0;
            float value = 0.0f;
            if (!(max ? history->getMaxPoint(reading, position, value)
                      : history->getMinPoint(reading, position, value)))
                continue;
            for (int x = qMax(0, position - reach); x <= position + reach && x < width; ++x) {
                if (max)
                    marked[x].top = top;
                else
                    marked[x].bottom = bottom;
            }
        }
    }
    return marked;
}

// The colours of a plot's curves.
QSet<QRgb> curveColours(const nivra_ui::LivePlotWidget& plot)
{
    QSet<QRgb> colours;
    for (model::READING reading : plot.chartSettings()->getChannels())
        colours.insert(plot.chartSettings()->getChannel(reading).colour.rgb());
    return colours;
}

// A column of a curve trace where an extreme marker may cover the curve.
const qint64 CURVE_HIDDEN = -1;

// A plot's curves as its picture shows them: per pixel column a
// fingerprint of the pixels in a curve's colour (0 for none), or
// CURVE_HIDDEN.
QVector<qint64> curveTrace(const nivra_ui::LivePlotWidget& plot, const QImage& image, const QVector<MarkedRows>& marked)
{
    const QSet<QRgb> colours = curveColours(plot);
    QVector<qint64> trace(image.width(), CURVE_HIDDEN);
    // The frame is black, as one phase's curves are: only inside it.
    for (int x = 1; x < image.width() - 2; ++x) {
        if (marked[x].any())
            continue;
        QVector<QRgb> drawn;
        for (int y = 1; y < image.height() - 1; ++y)
            if (colours.contains(image.pixel(x, y)))
                drawn << static_cast<QRgb>(y) << image.pixel(x, y);
        trace[x] = drawn.isEmpty() ? 0
                                   : 1 + static_cast<qint64>(qHashBits(
                                             drawn.constData(), static_cast<size_t>(drawn.size()) * sizeof(QRgb)));
    }
    return trace;
}

// Whether a history plot's curves differ between two looks at it, in the
// columns where no marker could hide them either time.
bool curvesDiffer(const QVector<qint64>& before, const QVector<qint64>& after)
{
    for (int x = 0; x < qMin(before.size(), after.size()); ++x)
        if (before[x] != CURVE_HIDDEN && after[x] != CURVE_HIDDEN && before[x] != after[x])
            return true;
    return false;
}

// Whether a point of a history plot's curves in pixel column `x` lies
// clear of the rows its markers may cover there.
bool pointClearOfMarkers(const nivra_ui::LivePlotWidget& plot, const QImage& image, int x, const MarkedRows& marked)
{
    const model::SessionHistoryBuffer* history = model::SessionHistoryBuffer::getInstance();
    if (!history || x < 1)
        return false;
    const int lineWidth = plot.chartSettings()->getLineWidth();
    for (model::READING key : plot.chartSettings()->getChannels()) {
        int row = 0;
        const float avg = history->getPoint(plot.chartSettings()->getChannel(key).reading, x - 1).avg;
        if (nivra_ui::LivePlotWidget::toRow(plot.mapValueToY(avg), row) && row - lineWidth > 0 &&
            row + lineWidth < image.height() - 1 && !marked.covers(row - lineWidth) && !marked.covers(row + lineWidth))
            return true;
    }
    return false;
}

// Whether pixel column `x` of a plot shows a curve's colour in the rows no
// marker may cover.
bool curveBetweenMarkers(const nivra_ui::LivePlotWidget& plot, const QImage& image, int x, const MarkedRows& marked)
{
    const QSet<QRgb> colours = curveColours(plot);
    for (int y = 1; y < image.height() - 1; ++y)
        if (!marked.covers(y) && colours.contains(image.pixel(x, y)))
            return true;
    return false;
}

// Each chart on the view as it shows now, read from its picture.
void readCharts(QWidget& view, const QDateTime& sessionEnd, Look& look)
{
    for (nivra_ui::TwoPaneChartWidget* chart : view.findChildren<nivra_ui::TwoPaneChartWidget*>()) {
        if (!chart->isVisible())
            continue;
        const QString name = QString::fromLatin1(chart->metaObject()->className()).remove(QStringLiteral("nivra_ui::"));
        const QImage picture = chart->grab().toImage();
        for (const nivra_ui::LivePlotWidget* plot : chart->findChildren<nivra_ui::LivePlotWidget*>()) {
            if (!plot->isVisible() || !plot->chartSettings())
                continue;
            QVector<int> columns;
            const bool drawn = dataColumns(*plot, columns);
            const bool history = qobject_cast<const nivra_ui::HistoryPlotWidget*>(plot) &&
                                 !qobject_cast<const nivra_ui::OverviewPlotWidget*>(plot);
            if (drawn && history)
                if (const model::SessionHistoryBuffer* buffer = model::SessionHistoryBuffer::getInstance())
                    look.chartBehind = look.chartBehind || sessionEnd > kova::toQDateTime(buffer->getHistoryEnd());
            if (!drawn || columns.isEmpty())
                continue;
            look.chartData = true;
            const QRect area(plot->mapTo(chart, QPoint(0, 0)), plot->size());
            const QImage image = picture.copy(area).convertToFormat(QImage::Format_RGB32);
            const QVector<MarkedRows> marked = markedRows(*plot, image.width());
            const QVector<qint64> trace = curveTrace(*plot, image, marked);
            const QString pane =
                QStringLiteral("%1 %2 (%3)").arg(name, plot->objectName(), plot->chartSettings()->getTitle());
            if (history)
                look.historyCurves.insert(pane, trace);
            // A curve is judged where its points are and no marker stands:
            // in a column under markers, between them, where a point lies
            // clear of them. A short history (a session's first records)
            // has all its points under markers.
            int judged = 0;
            int shown = 0;
            int underMarkers = 0;
            // The frame is black, as one phase's curves are: only inside it.
            for (int x : columns) {
                if (x >= trace.size() - 2)
                    continue;
                if (trace[x] != CURVE_HIDDEN) {
                    ++judged;
                    shown += trace[x] != 0;
                } else if (marked[x].any()) {
                    ++underMarkers;
                    if (pointClearOfMarkers(*plot, image, x, marked[x])) {
                        ++judged;
                        shown += curveBetweenMarkers(*plot, image, x, marked[x]);
                    }
                }
            }
            if (judged > 0 && shown == 0)
                look.emptyCharts << QStringLiteral("%1 draws no curve of its %2 points").arg(pane).arg(columns.size());
            else if (judged == 0 && underMarkers > 0)
                look.unjudgedCharts << QStringLiteral("%1: its %2 points lie where its markers may hide them")
                                           .arg(pane)
                                           .arg(columns.size());
        }
    }
}

// Read on the GUI's thread.
Look readLook(int answers)
{
    Look look;
    FrontPanelManager* window = FrontPanelManager::getInstance();
    if (!window)
        return look;
    look.mode = window->getMode();
    look.studyType = model::BufferTable::snapshot<nivra_ui::DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG).studyType;
    QDateTime sessionEnd;
    {
        session::LoggingSession active;
        nivra_ui::copyActiveSession(active);
        look.session = active.isPendingOrActive();
        look.sessionRecords = active.getTrendRecordCount();
        look.trendIntervalSec = active.getTiming().getTrendInterval();
        sessionEnd = kova::toQDateTime(active.getTrendMetaEndTime());
    }
    look.answers = answers;
    {
        thread::LockGuard guard(nivra_ui::LiveTrendBuffer::getClassLock());
        // A reset fills the ring with fillers, so its count does not drop:
        // the samples received since do.
        if (const nivra_ui::LiveTrendBuffer* trend = nivra_ui::LiveTrendBuffer::getInstance())
            for (int i = 0; i < trend->getCount(); ++i)
                look.liveSamples += trend->getItem(i).received ? 1 : 0;
    }
    {
        QMutexLocker guard(&window->getLiveEnergyMutex());
        look.liveEnergySec = window->getLiveEnergyReadings().getDurationSec();
    }
    nivra_ui::BaseView* view = window->getCurrentView();
    QWidget* focus = QApplication::focusWidget();
    look.ready = !window->isKeyInputDisabled() && focus && (!view || !view->isKeyInputDisabled());
    look.focus = describeWidget(focus);
    if (const auto* button = qobject_cast<const QAbstractButton*>(focus))
        look.focusText = button->text().simplified();
    QStringList place{QString::fromLatin1(nivra_ui::InstrumentMode::modeName(look.mode))};
    if (!view) {
        look.place = place.join(QLatin1Char('/'));
        return look;
    }
    look.modeKeysHeld = view->areModeKeysDisabled();
    for (const nivra_ui::SideSelector* menu : view->findChildren<nivra_ui::SideSelector*>())
        look.sideMenu = look.sideMenu || menu->isShown();
    place << QString::fromLatin1(view->metaObject()->className()).remove(QStringLiteral("nivra_ui::"));
    for (const char* name : {"labelTitle", "labelMidTitle"})
        if (const auto* label = view->findChild<QLabel*>(QString::fromLatin1(name)); label && label->isVisible())
            place << label->text().simplified();
    // A page by its name, not its number: pages renumbered are the same
    // places.
    for (const QStackedWidget* pages : view->findChildren<QStackedWidget*>())
        if (pages->isVisible()) {
            const QWidget* page = pages->currentWidget();
            place << (page && !page->objectName().isEmpty() ? page->objectName()
                                                            : QString::number(pages->currentIndex()));
        }
    if (const auto* box = qobject_cast<nivra_ui::InfoView*>(view)) {
        look.messageBox = true;
        place << QStringLiteral("message %1").arg(box->getMessageId());
    }
    const QByteArray viewClass = view->metaObject()->className();
    look.keyboardView = viewClass.endsWith("KeyboardView");
    look.overlay = look.messageBox || look.keyboardView || window->windowStackSize() > 0;
    if (window->windowStackSize() > 0)
        place << QStringLiteral("above %1").arg(window->windowStackSize());
    look.place = place.join(QLatin1Char('/'));

    for (const char* name : {"buttonF1", "buttonF2", "buttonF3", "buttonF4"}) {
        const auto* button = view->findChild<QPushButton*>(QString::fromLatin1(name));
        QString label = button && button->isVisible() && button->isEnabled() ? button->text() : QString();
        // A key drawn with a picture only still says what it does.
        if (label.trimmed().isEmpty())
            label = button && button->isVisible() && button->isEnabled() && !button->icon().isNull()
                        ? QStringLiteral("(picture)")
                        : QString();
        look.softKeys << label;
    }
    readCharts(*view, sessionEnd, look);
    const QWidget* main = view->findChild<QWidget*>(QStringLiteral("frameMain"));
    if (!main)
        return look;
    for (const QWidget* row : main->findChildren<QWidget*>()) {
        if (!row->isVisible() || !row->isEnabled())
            continue;
        if (!(row->focusPolicy() & Qt::TabFocus)) {
            if (const auto* button = qobject_cast<const QAbstractButton*>(row);
                button && !button->text().trimmed().isEmpty() && !button->objectName().isEmpty()) {
                look.touchables << button->objectName();
                look.touchableTexts << button->text().simplified();
                // A choice among such buttons shows in their colours.
                look.touchableStates << describeWidget(button) + QString::number(qHash(button->styleSheet()));
                if (button->styleSheet() == nivra_ui::ConnectionLook::correctionKeyStyle(true, false))
                    look.touchablesChosen << button->objectName();
            }
            continue;
        }
        if (const auto* list = qobject_cast<const QAbstractItemView*>(row)) {
            look.rows << describeWidget(row);
            // A list's rows are its items; an empty list offers none.
            look.rowCount += list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
        } else if (qobject_cast<const QAbstractButton*>(row) || qobject_cast<const QLineEdit*>(row) ||
                   qobject_cast<const QAbstractSpinBox*>(row)) {
            look.rows << describeWidget(row);
            if (!row->objectName().isEmpty())
                look.formRows << row->objectName();
            if (row == focus)
                look.focusRow = row->objectName();
            ++look.rowCount;
        }
    }
    // A menu shown over a page is a place of its own.
    if (!look.rows.isEmpty()) {
        look.place += QStringLiteral("/%1 rows").arg(look.rows.size());
    }
    look.rowFocused = focus && main->isAncestorOf(focus);
    return look;
}

// The remote line's EK: a key press and release asked of vantel by brisko's
// remote side.
class EmulatedKeys : public KeyPresser
{
public:
    bool begin(QString&) override
    {
        m_vantel = std::make_unique<nivra_test::VantelRequester>(ipc::IPC_ORIGIN_CLIENT_BRISKO_REMOTE);
        return true;
    }
    Result press(int key, QString& error) override
    {
        const int pressed = send(QEvent::KeyPress, key);
        if (pressed != 0) {
            error = QStringLiteral("EK %1 answered %2").arg(keyName(key)).arg(pressed);
            return pressed < 0 ? Result::FAILED : Result::REFUSED;
        }
        // The press may have opened a page that has no focus widget yet, and
        // the release is refused until it has one. A release that never
        // arrives would make the next press of the key look like a repeat.
        QElapsedTimer clock;
        clock.start();
        int released = send(QEvent::KeyRelease, key);
        while (released > 0 && clock.elapsed() < RELEASE_RETRY_MS) {
            QThread::msleep(20);
            released = send(QEvent::KeyRelease, key);
        }
        if (released < 0) {
            error = QStringLiteral("EK %1 released: no answer").arg(keyName(key));
            return Result::FAILED;
        }
        return Result::TAKEN;
    }

private:
    static constexpr int RELEASE_RETRY_MS = 5000;

    int send(QEvent::Type type, int key)
    {
        ipc::EMULATE_KEY_EVENT event{};
        event.type = static_cast<int16_t>(type);
        event.key = static_cast<uint32_t>(key);
        return m_vantel->status(ipc::IPC_MSG_EMULATE_KEY, event);
    }

    std::unique_ptr<nivra_test::VantelRequester> m_vantel;
};

// Labels the walk treats with care. A confirmation is never given: of a
// message box only the keys that leave it are pressed, of a keyboard view
// all but the one that takes the value.
const QRegularExpression LEAVES_A_BOX(QStringLiteral("^(Cancel|No|Back|Close|Abort)$"),
                                      QRegularExpression::CaseInsensitiveOption);
const QRegularExpression TAKES_A_VALUE(QStringLiteral("^(OK|Done|Save|Apply|Accept|Enter)$"),
                                       QRegularExpression::CaseInsensitiveOption);

} // namespace

Look Walk::look() const
{
    Look result;
    const int answers = m_answers;
    QMetaObject::invokeMethod(
        qApp, [&result, answers] { result = readLook(answers); }, Qt::BlockingQueuedConnection);
    return result;
}

Look Walk::settle(const Look* before, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    Look last = look();
    // What showed steady before and shows still needs no second look.
    if (!before && last.ready && last.sameAs(m_settled))
        return last;
    QElapsedTimer steady;
    steady.start();
    // A reset of the live data shows as fewer samples than before, also
    // when new ones came in since: the fewest seen count.
    int fewestSamples = last.liveSamples;
    int fewestEnergySec = last.liveEnergySec;
    while (clock.elapsed() < timeoutMs) {
        QThread::msleep(POLL_MS);
        Look next = look();
        if (!next.sameAs(last))
            steady.restart();
        fewestSamples = next.liveSamples = qMin(fewestSamples, next.liveSamples);
        fewestEnergySec = next.liveEnergySec = qMin(fewestEnergySec, next.liveEnergySec);
        last = next;
        // Unchanged so far: keep waiting for the key's effect.
        if (last.ready && steady.elapsed() >= STEADY_MS && (!before || last.changedFrom(*before))) {
            m_settled = last;
            return last;
        }
    }
    m_settled = Look();
    return last;
}

Look Walk::press(const Press& key, const Look& before, KeyPresser* via)
{
    KeyPresser& presser = via                                          ? *via
                          : before.overlay && m_options.overlayPresser ? *m_options.overlayPresser
                                                                       : m_presser;
    if (&presser != &m_presser)
        overlaysPressedIn.insert(before.messageBox ? QStringLiteral("message box") : QStringLiteral("keyboard view"));
    QString error;
    m_refused = false;
    if (key.key == TOUCH) {
        if (!touch(key.label))
            unreached << before.place + ": no " + key.label + " to touch";
    } else {
        KeyPresser::Result result = presser.press(key.key, error);
        // The remote line refuses a key while no widget has the focus, as
        // in the moment a page is rebuilt: a user presses again once the
        // page takes keys. A page that never gives the focus keeps
        // refusing, and once known it is not waited for again.
        for (int again = 0; result == KeyPresser::Result::REFUSED && again < 2; ++again) {
            if (m_focusless.contains(before.place) ||
                !waitFor([](const Look& now) { return now.ready; }, QString(), 5000))
                break;
            result = presser.press(key.key, error);
        }
        m_refused = result == KeyPresser::Result::REFUSED;
        if (m_refused && look().focus == QLatin1String("-")) {
            if (!m_focusless.contains(before.place))
                deadEnds << before.place + ": no widget has the keyboard focus, " + key.text() + " goes nowhere";
            m_focusless.insert(before.place);
        } else if (result != KeyPresser::Result::TAKEN) {
            failures << before.place + ": " + key.text() + ": " + error;
        }
    }
    Look after = settle(&before, EFFECT_MS);
    // A mode key promises another screen, which may take longer to build
    // than a page takes to turn: wait for it rather than for any change.
    const bool modeKey = key.key >= Qt::Key_F5 && key.key <= Qt::Key_F8 && !before.overlay && !before.modeKeysHeld &&
                         !before.sideMenu && !nivra_test::isModeOfKey(key.key, before.mode);
    for (int i = 0; modeKey && i < 3 && after.place == before.place; ++i)
        after = settle(&after, 2000);
    if (after.place != before.place) {
        checkOpened(after);
        // Every way between places the walk has seen, also on its travels,
        // shortens the next way back.
        Press step = key;
        if (step.key == Qt::Key_Enter)
            step.row = before.focusRow;
        m_pressOf.insert(step.text(), step);
        m_edges[before.place].insert(step.text(), after.place);
    }
    return after;
}

void Walk::note(const Look& from, const Press& key, const Look& to)
{
    QString result;
    if (to.place != from.place)
        result = QStringLiteral("-> ") + to.place;
    else if (to.changedFrom(from))
        result = QStringLiteral("acted (") + to.changesFrom(from) + ')';
    else
        result = QStringLiteral("NOTHING");
    pressed << QStringLiteral("%1 | %2 %3").arg(from.place, key.text(), result);
    checkCharts(to);
}

// A chart draws from the event loop once its data has come: one that stays
// empty while its data holds points is what a user finds.
void Walk::checkCharts(const Look& look)
{
    const auto key = [&look](const QString& chart) {
        return look.place + QStringLiteral(": ") + chart.section(QStringLiteral(" of its"), 0, 0);
    };
    for (const QString& chart : look.unjudgedCharts)
        if (!unjudged.contains(look.place + QStringLiteral(": ") + chart))
            unjudged << look.place + QStringLiteral(": ") + chart;
    if (std::all_of(look.emptyCharts.begin(), look.emptyCharts.end(),
                    [this, &key](const QString& chart) { return m_emptyCharts.contains(key(chart)); }))
        return;
    Look now = look;
    waitFor(
        [&now, &look](const Look& at) {
            now = at;
            return at.emptyCharts.isEmpty() || at.place != look.place;
        },
        QString(), 10000);
    if (now.place != look.place)
        return;
    for (const QString& chart : now.emptyCharts)
        if (!m_emptyCharts.contains(key(chart))) {
            m_emptyCharts.insert(key(chart));
            deadEnds << now.place + QStringLiteral(": ") + chart;
        }
}

// Every time a page opens, however it was reached; each page once in the list.
void Walk::checkOpened(const Look& look)
{
    if (look.rowCount == 0 || look.rowFocused || look.messageBox || m_cursorless.contains(look.place))
        return;
    m_cursorless.insert(look.place);
    deadEnds << look.place + ": a page with rows opens without a cursor (focus on " + look.focus + ")";
}

bool Walk::goHome(Qt::Key modeKey)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        Look now = settle();
        if (m_homes.contains(modeKey) && now.place == m_homes.value(modeKey))
            return true;
        // Leave a message box, keyboard view or a screen that holds the
        // mode keys first, as a user would.
        if ((now.overlay || now.modeKeysHeld) && leave(now))
            now = settle();
        // Keys that reach no widget leave a finger on the soft key.
        if (now.focus == QLatin1String("-")) {
            for (int i = 3; i >= 0; --i)
                if (LEAVES_A_BOX.match(now.softKeys[i].simplified()).hasMatch()) {
                    press({TOUCH, QStringLiteral("buttonF%1").arg(i + 1)}, now);
                    break;
                }
            now = settle();
        }
        // On its own screen a mode key may keep the page: another screen
        // first, unless the key was seen to lead home from here.
        const Qt::Key other = modeKey == Qt::Key_F5 ? Qt::Key_F8 : Qt::Key_F5;
        if (m_homes.contains(modeKey) && !now.overlay && nivra_test::isModeOfKey(modeKey, now.mode) &&
            m_edges.value(now.place).value(keyName(modeKey)) != m_homes.value(modeKey))
            now = press({other, QString()}, now, &m_presser);
        const Look after = press({modeKey, QString()}, now, &m_presser);
        // On its own screen a mode key may keep the page; elsewhere it
        // opens its screen.
        if (attempt == 0 && !now.overlay && !now.modeKeysHeld && after.mode == now.mode &&
            !nivra_test::isModeOfKey(modeKey, now.mode)) {
            if (!now.sideMenu)
                deadEnds << QStringLiteral("%1: the mode key %2 opens no other screen (%3)")
                                .arg(now.place, keyName(modeKey), after.changesFrom(now));
            else if (after.sideMenu)
                deadEnds
                    << QStringLiteral("%1: the mode key %2 leaves the side menu open").arg(now.place, keyName(modeKey));
        }
        if (!m_homes.contains(modeKey) && !after.overlay) {
            m_homes.insert(modeKey, after.place);
            return true;
        }
        if (after.place == m_homes.value(modeKey))
            return true;
        press({other, QString()}, after, &m_presser);
    }
    unreached << QStringLiteral("%1 never led back to %2 (at %3)")
                     .arg(keyName(modeKey), m_homes.value(modeKey), look().place);
    return false;
}

// A finger on the widget: a press and a release at its middle, as the
// touch screen delivers them.
bool Walk::touch(const QString& name)
{
    bool found = false;
    QMetaObject::invokeMethod(
        qApp,
        [&found, name] {
            const FrontPanelManager* window = FrontPanelManager::getInstance();
            QWidget* view = window ? window->getCurrentView() : nullptr;
            QWidget* widget = view ? view->findChild<QWidget*>(name) : nullptr;
            if (!widget || !widget->isVisible())
                return;
            found = true;
            const QPoint middle = widget->rect().center();
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(widget, new QMouseEvent(type, middle, widget->mapToGlobal(middle),
                                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        },
        Qt::BlockingQueuedConnection);
    return found;
}

bool Walk::pressKey(int key)
{
    const Look before = settle();
    return press({key, QString()}, before).changedFrom(before);
}

bool Walk::pressTouch(const QString& name)
{
    const Look before = settle();
    pressed << QStringLiteral("%1 | touch %2 (set-up)").arg(before.place, name);
    return press({TOUCH, name}, before).changedFrom(before);
}

bool Walk::pressSoftKey(const QString& label)
{
    const Look before = settle();
    for (int i = 0; i < 4; ++i)
        if (before.softKeys[i].simplified() == label) {
            press({Qt::Key_F1 + i, before.softKeys[i]}, before);
            pressed << QStringLiteral("%1 | F%2 \"%3\" (set-up)").arg(before.place).arg(i + 1).arg(label);
            return true;
        }
    failures << QStringLiteral("%1: no soft key \"%2\" in %3").arg(before.place, label, before.softKeys.join(", "));
    return false;
}

bool Walk::enterRow(const QString& text)
{
    const Look now = moveCursor([&text](const Look& at) { return at.focus.contains(text); }, settle());
    if (!now.focus.contains(text)) {
        failures << QStringLiteral("%1: no row \"%2\"").arg(now.place, text);
        return false;
    }
    pressed << QStringLiteral("%1 | Enter on %2 (set-up)").arg(now.place, now.focus);
    press({Qt::Key_Enter, QString()}, now);
    return true;
}

Look Walk::moveCursor(const std::function<bool(const Look&)>& there, Look now, bool upFirst)
{
    for (int key : {upFirst ? Qt::Key_Up : Qt::Key_Down, upFirst ? Qt::Key_Down : Qt::Key_Up})
        for (int i = 0; i < 20 && !there(now); ++i) {
            const Look next = press({key, QString()}, now);
            const bool moved = next.changedFrom(now) && next.place == now.place;
            now = next;
            if (!moved)
                break;
        }
    return now;
}

Look Walk::moveCursorToRow(const QString& row, const Look& now)
{
    // Towards the row the shorter way, as the rows are listed in order.
    const bool up = now.formRows.indexOf(row) < now.formRows.indexOf(now.focusRow);
    return moveCursor([&row](const Look& at) { return at.focusRow == row; }, now, up);
}

Look Walk::pressStep(const Press& step, const Look& now)
{
    if (step.row.isEmpty() || now.focusRow == step.row)
        return press(step, now);
    const Look there = moveCursorToRow(step.row, now);
    return there.focusRow == step.row && there.place == now.place ? press(step, there) : there;
}

bool Walk::waitFor(const std::function<bool(const Look&)>& done, const QString& what, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done(look())) {
        if (clock.elapsed() > timeoutMs) {
            if (!what.isEmpty())
                failures << QStringLiteral("%1: never %2").arg(look().place, what);
            return false;
        }
        QThread::msleep(POLL_MS);
    }
    return true;
}

bool Walk::leave(const Look& now)
{
    int key = -1;
    for (int i = 0; i < 4; ++i) {
        if (LEAVES_A_BOX.match(now.softKeys[i].simplified()).hasMatch())
            key = i;
        // A box that only informs has one key, which closes it.
        else if (key < 0 && now.messageBox && now.softKeys.count(QString()) == 3 && !now.softKeys[i].isEmpty())
            key = i;
    }
    if (key < 0)
        return false;
    press({Qt::Key_F1 + key, now.softKeys[key]}, now, &m_presser);
    return true;
}

bool Walk::replay(const QList<Press>& path)
{
    if (path.isEmpty() || !goHome(static_cast<Qt::Key>(path.first().key)))
        return false;
    for (int i = 1; i < path.size(); ++i) {
        const Look now = settle();
        const Press& step = path[i];
        if (!offers(now, step))
            return false;
        pressStep(step, now);
    }
    return true;
}

bool Walk::offers(const Look& now, const Press& step)
{
    return step.key == TOUCH || step.label.isEmpty() || now.softKeys.value(step.key - Qt::Key_F1) == step.label;
}

QStringList Walk::wayBetween(const QString& start, const QString& place) const
{
    QHash<QString, QString> from;
    QQueue<QString> queue;
    queue.enqueue(start);
    from.insert(start, QString());
    while (!queue.isEmpty() && !from.contains(place)) {
        const QString at = queue.dequeue();
        const QHash<QString, QString> edges = m_edges.value(at);
        for (auto it = edges.cbegin(); it != edges.cend(); ++it)
            if (!from.contains(it.value())) {
                from.insert(it.value(), at + QLatin1Char('\n') + it.key());
                queue.enqueue(it.value());
            }
    }
    QStringList steps;
    if (!from.contains(place))
        return steps;
    for (QString at = place; at != start;) {
        const QString via = from.value(at);
        const int split = via.lastIndexOf(QLatin1Char('\n'));
        steps.prepend(via.mid(split + 1));
        at = via.left(split);
    }
    return steps;
}

// The shortest way over the keys seen so far, else from the mode key along
// the path the place was found by. A key that led elsewhere this time has
// its way corrected by the press, and the way is sought anew from there.
bool Walk::travelTo(const QString& place)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        Look now = settle();
        if (now.place == place)
            return true;
        const QStringList steps = wayBetween(now.place, place);
        if (steps.isEmpty())
            break;
        for (const QString& step : steps) {
            const Press key = m_pressOf.value(step);
            if (!offers(now, key)) {
                m_edges[now.place].remove(step);
                break;
            }
            const QString expected = m_edges.value(now.place).value(step);
            now = pressStep(key, now);
            if (now.place != expected)
                break;
        }
    }
    return replay(m_paths.value(place)) && settle().place == place;
}

void Walk::explore(const QString& place, const QList<Press>& path)
{
    if (!travelTo(place)) {
        unreached << QStringLiteral("could not return to %1").arg(place);
        return;
    }
    const Look first = settle();
    checkOpened(first);
    checkCharts(first);
    pressed << QStringLiteral("%1 | shows keys [%2], rows [%3], cursor on %4")
                   .arg(place, first.softKeys.join(QStringLiteral(", ")).simplified(),
                        first.rows.join(QStringLiteral(", ")).simplified(), first.focus.simplified());

    QList<Press> keys;
    if (first.rowCount > 0 && !first.messageBox) {
        if (isHeldBack(first.focusText))
            pressed << QStringLiteral("%1 | Enter on \"%2\" held back").arg(place, first.focusText);
        else
            keys << Press{Qt::Key_Enter, QString(), first.focusRow};
    }
    for (int i = 0; i < 4; ++i) {
        const QString& label = first.softKeys[i];
        if (label.isEmpty())
            continue;
        if (first.messageBox) {
            const bool only = first.softKeys.count(QString()) == 3;
            if (!LEAVES_A_BOX.match(label.simplified()).hasMatch() &&
                !(only && TAKES_A_VALUE.match(label.simplified()).hasMatch())) {
                pressed << QStringLiteral("%1 | F%2 \"%3\" held back (confirms)")
                               .arg(place)
                               .arg(i + 1)
                               .arg(label.simplified());
                continue;
            }
        } else if (first.keyboardView && TAKES_A_VALUE.match(label.simplified()).hasMatch()) {
            pressed << QStringLiteral("%1 | F%2 \"%3\" held back (takes the value)")
                           .arg(place)
                           .arg(i + 1)
                           .arg(label.simplified());
            continue;
        } else if (isHeldBack(label.simplified())) {
            pressed << QStringLiteral("%1 | F%2 \"%3\" held back").arg(place).arg(i + 1).arg(label.simplified());
            continue;
        }
        keys << Press{Qt::Key_F1 + i, label};
    }
    for (int i = 0; i < first.touchables.size() && !first.overlay; ++i) {
        if (isHeldBack(first.touchableTexts[i]))
            pressed << QStringLiteral("%1 | touch %2 \"%3\" held back")
                           .arg(place, first.touchables[i], first.touchableTexts[i]);
        else
            keys << Press{TOUCH, first.touchables[i]};
    }

    for (const Press& key : keys) {
        if (!travelTo(place)) {
            unreached << QStringLiteral("could not return to %1 for %2").arg(place, key.text());
            continue;
        }
        Look before = settle();
        const bool readingScreen =
            before.mode == FrontPanelManager::MODE_METER || before.mode == FrontPanelManager::MODE_POWER;
        const bool renews = key.label == QLatin1String("Reset") || key.label == QLatin1String("Refresh");
        // Two samples at least before a reset, so that one coming in right
        // after it cannot hide it. They come each second, later on a
        // machine busy with much else. A live trend's reset empties its
        // curve: the energy counted meanwhile (an energy study's) is no
        // sign that the curve has samples to lose. Right after another
        // reset, a study's screen may have none yet: they come.
        const bool trendView = place.endsWith(QLatin1String("/pageTrendView"));
        if (renews && readingScreen && (before.hasLiveData() || before.studyType != 0) &&
            waitFor(
                [trendView](const Look& now) { return now.liveSamples >= 2 || (!trendView && now.liveEnergySec >= 2); },
                QString(), 20000))
            before = settle();
        // A session chart's refresh shows the records that came since it was
        // drawn: wait until it is drawn and the session holds a newer record,
        // so that a refresh that acts has something to show.
        bool chartBehind = false;
        if (renews && !readingScreen && before.sessionRecords > 0) {
            chartBehind = waitFor([](const Look& now) { return now.chartBehind; }, QString(),
                                  (qMax(before.trendIntervalSec, 1) + 20) * 1000);
            before = settle();
            chartBehind = chartBehind && before.place == place && before.chartBehind;
        }
        if (!key.row.isEmpty() && before.focusRow != key.row)
            before = moveCursorToRow(key.row, before);
        if (!key.row.isEmpty() && (before.place != place || before.focusRow != key.row)) {
            unreached << QStringLiteral("%1: the cursor did not come back to %2").arg(place, key.row);
            continue;
        }
        const Look after = press(key, before);
        note(before, key, after);
        if (chartBehind) {
            // The chart reads the session anew and shows its progress
            // meanwhile: the newer records show once its curves are drawn
            // again, and in the curves, not in the labels around them. A
            // refresh that takes the chart away shows none of them.
            bool shows = false;
            QString left = after.place != place ? after.place : QString();
            if (left.isEmpty())
                waitFor(
                    [&before, &place, &shows, &left](const Look& now) {
                        if (now.place != place)
                            left = now.place;
                        for (auto pane = now.historyCurves.begin(); pane != now.historyCurves.end(); ++pane)
                            shows = shows || (before.historyCurves.contains(pane.key()) &&
                                              curvesDiffer(before.historyCurves.value(pane.key()), pane.value()));
                        return shows || !left.isEmpty();
                    },
                    QString(), 30000);
            if (!left.isEmpty())
                deadEnds << place + ": " + key.text() + " leaves the chart for " + left +
                                " before its curves show the newer records";
            else if (!shows)
                deadEnds << place + ": " + key.text() +
                                " changes nothing the chart's curves show (newer records to show)";
            else
                pressed << QStringLiteral("%1 | %2: the chart's curves show the newer records").arg(place, key.text());
        }
        // The live trend's reset empties its curve, whatever else it resets.
        else if (renews && trendView && readingScreen && before.liveSamples > 0 && after.place == place &&
                 after.liveSamples >= before.liveSamples && !m_refused)
            deadEnds << place + ": " + key.text() + " leaves the live trend's samples";
        // A key refused for want of a focus widget is that dead end already.
        else if (!after.changedFrom(before) && !m_refused) {
            // A reset or refresh finds nothing to do where nothing differs:
            // live curves not yet begun, a correction not yet made, a graph
            // with no newer records. The reading screens' reset of running
            // curves must act.
            if (renews && !(readingScreen && before.hasLiveData()))
                pressed << QStringLiteral("%1 | %2: nothing new").arg(place, key.text());
            // The input a phase already has promises nothing more.
            else if (key.key == TOUCH && before.touchablesChosen.contains(key.label))
                pressed << QStringLiteral("%1 | %2: already the choice").arg(place, key.text());
            else
                deadEnds << place + ": " + key.text() + " changes nothing";
        }
        follow(place, after, path, key);
    }

    // Enter on every further row of a form (a list's other items choose
    // alike; its first shows the way).
    const bool form = !first.focusRow.isEmpty() && !first.messageBox && !first.keyboardView;
    for (const QString& row : first.formRows) {
        if (!form || row == first.focusRow)
            continue;
        if (!travelTo(place)) {
            unreached << QStringLiteral("could not return to %1 for %2").arg(place, row);
            continue;
        }
        const Look before = moveCursorToRow(row, settle());
        if (before.place != place || before.focusRow != row) {
            unreached << QStringLiteral("%1: the cursor never reached %2").arg(place, row);
            continue;
        }
        if (isHeldBack(before.focusText)) {
            pressed << QStringLiteral("%1 | Enter on \"%2\" held back").arg(place, before.focusText);
            continue;
        }
        const Press enter{Qt::Key_Enter, QString(), row};
        const Look after = press(enter, before);
        pressed << QStringLiteral("%1 | Enter on %2 %3")
                       .arg(place)
                       .arg(before.focus.simplified(), after.place != place ? QStringLiteral("-> ") + after.place
                                                       : after.changedFrom(before)
                                                           ? QStringLiteral("acted (") + after.changesFrom(before) + ')'
                                                           : QStringLiteral("NOTHING"));
        if (!after.changedFrom(before) && !m_refused)
            deadEnds << place + ": Enter on " + before.focus.simplified() + " changes nothing";
        follow(place, after, path, enter);
    }

    // The cursor: Down, and Up where Down found the end.
    if (first.rowCount >= 2 && !first.messageBox) {
        if (!travelTo(place)) {
            unreached << QStringLiteral("could not return to %1 for the cursor keys").arg(place);
            return;
        }
        Look before = settle();
        Look after = press({Qt::Key_Down, QString()}, before);
        note(before, {Qt::Key_Down, QString()}, after);
        bool moved = after.changedFrom(before);
        if (after.place == place) {
            before = after;
            after = press({Qt::Key_Up, QString()}, before);
            note(before, {Qt::Key_Up, QString()}, after);
            moved = moved || after.changedFrom(before);
        }
        if (!moved)
            deadEnds << place + ": Up and Down move no cursor over " + QString::number(first.rowCount) + " rows";
    }
}

void Walk::follow(const QString& from, const Look& after, const QList<Press>& path, const Press& key)
{
    if (after.place == from || m_paths.contains(after.place))
        return;
    if (path.size() >= m_options.maxDepth) {
        m_beyondLimits.insert(after.place, QStringLiteral("%1 keys deep: %2 from %3")
                                               .arg(m_options.maxDepth + 1)
                                               .arg(key.text(), from));
        return;
    }
    if (m_paths.size() >= m_options.maxPlaces) {
        m_beyondLimits.insert(after.place, QStringLiteral("%1 places walked already: %2 from %3")
                                               .arg(m_options.maxPlaces)
                                               .arg(key.text(), from));
        return;
    }
    m_paths.insert(after.place, path + QList<Press>{key});
    explore(after.place, path + QList<Press>{key});
}

void Walk::run()
{
    QString error;
    if (!m_presser.begin(error) || (m_options.overlayPresser && !m_options.overlayPresser->begin(error))) {
        failures << QStringLiteral("no keys: ") + error;
        return;
    }
    const Look start = settle();
    pressed << QStringLiteral("%1 | start").arg(start.place);
    checkOpened(start);
    if (prepare && !prepare(*this)) {
        failures << QStringLiteral("the set-up did not get through");
        goHome(Qt::Key_F5);
        return;
    }
    for (Qt::Key modeKey : m_options.modeKeys) {
        Look before = settle();
        Look after = press({modeKey, QString()}, before);
        note(before, {modeKey, QString()}, after);
        if (after.mode == before.mode && !before.overlay && !before.modeKeysHeld && !before.sideMenu &&
            !nivra_test::isModeOfKey(modeKey, before.mode)) {
            deadEnds << QStringLiteral("%1: the mode key %2 opens no other screen (%3)")
                            .arg(before.place, keyName(modeKey), after.changesFrom(before));
            // From another screen, to walk its mode all the same.
            before = settle();
            after = press({modeKey == Qt::Key_F5 ? Qt::Key_F8 : Qt::Key_F5, QString()}, before);
            before = after;
            after = press({modeKey, QString()}, before);
            note(before, {modeKey, QString()}, after);
        }
        if (after.overlay) {
            // A mode refused with a message: the message box is its place.
            m_paths.insert(after.place, {Press{modeKey, QString()}});
            explore(after.place, {Press{modeKey, QString()}});
            continue;
        }
        m_homes.insert(modeKey, after.place);
        if (!m_paths.contains(after.place)) {
            m_paths.insert(after.place, {Press{modeKey, QString()}});
            explore(after.place, {Press{modeKey, QString()}});
        }
    }
    // Nothing left open: the GUI's thread returns from every nested loop.
    goHome(Qt::Key_F5);
    // A place left at a limit and found by no other way is not walked.
    for (auto it = m_beyondLimits.cbegin(); it != m_beyondLimits.cend(); ++it)
        if (!m_paths.contains(it.key()))
            limits << it.key() + QStringLiteral(" (") + it.value() + QLatin1Char(')');
}

namespace {

// The walk on its own thread while the GUI's thread turns; its seconds.
qint64 runWalk(Walk& walk)
{
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> thread(QThread::create([&walk, &done] {
        walk.run();
        done = true;
    }));
    thread->start();
    // The GUI's thread must keep turning, also through nested event loops.
    EXPECT_TRUE(QTest::qWaitFor([&done] { return done.load(); }, 30 * 60 * 1000)) << "the walk did not end";
    thread->wait();
    return clock.elapsed() / 1000;
}

// Dead ends met and not mended yet: listed in the output, not failed on.
// Take a line out with its mend, so that the walk guards it from then on.
const std::vector<const char*> KNOWN_DEAD_ENDS = {};

} // namespace

void KeyWalk::startInstrument()
{
    if (!std::getenv("FONTCONFIG_FILE"))
        fonts.set(NIVRA_SOURCE_DIR "/sim/fonts/fonts.conf");
    app->showWindows();
    // The whole instrument: the power and USB stick services answer the
    // GUI as on the device (without the stick service, the firmware
    // update would analyse a stick for minutes).
    for (const QString& service : {QStringLiteral("voltis"), QStringLiteral("stovik")})
        ASSERT_TRUE(rig.start(service)) << rig.program(service).output().constData();
    ASSERT_TRUE(rig.program(QStringLiteral("stovik"))
                    .waitForOutput(QStringLiteral("Watching /dev for new devices."), 10000))
        << rig.program(QStringLiteral("stovik")).output().constData();
    const QString failure = nivra_test::startOnRealMeltra(rig, *app);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    window = FrontPanelManager::getInstance();
    window->start();
    app->installEventFilter(app.get());
    // Answers to what a key asked of a service, not the buffers' polls.
    for (ipc::IpcClient* client : {&app->meltraClient(), &app->stovikClient(), &app->voltisClient()})
        QObject::connect(client, &ipc::IpcClient::responseReceived, [this](const ipc::IpcMessage& message) {
            if (!QByteArray(ipc::toString(message.getId())).startsWith("IPC_MSG_GET_"))
                ++answers;
        });
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return window->getCurrentView() && !window->isKeyInputDisabled(); }, 10000));
}

void KeyWalk::walkAndReport(const QString& name, std::function<bool(Walk&)> prepare, WalkOptions options,
                            const std::function<void(const Walk&)>& check)
{
    EmulatedKeys keys;
    options.name = name;
    options.heldBack = QRegularExpression(QStringLiteral("^Start"));
    Walk walk(keys, answers, options);
    walk.prepare = std::move(prepare);
    const qint64 seconds = runWalk(walk);
    report(walk, name, seconds);
    if (check)
        check(walk);
}

void KeyWalk::report(const Walk& walk, const QString& name, qint64 seconds)
{
    std::cout << "Key walk " << name.toStdString() << ": " << walk.pressed.size() << " presses in " << seconds
              << " s\n";
    for (const QString& line : walk.pressed)
        std::cout << "  " << line.toStdString() << '\n';
    QStringList fresh;
    for (const QString& deadEnd : walk.deadEnds) {
        const bool known =
            std::any_of(std::begin(KNOWN_DEAD_ENDS), std::end(KNOWN_DEAD_ENDS),
                        [&deadEnd](const char* text) { return deadEnd.contains(QString::fromUtf8(text)); });
        if (known)
            std::cout << "  known dead end: " << deadEnd.toStdString() << '\n';
        else
            fresh << deadEnd;
    }
    for (const QString& line : walk.unreached)
        std::cout << "  not walked: " << line.toStdString() << '\n';
    for (const QString& line : walk.limits)
        std::cout << "  limit reached, not walked: " << line.toStdString() << '\n';
    for (const QString& line : walk.unjudged)
        std::cout << "  chart not judged: " << line.toStdString() << '\n';
    std::cout.flush();
    EXPECT_TRUE(walk.failures.isEmpty()) << walk.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(fresh.isEmpty()) << "dead ends:\n" << fresh.join(QLatin1Char('\n')).toStdString();
    // A place the walk found and could not walk keys on hides its dead
    // ends.
    EXPECT_TRUE(walk.unreached.isEmpty())
        << "places not walked:\n"
        << walk.unreached.join(QLatin1Char('\n')).toStdString();
}

// The study as a user chooses it: the meter's "Change Configuration" is
// touched (it takes no key), the study row and the study taken with Enter.
std::function<bool(Walk&)> chooseStudy(const QString& study, uint16_t studyType)
{
    return [study, studyType](Walk& walk) {
        walk.pressKey(Qt::Key_F5);
        return walk.pressTouch(QStringLiteral("buttonInstrumentConfiguration")) &&
               walk.enterRow(QStringLiteral("valueButtonStudyType")) && walk.enterRow(study) &&
               walk.waitFor([studyType](const Look& look) { return look.studyType == studyType; },
                            QStringLiteral("took the study")) &&
               walk.pressSoftKey(QStringLiteral("Back"));
    };
}

// A session started as a user starts one: the logger's "Start Logging"
// touched on a new set-up. The walk begins once the session holds its first
// trend record, so that its charts have data to draw; at a record a minute
// its history charts hold a handful of records throughout.
std::function<bool(Walk&)> startSession(const QString& study, uint16_t studyType)
{
    const std::function<bool(Walk&)> choose = chooseStudy(study, studyType);
    return [choose](Walk& walk) {
        if (!choose(walk))
            return false;
        walk.pressKey(Qt::Key_F7);
        return walk.pressTouch(QStringLiteral("buttonStartStopLogging")) &&
               walk.waitFor([](const Look& look) { return look.session; }, QStringLiteral("started a session")) &&
               walk.waitFor([](const Look& look) { return look.sessionRecords > 0; },
                            QStringLiteral("recorded a trend record"), 3 * 60 * 1000);
    };
}

} // namespace keywalk
