/*
 * Draws a storage summary: a gauge with the free percentage, a table of advised sessions with the
 * number that still fit, and a table of how long a single session could run at each interval. A
 * refresh runs through updateAllStatistics, which asks FileDataStorage for the used and free bytes
 * and writes the results straight into the labels of the form. It is started by showing the page,
 * by a delayed timer on the first showing in the process, or by the periodic slot. A language
 * change sets the fixed texts again and empties the table cells until another refresh fills them.
 */
#include "screens/memory/memorymainpage.h"

#include "formatting/durationformatting.h"
#include "formatting/valueformatting.h"
#include "nivra/logging.h"
#include "session/filedatastorage.h"
#include "widgets/formwidgets.h"
#include "widgets/memorygauge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QSpacerItem>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace nivra_ui {

namespace {

// Only the very first showing waits; a page made anew later does not.
bool firstShow = true;

// One mebibyte, 1048576 bytes, gives exactly 1.0. Being a power of two, the factor itself adds no
// rounding; only the conversion of the byte count to float does.
constexpr float BYTES_TO_MB = 9.5367431640625e-07f; // 2^-20

// A session the user is advised to plan with: one week, one-minute trend,
// five-minute demand.
constexpr size_t RECOMMENDED_DURATION = 604800;
// With the duration above this makes 604800 / 60 = 10080 trend intervals, the same as the 7-day
// row of the table below.
constexpr size_t RECOMMENDED_TREND_INTERVAL = 60;
// In seconds, and used for both the recommended session and the one-session estimates, so the two
// tables rest on the same demand setting.
constexpr size_t DEMAND_INTERVAL = 300;

// Sizes the label arrays in the form as well as both interval tables. A larger count without
// matching entries would leave zero intervals and null duration texts in the added rows.
constexpr int ROW_COUNT = 4;
// Each pair needs about as many trend tables as the recommended session.
const struct
{
    // In seconds. The durations divided by these give 10800 / 1 = 10800 intervals for 3 hours, and
    // 10080 each for 7 days at 60, 10 weeks at 600 and 15 weeks at 900. The duration text is fixed
    // and not computed, so a changed interval needs a new text.
    int interval;
    const char* duration;
} RECOMMENDED[ROW_COUNT] = {
    {1, QT_TRANSLATE_NOOP("nivra_ui::MemoryMainPage", "3 hours")},
    {60, QT_TRANSLATE_NOOP("nivra_ui::MemoryMainPage", "7 days")},
    {600, QT_TRANSLATE_NOOP("nivra_ui::MemoryMainPage", "10 weeks")},
    {900, QT_TRANSLATE_NOOP("nivra_ui::MemoryMainPage", "15 weeks")},
};
// The same intervals as in the recommended table, row by row, so that the two tables can be
// compared across. Here the duration is calculated from the free space.
const unsigned ONE_SESSION_INTERVALS[ROW_COUNT] = {1, 60, 600, 900};

// The # selectors must match the object names set in setupUi and makeTable, where part of each
// name is put together from a prefix; a name that no longer matches silently falls back to the
// plain label look.
const char* const PAGE_STYLE_SHEET =
    "* { font-family: \"Tahoma\"; background-color: #dadee0; }\n"
    "QFrame { border: none; }\n"
    "QLabel { font-size: 12px; font-weight: normal; }\n"
    "#labelMemoryUsedTitle { font-size: 14px; font-weight: bold; }\n"
    "#labelMemoryAvailableValue, #labelMemoryEstimationsTitle { font-size: 14px; }\n"
    "#labelRecommendedCount, #labelOneSessionCount, #labelRecommendedIntervalTitle, "
    "#labelRecommendedDurationTitle, #labelOneSessionIntervalTitle, #labelOneSessionDurationTitle "
    "{ font-weight: bold; }\n"
    "#buttonSaveToUsb { font-size: 12px; font-weight: bold; color: white; border: none; "
    "background-image: url(:/images/large-buttons/save_static_btn_97px_x_97px); }\n"
    "#buttonSaveToUsb:pressed { background-image: url(:/images/large-buttons/save_push_btn_97px_x_97px); }\n";

// For the fixed labels of the form. Its translation context has no namespace, unlike that of
// pageText; a text looked up in the wrong context comes back untranslated.
QString formText(const char* text)
{
    return QCoreApplication::translate("MemoryMainPage", text);
}

// For the texts that go with the figures, such as the durations marked with QT_TRANSLATE_NOOP. The
// context here must be the one named in those marks.
QString pageText(const char* text)
{
    return QCoreApplication::translate("nivra_ui::MemoryMainPage", text);
}

// Makes a named frame with a box layout and hands the layout back through the reference, so the
// caller can add widgets and widen the margins or spacing afterwards. The frame owns the layout.
QFrame* columnFrame(QWidget* parent, const QString& name, QBoxLayout*& layout, QBoxLayout::Direction direction)
{
    QFrame* frame = namedFrame(parent, name);
    layout = new QBoxLayout(direction, frame);
    // The page has 213 pixels for two tables of five rows below the
    // gauge: no room for the default margins.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return frame;
}

} // namespace

