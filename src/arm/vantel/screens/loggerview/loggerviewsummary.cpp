/*
 * Builds the summary page and keeps it in step with a logging session. The layout step creates the
 * widgets and the info timer that the other methods use, so it comes first. The progress path has
 * two halves: one decides whether enough time has passed since the last look and otherwise arms
 * the timer, the other fills the bar, text and times and arms the timer for the next look while
 * the session is pending or active. The big button is rewired on each update to the action that
 * fits the session's state.
 */
#include "screens/loggerview/loggerviewsummary.h"

#include "charts/overviewchartwidget.h"
#include "formatting/datetimeformatting.h"
#include "formatting/durationformatting.h"
#include "session/loggingsession.h"
#include "session/sessionclock.h"
#include "widgets/formwidgets.h"
#include "widgets/simplereadingwidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace nivra_ui {

namespace {

// The selectors match the object names given in build, so both have to change together. One arg()
// call fills both places of %1: "stop_logging" gives the resting and the pressed picture.
const char* const STOP_BUTTON_STYLE = "#buttonStopLogging {    background-image: "
                                      "url(:/images/large-buttons/%1_static_btn_97px_x_97px);}"
                                      "#buttonStopLogging:pressed {    background-image: "
                                      "url(:/images/large-buttons/%1_push_btn_97px_x_97px);}";
const char* const LOCK_BUTTON_STYLE =
    "#buttonLockScreen {    background-image: url(:/images/large-buttons/hidden_btn_97px_x_97px);}";

// The smallest step the progress bar shows at its width: elapsed time
// must not look like none at all. Taken from the width at hand, since the
// bar is first filled before its screen is laid out.
int minimumVisibleStep(const QProgressBar* bar)
{
    // A width of at least 1 keeps the division valid. The result is rounded up to cover a full
    // pixel: with a maximum of 1000 and a width of 300, 1299 / 300 gives 4.
    const int width = std::max(bar->width(), 1);
    return (bar->maximum() + width - 1) / width;
}

} // namespace

void LoggerViewSummary::build(QWidget* page)
{
    m_infoTimer = new QTimer(page);
    // Single shot, because each look at the progress picks the delay to the next one by the
    // session's state.
    m_infoTimer->setSingleShot(true);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    QFrame* duration = namedFrame(page, QStringLiteral("frameSessionDuration"));
    auto* durationColumn = new QVBoxLayout(duration);
    durationColumn->setContentsMargins(0, 0, 0, 0);
    durationColumn->setSpacing(2);
    m_progress = new QProgressBar(duration);
    m_progress->setObjectName(QStringLiteral("progressBarDuration"));
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setFormat(QString());
    m_progress->setMaximumHeight(10);
    durationColumn->addWidget(m_progress);
    auto* times = new QHBoxLayout;
    // Makes one title over its value. The labels come back through the reference parameters, so
    // that showProgress and retranslate can reach them later.
    const auto timeColumn = [duration, times](const QString& titleName, const QString& title, const QString& valueName,
                                              QLabel*& titleLabel, QLabel*& valueLabel) {
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        titleLabel = namedLabel(duration, titleName, title);
        titleLabel->setAlignment(Qt::AlignCenter);
        valueLabel = namedLabel(duration, valueName);
        valueLabel->setAlignment(Qt::AlignCenter);
        valueLabel->setMinimumHeight(30);
        column->addWidget(titleLabel);
        column->addWidget(valueLabel);
        times->addLayout(column);
    };
    timeColumn(QStringLiteral("labelDurationStart"), tr("Start:"), QStringLiteral("labelDurationStartDateTime"),
               m_labelStart, m_labelStartDateTime);
    timeColumn(QStringLiteral("labelDurationEnd"), tr("End:"), QStringLiteral("labelDurationEndDateTime"), m_labelEnd,
               m_labelEndDateTime);
    durationColumn->addLayout(times);
    left->addWidget(duration);

    m_frameTotalEnergy = namedFrame(page, QStringLiteral("frameSessionTotalEnergy"));
    auto* energyRow = new QHBoxLayout(m_frameTotalEnergy);
    energyRow->setContentsMargins(0, 0, 0, 0);
    m_labelTotalEnergyTitle =
        namedLabel(m_frameTotalEnergy, QStringLiteral("labelTotalEnergyTitle"), tr("Total Energy:"));
    energyRow->addWidget(m_labelTotalEnergyTitle);
    m_totalEnergyValue = new SimpleReadingWidget(m_frameTotalEnergy);
    m_totalEnergyValue->setObjectName(QStringLiteral("widgetTotalEnergyValue"));
    // The overview under it needs the height: at 33 pixels a pane's labels
    // cover one another and the power-factor watermark is cut.
    m_totalEnergyValue->dropLayoutMargins();
    energyRow->addWidget(m_totalEnergyValue);
    energyRow->addStretch();
    // Stays hidden until showTotalEnergy gets a reading.
    m_frameTotalEnergy->hide();
    left->addWidget(m_frameTotalEnergy);
    m_overviewChart = new OverviewChartWidget(page);
    m_overviewChart->setObjectName(QStringLiteral("widgetOverviewChart"));
    // The stretch gives the chart the height the frames above it leave over.
    left->addWidget(m_overviewChart, 1);
    row->addLayout(left, 1);

    QFrame* buttons = namedFrame(page, QStringLiteral("frameBigButtons"));
    buttons->setMaximumWidth(108);
    auto* buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->setSpacing(4);
    m_buttonStop = new QPushButton(tr("\n\nStop\nLogging", "LoggerViewScreen"), buttons);
    m_buttonStop->setObjectName(QStringLiteral("buttonStopLogging"));
    // Without a focus policy, a press on the button leaves the keyboard focus where it was.
    m_buttonStop->setFocusPolicy(Qt::NoFocus);
    m_buttonLockScreen = new QPushButton(tr("\n\nLock\nScreen", "LoggerViewScreen"), buttons);
    m_buttonLockScreen->setObjectName(QStringLiteral("buttonLockScreen"));
    m_buttonLockScreen->setFocusPolicy(Qt::NoFocus);
    buttonColumn->addWidget(m_buttonStop);
    buttonColumn->addWidget(m_buttonLockScreen);
    buttonColumn->addStretch();
    row->addWidget(buttons);
}