struct MemoryMainPage::Form
{
    QLabel* labelMemoryUsedTitle = nullptr;
    MemoryGauge* widgetMemoryGauge = nullptr;
    QLabel* labelMemoryAvailableValue = nullptr;
    QLabel* labelMemoryEstimationsTitle = nullptr;
    QPushButton* buttonSaveToUsb = nullptr;
    QLabel* labelRecommendedCount = nullptr;
    QLabel* labelRecommendedSuffix = nullptr;
    QLabel* labelRecommendedIntervalTitle = nullptr;
    QLabel* labelRecommendedDurationTitle = nullptr;
    QLabel* recommendedIntervals[ROW_COUNT] = {};
    QLabel* recommendedDurations[ROW_COUNT] = {};
    QLabel* labelOneSessionCount = nullptr;
    QLabel* labelOneSessionSuffix = nullptr;
    QLabel* labelOneSessionIntervalTitle = nullptr;
    QLabel* labelOneSessionDurationTitle = nullptr;
    QLabel* oneSessionIntervals[ROW_COUNT] = {};
    QLabel* oneSessionDurations[ROW_COUNT] = {};

    void setupUi(QWidget* page)
    {
        setUpPage(page, QStringLiteral("MemoryMainPage"), QSize(490, 213), PAGE_STYLE_SHEET);
        QBoxLayout* memoryLayout = nullptr;
        QFrame* frameMemory = columnFrame(page, QStringLiteral("frameMemory"), memoryLayout, QBoxLayout::TopToBottom);
        memoryLayout->setContentsMargins(8, 4, 4, 2);
        holdPage(page, frameMemory, QStringLiteral("frameMemory"));

        QBoxLayout* headerLayout = nullptr;
        QFrame* frameHeader =
            columnFrame(frameMemory, QStringLiteral("frameHeader"), headerLayout, QBoxLayout::LeftToRight);
        // Of the page's 213 pixels, 6 go to the margins above and at most 120 to this header,
        // which leaves at least 87 for the two tables.
        frameHeader->setMaximumHeight(120);
        headerLayout->setSpacing(8);
        memoryLayout->addWidget(frameHeader);

        QBoxLayout* summaryLayout = nullptr;
        QFrame* frameSummary =
            columnFrame(frameHeader, QStringLiteral("frameSummary"), summaryLayout, QBoxLayout::TopToBottom);
        summaryLayout->setSpacing(2);
        labelMemoryUsedTitle = namedLabel(frameSummary, QStringLiteral("labelMemoryUsedTitle"));
        widgetMemoryGauge = new MemoryGauge(frameSummary);
        widgetMemoryGauge->setObjectName(QStringLiteral("widgetMemoryGauge"));
        // The percentage is only a placeholder until updateMemoryUsage writes the real one.
        labelMemoryAvailableValue =
            namedLabel(frameSummary, QStringLiteral("labelMemoryAvailableValue"), QStringLiteral("100% available"));
        labelMemoryAvailableValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        labelMemoryEstimationsTitle = namedLabel(frameSummary, QStringLiteral("labelMemoryEstimationsTitle"));
        summaryLayout->addWidget(labelMemoryUsedTitle);
        summaryLayout->addWidget(widgetMemoryGauge);
        summaryLayout->addWidget(labelMemoryAvailableValue);
        summaryLayout->addWidget(labelMemoryEstimationsTitle);
        headerLayout->addWidget(frameSummary);

        QBoxLayout* buttonsLayout = nullptr;
        QFrame* frameBigButtons =
            columnFrame(frameHeader, QStringLiteral("frameBigButtons"), buttonsLayout, QBoxLayout::TopToBottom);
        frameBigButtons->setMaximumWidth(108);
        buttonSaveToUsb = new QPushButton(frameBigButtons);
        buttonSaveToUsb->setObjectName(QStringLiteral("buttonSaveToUsb"));
        buttonSaveToUsb->setFixedSize(97, 97);
        // A click or touch still works, but the button never takes the keyboard focus from the
        // page.
        buttonSaveToUsb->setFocusPolicy(Qt::NoFocus);
        buttonsLayout->addWidget(buttonSaveToUsb);
        headerLayout->addWidget(frameBigButtons);

        QBoxLayout* estimationsLayout = nullptr;
        QFrame* frameEstimations =
            columnFrame(frameMemory, QStringLiteral("frameEstimations"), estimationsLayout, QBoxLayout::LeftToRight);
        memoryLayout->addWidget(frameEstimations);
        estimationsLayout->addWidget(makeTable(frameEstimations, false));
        estimationsLayout->addWidget(makeTable(frameEstimations, true));
    }

    // The recommended table (interval in column 0) or the one-session
    // table (in column 1, as it was drawn beside the other).
    QFrame* makeTable(QWidget* parent, bool oneSession)
    {
        // Goes into the object names, giving for example labelOneSessionCount or
        // labelRecommendedInterval1. The style sheet selects the title labels by these names.
        const QString prefix = oneSession ? QStringLiteral("OneSession") : QStringLiteral("Recommended");
        QBoxLayout* column = nullptr;
        QFrame* frame = columnFrame(parent, QStringLiteral("frame") + prefix, column, QBoxLayout::TopToBottom);
        frame->setMinimumWidth(240);
        QBoxLayout* titleLayout = nullptr;
        QFrame* title =
            columnFrame(frame, QStringLiteral("frame%1Title").arg(prefix), titleLayout, QBoxLayout::LeftToRight);
        QLabel* count = namedLabel(title, QStringLiteral("label%1Count").arg(prefix),
                                   oneSession ? QStringLiteral("1 ") : QStringLiteral("20 "));
        QLabel* suffix = namedLabel(title, QStringLiteral("label%1Suffix").arg(prefix));
        titleLayout->addStretch();
        titleLayout->addWidget(count);
        titleLayout->addWidget(suffix);
        titleLayout->addStretch();
        column->addWidget(title);

        QFrame* table = namedFrame(frame, QStringLiteral("frame%1Table").arg(prefix));
        auto* grid = new QGridLayout(table);
        grid->setContentsMargins(0, 0, oneSession ? 5 : 0, 0);
        grid->setVerticalSpacing(0);
        const int firstColumn = oneSession ? 1 : 0;
        QLabel* intervalTitle = namedLabel(table, QStringLiteral("label%1IntervalTitle").arg(prefix));
        QLabel* durationTitle = namedLabel(table, QStringLiteral("label%1DurationTitle").arg(prefix));
        grid->addWidget(intervalTitle, 0, firstColumn, Qt::AlignCenter);
        grid->addWidget(durationTitle, 0, firstColumn + 1, Qt::AlignCenter);
        // From here on the loop is the same for both tables; only the target arrays differ.
        QLabel** intervals = oneSession ? oneSessionIntervals : recommendedIntervals;
        QLabel** durations = oneSession ? oneSessionDurations : recommendedDurations;
        // Grid row 0 holds the column titles, so entry 0 goes to grid row 1 and entry 3 to grid
        // row 4. The object names count from 1 too.
        for (int row = 0; row < ROW_COUNT; ++row) {
            intervals[row] = namedLabel(table, QStringLiteral("label%1Interval%2").arg(prefix).arg(row + 1));
            durations[row] = namedLabel(table, QStringLiteral("label%1Duration%2").arg(prefix).arg(row + 1));
            grid->addWidget(intervals[row], row + 1, firstColumn, Qt::AlignCenter);
            grid->addWidget(durations[row], row + 1, firstColumn + 1, Qt::AlignCenter);
        }
        column->addWidget(table);
        column->addStretch();

        (oneSession ? labelOneSessionCount : labelRecommendedCount) = count;
        (oneSession ? labelOneSessionSuffix : labelRecommendedSuffix) = suffix;
        (oneSession ? labelOneSessionIntervalTitle : labelRecommendedIntervalTitle) = intervalTitle;
        (oneSession ? labelOneSessionDurationTitle : labelRecommendedDurationTitle) = durationTitle;
        return frame;
    }