void LoggerViewSummary::showBigButton(const session::LoggingSession& active, bool waiting,
                                      const std::function<void()>& stop, const std::function<void()>& startNew)
{
    // Drops every earlier connection of this signal, whoever made it. Without this, repeated
    // updates would stack up actions and one release would run them all. While waiting, nothing is
    // connected again, so a release does nothing even though the button is not disabled.
    QObject::disconnect(m_buttonStop, &QPushButton::released, nullptr, nullptr);
    QString image;
    const auto onRelease = [this](const std::function<void()>& action) {
        QObject::connect(m_buttonStop, &QPushButton::released, m_buttonStop, action);
    };
    if (active.isPendingOrActive()) {
        setTextWhenDifferent(m_buttonStop, tr("\n\nStop\nLogging", "LoggerViewScreen"));
        image = waiting ? QStringLiteral("stop_logging_inactive") : QStringLiteral("stop_logging");
        if (!waiting)
            onRelease(stop);
    } else {
        setTextWhenDifferent(m_buttonStop, tr("\n\nNew\nLogging", "LoggerViewScreen"));
        image = waiting ? QStringLiteral("start_logging_inactive") : QStringLiteral("start_logging");
        if (!waiting)
            onRelease(startNew);
    }
    setStyleSheetWhenDifferent(m_buttonStop, QString::fromLatin1(STOP_BUTTON_STYLE).arg(image));
    setStyleSheetWhenDifferent(m_buttonLockScreen, QString::fromLatin1(LOCK_BUTTON_STYLE));
    setTextWhenDifferent(m_buttonLockScreen, QString());
}

bool LoggerViewSummary::progressDue(const session::LoggingSession& active, bool force)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!force) {
        const qint64 elapsedMs =
            m_lastInfoUpdate.isNull() ? std::numeric_limits<qint64>::max() / 2 : m_lastInfoUpdate.msecsTo(now);
        const int state = active.getState();
        const bool pending = state == session::SESSION_STATE_PENDING;
        const bool activeState = state == session::SESSION_STATE_ACTIVE;
        const bool noRecords = active.getTrendRecordCount() == 0;
        const bool refresh = (elapsedMs > 500 && !pending && !activeState) || (elapsedMs > 1000 && pending) ||
                             (elapsedMs > 1000 && activeState && noRecords) ||
                             (elapsedMs > 5000 && activeState && !noRecords);
        if (!refresh) {
            // Waits only for the rest of the period: an active session with records, last looked
            // at 2000 ms ago, gets 5000 - 2000 = 3000 ms. The limits above are strict, so at
            // exactly 5000 ms the wait is 0 and the timer fires at once.
            qint64 wait = 500 - elapsedMs;
            if (pending || activeState)
                wait = (noRecords ? 1000 : 5000) - elapsedMs;
            m_infoTimer->start(int(std::max<qint64>(wait, 0)));
            return false;
        }
    }
    // A forced look also restarts the period. The timer stays stopped unless showProgress arms it
    // again, which it does only for pending and active sessions.
    m_infoTimer->stop();
    m_lastInfoUpdate = now;
    return true;
}

bool LoggerViewSummary::showProgress(const session::LoggingSession& active, bool waiting)
{
    const int state = active.getState();
    QString text;
    QDateTime start;
    QDateTime end;
    int total = 0;
    int elapsed = 0;
    if (state == session::SESSION_STATE_PENDING) {
        start = active.getPlannedStartTime();
        end = active.getPlannedEndTime();
        total = active.getPlannedDuration();
        // Either text is non-empty, so a pending session shows a message over an empty bar.
        const qint64 toStart = session::currentUtc().secsTo(start);
        text = toStart <= 0 ? tr("Session is starting...")
                            : tr("Session will start in %1").arg(formatting::formatDuration(int(toStart)));
        m_infoTimer->start(1000);
    } else if (state == session::SESSION_STATE_ACTIVE) {
        start = active.getPlannedStartTime();
        end = active.getPlannedEndTime();
        total = active.getPlannedDuration();
        elapsed = active.getElapsedSeconds();
        if (active.hasRecords()) {
            m_infoTimer->start(5000);
        } else {
            // The countdown shows only from two seconds up; below that the text stays empty and
            // the bar shows the elapsed share instead.
            const int next = active.getSecondsToNextInterval();
            if (elapsed > 0 && next >= 2)
                text = tr("First measurement values in %1").arg(formatting::formatDuration(next));
            m_infoTimer->start(1000);
        }
    } else if (state == session::SESSION_STATE_DONE) {
        start = active.getActualStartTime();
        end = active.getActualEndTime();
        total = active.getActualDuration();
        // A named session that is done while an answer is awaited shows its planned times and
        // elapsed share rather than the ended text. Without a name there is neither text nor
        // progress.
        if (waiting && !active.getName().isEmpty()) {
            start = active.getPlannedStartTime();
            end = active.getPlannedEndTime();
            total = active.getPlannedDuration();
            elapsed = active.getElapsedSeconds();
        } else if (!active.getName().isEmpty()) {
            text = tr("Session has ended");
        }
    }
    // The bar's format doubles as the memory of the last text shown. It is cleared when the text
    // is hidden; otherwise the same text coming back would compare equal and stay invisible.
    if (!text.isEmpty() && text != m_progress->format()) {
        m_progress->setTextVisible(true);
        m_progress->setFormat(text);
    } else if (text.isEmpty() && m_progress->isTextVisible()) {
        m_progress->setTextVisible(false);
        m_progress->setFormat(QString());
    }
    setTextWhenDifferent(m_labelStartDateTime, formatting::formatDateTimeTwoLines(start));
    setTextWhenDifferent(m_labelEndDateTime, formatting::formatDateTimeTwoLines(end));
    int value = 0;
    if (text.isEmpty() && total > 0) {
        // The bar counts in thousandths: 900 of 3600 seconds gives 250. With 5 of 3600 seconds the
        // rounded value is 1, which a bar 300 pixels wide raises to its visible step of 4. A total
        // of zero skips the division.
        value = int(std::lround(1000.0f * (float(elapsed) / float(total))));
        const int step = minimumVisibleStep(m_progress);
        if (value < step && elapsed > 1)
            value = step;
    }
    // Elapsed time can pass the total: 3700 of 3600 seconds gives 1028. QProgressBar ignores
    // values outside its range, so without the cap it would keep the old one.
    m_progress->setValue(std::min(value, 1000));
    // The overview's first few points come with the first records; later
    // ones wait for the grid refresh.
    const auto records = active.getTrendRecordCount();
    return records >= 1 && records <= 5;
}

void LoggerViewSummary::showTotalEnergy(const model::MeasurementReading* total)
{
    // The value is set before the frame appears, so an earlier figure does not show first. With
    // null the old value stays in the hidden frame.
    if (total)
        m_totalEnergyValue->updateFromReading(total);
    setVisibleWhenDifferent(m_frameTotalEnergy, total != nullptr);
}

// Renews only the fixed texts; the progress text and the times follow with the next showProgress.
// Both big buttons get their captions from build, whatever the session's state, so showBigButton
// has to run afterwards to choose between stop and new and to empty the lock button's text.
void LoggerViewSummary::retranslate()
{
    m_labelStart->setText(tr("Start:"));
    m_labelEnd->setText(tr("End:"));
    m_labelTotalEnergyTitle->setText(tr("Total Energy:"));
    m_buttonStop->setText(tr("\n\nStop\nLogging", "LoggerViewScreen"));
    m_buttonLockScreen->setText(tr("\n\nLock\nScreen", "LoggerViewScreen"));
}

} // namespace nivra_ui