    void retranslateUi()
    {
        // Needs the labels made by setupUi, since all of them are null before that.
        labelMemoryUsedTitle->setText(formText("Memory Used"));
        labelMemoryEstimationsTitle->setText(formText("Enough Memory for"));
        // The two leading line breaks push the words into the lower half of the centred button
        // text.
        buttonSaveToUsb->setText(formText("\n\nSave\nto USB"));
        labelRecommendedSuffix->setText(formText("Logging Sessions (recommended)"));
        labelOneSessionSuffix->setText(formText("Logging Session"));
        for (QLabel* label : {labelRecommendedIntervalTitle, labelOneSessionIntervalTitle})
            label->setText(formText("Averaged every"));
        for (QLabel* label : {labelRecommendedDurationTitle, labelOneSessionDurationTitle})
            label->setText(formText("Duration"));
        // The figures come back with the next refresh, in the new language.
        for (int row = 0; row < ROW_COUNT; ++row) {
            recommendedIntervals[row]->clear();
            recommendedDurations[row]->clear();
            oneSessionIntervals[row]->clear();
            oneSessionDurations[row]->clear();
        }
    }
};

MemoryMainPage::MemoryMainPage(QWidget* parent) : QWidget(parent), m_form(new Form)
{
    m_form->setupUi(this);
    m_form->retranslateUi();
    // Signal to signal: the page only reports the click and leaves the copying to whoever is
    // connected.
    connect(m_form->buttonSaveToUsb, &QPushButton::clicked, this, &MemoryMainPage::saveToUsbClicked);
}

// Defined here because unique_ptr needs the complete Form to delete it, and the header only
// declares that type.
MemoryMainPage::~MemoryMainPage() = default;

// Each part asks the storage for itself: once for the gauge, once for the session count and once
// per row of the one-session table, six queries in a refresh. The figures of one refresh can
// therefore differ slightly while data is being written.
void MemoryMainPage::updateAllStatistics()
{
    updateMemoryUsage();
    updateRecommendedSessions();
    updateOneSessionEstimates();
    update();
}

void MemoryMainPage::updateAllStatisticsPeriodically()
{
    // A hidden page costs no storage queries; showEvent brings the figures up to date when it
    // appears again.
    if (isVisible())
        updateAllStatistics();
}

void MemoryMainPage::updateMemoryUsage()
{
    size_t usedBytes = 0;
    size_t freeBytes = 0;
    if (!session::FileDataStorage::getStorageInfo(usedBytes, freeBytes)) {
        // Nothing known: show the memory as full rather than as empty.
        usedBytes = 1;
        freeBytes = 0;
    }
    const float usedMb = float(usedBytes) * BYTES_TO_MB;
    const float freeMb = float(freeBytes) * BYTES_TO_MB;
    m_form->widgetMemoryGauge->setUsage(usedMb, freeMb);
    // The free share, not the used one: 3072 MB used and 1024 MB free give 1024 / 4096 * 100 = 25.
    // The check avoids 0 / 0 when the storage reports no bytes at all.
    const float percent = usedBytes + freeBytes == 0 ? 0.0f : freeMb / (usedMb + freeMb) * 100.0f;
    m_form->labelMemoryAvailableValue->setText(
        QStringLiteral("%1% %2").arg(formatting::formatNumber(percent, 0), pageText("available")));
}

void MemoryMainPage::updateRecommendedSessions()
{
    m_form->labelRecommendedCount->setText(QStringLiteral("%1 ").arg(calculateSessionCount()));
    for (int row = 0; row < ROW_COUNT; ++row) {
        m_form->recommendedIntervals[row]->setText(formatting::formatShortInterval(RECOMMENDED[row].interval));
        m_form->recommendedDurations[row]->setText(pageText(RECOMMENDED[row].duration));
    }
}

size_t MemoryMainPage::calculateSessionCount()
{
    size_t usedBytes = 0;
    size_t freeBytes = 0;
    session::FileDataStorage::getStorageInfo(usedBytes, freeBytes);
    // The space for one session of 7 days with 60-second trend and 300-second demand.
    const size_t required =
        session::FileDataStorage::getRequiredSpace(RECOMMENDED_DURATION, RECOMMENDED_TREND_INTERVAL, DEMAND_INTERVAL);
    const float requiredMb = float(required) * BYTES_TO_MB;
    const float freeMb = float(freeBytes) * BYTES_TO_MB;
    NLOG_INFO(nivra::loggers::MEMORY,
              "Size of recommended session is " << QString::number(double(requiredMb), 'f', 6) << "MB");
    NLOG_INFO(nivra::loggers::MEMORY, "Available disk space is " << QString::number(double(freeMb), 'f', 6) << "MB");
    // The cast cuts off the fraction, so only whole sessions count: 1100 MB free at 200 MB each is
    // 5.5 and gives 5. A required size of zero is caught first, because the infinite quotient
    // could not be converted to size_t.
    return required == 0 ? 0 : size_t(freeMb / requiredMb);
}

void MemoryMainPage::updateOneSessionEstimates()
{
    for (int row = 0; row < ROW_COUNT; ++row) {
        const unsigned interval = ONE_SESSION_INTERVALS[row];
        m_form->oneSessionIntervals[row]->setText(formatting::formatShortInterval(int(interval)));
        // A divisor of 1 gives the single session all of the free space. The cast to int cannot
        // overflow, as maxSessionDuration limits its result to the int range.
        m_form->oneSessionDurations[row]->setText(
            formatting::formatApproximateDuration(int(maxSessionDuration(1, interval))));
    }
}

// Returns the seconds that one of divisor equal shares of the free space can hold at the given
// trend interval. The divisor must not be zero. Unknown storage counts as no free space.
unsigned MemoryMainPage::maxSessionDuration(unsigned divisor, unsigned trendInterval)
{
    size_t usedBytes = 0;
    size_t freeBytes = 0;
    if (!session::FileDataStorage::getStorageInfo(usedBytes, freeBytes))
        freeBytes = 0;
    // The limit below is 2147483647 seconds, about 68 years. Without it 3000000000 seconds would
    // show up as a negative int.
    const size_t seconds =
        session::FileDataStorage::getMaxDuration(freeBytes / divisor, trendInterval, DEMAND_INTERVAL);
    // Years of free space at a long interval would wrap round to a short
    // duration; the durations are shown as signed seconds.
    return unsigned(std::min<size_t>(seconds, size_t(std::numeric_limits<int>::max())));
}

void MemoryMainPage::resetProcessState()
{
    firstShow = true;
}

void MemoryMainPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (firstShow) {
        // Cleared before the timer runs, so a second showing within the delay refreshes at once
        // instead of waiting again.
        firstShow = false;
        // Sets the gauge to zero usage for the time until the delayed refresh.
        m_form->widgetMemoryGauge->setUsage(0.0f, 0.0f);
        update();
        // With the page as context object, Qt drops the call if the page is destroyed before the
        // delay is over. The refresh runs even if the page has been hidden meanwhile.
        QTimer::singleShot(FIRST_SHOW_DELAY_MS, this, &MemoryMainPage::updateAllStatistics);
    } else {
        updateAllStatistics();
    }
}

void MemoryMainPage::changeEvent(QEvent* event)
{
    // Handled completely here; all other changes go to the base class.
    if (event->type() == QEvent::LanguageChange) {
        m_form->retranslateUi();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
