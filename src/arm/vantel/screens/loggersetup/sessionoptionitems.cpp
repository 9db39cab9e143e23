/*
 * Supplies the storage arithmetic and the estimate widgets that the session option pages have in
 * common. A page builds the widgets once with addSessionEstimate(), then passes the result of
 * sessionSpaceRequired() to showSessionEstimate() whenever its selection changes. The storage
 * figures are asked for on each call and nothing is kept between calls.
 */
#include "screens/loggersetup/sessionoptionitems.h"

#include "formatting/valueformatting.h"
#include "session/filedatastorage.h"
#include "widgets/formwidgets.h"
#include "widgets/memorygauge.h"

#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

// Each page can call this from its constructor, since registering a type with Qt again is
// harmless.
void registerSessionOptionTypes()
{
    qRegisterMetaType<session::DURATION_OPTION>("session::DURATION_OPTION");
    qRegisterMetaType<session::TREND_OPTION>("session::TREND_OPTION");
    qRegisterMetaType<session::DEMAND_OPTION>("session::DEMAND_OPTION");
}

std::size_t sessionSpaceRequired(qint64 seconds, int trendInterval, int demandInterval)
{
    // A negative length is raised to 0 before the cast, as -1 would turn into the largest
    // std::size_t. The intervals get no such check and must not be negative.
    return session::FileDataStorage::getRequiredSpace(std::size_t(qMax<qint64>(seconds, 0)), std::size_t(trendInterval),
                                                      std::size_t(demandInterval));
}

std::size_t sessionSpaceAvailable()
{
    std::size_t used = 0;
    std::size_t available = 0;
    // Reporting 0 on failure makes a "required >= available" test succeed, so an unreadable
    // storage counts as full.
    return session::FileDataStorage::getStorageInfo(used, available) ? available : 0;
}

void showSessionEstimate(MemoryGauge* gauge, QLabel* availableLabel, std::size_t required, bool warn,
                         const QString& availableWord)
{
    std::size_t used = 0;
    std::size_t available = 0;
    if (!session::FileDataStorage::getStorageInfo(used, available))
        used = available = 0;
    // Starts from the case that does not fit. An exact fit stays here too, with nothing left free.
    std::size_t sessionPart = available;
    std::size_t freePart = 0;
    if (required < available) {
        sessionPart = required;
        freePart = available - required;
    }
    constexpr float MIB = 1.0f / (1024.0f * 1024.0f);
    const float usedMiB = float(used) * MIB;
    const float sessionMiB = float(sessionPart) * MIB;
    const float freeMiB = float(freePart) * MIB;
    gauge->setUsageWithSession(usedMiB, sessionMiB, freeMiB, warn);
    float percent = 0.0f;
    const float total = sessionMiB + freeMiB + usedMiB;
    // With 100 MiB used, 300 available and 100 required, the free part is 200 of 400, shown as
    // 50%. The test on the total prevents a division by zero when all parts are empty.
    if (freePart + used != 0 && total > 0.0f)
        percent = freeMiB / total * 100.0f;
    availableLabel->setText(QStringLiteral("%1% %2").arg(formatting::formatNumber(percent, 0), availableWord));
}

SessionEstimateParts addSessionEstimate(QWidget* frame, QVBoxLayout* column, const QString& titleName,
                                        const QString& valueName)
{
    // The frame owns the widgets and the struct only points to them. Texts are left to the page,
    // whose style sheet can address the widgets by the object names given here.
    SessionEstimateParts parts;
    parts.memoryUsedTitle = namedLabel(frame, QStringLiteral("labelMemoryUsedTitle"));
    parts.gauge = new MemoryGauge(frame);
    parts.gauge->setObjectName(QStringLiteral("widgetMemoryGauge"));
    parts.gauge->setMinimumHeight(37);
    parts.memoryAvailable = namedLabel(frame, QStringLiteral("labelMemoryAvailableValue"));
    parts.memoryAvailable->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    parts.title = namedLabel(frame, titleName);
    parts.title->setAlignment(Qt::AlignCenter);
    parts.value = namedLabel(frame, valueName);
    parts.value->setAlignment(Qt::AlignCenter);

    // The expanding spacers above and below share the spare height and keep the block near the
    // middle.
    column->addItem(new QSpacerItem(20, 75, QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addWidget(parts.memoryUsedTitle);
    column->addWidget(parts.gauge);
    column->addWidget(parts.memoryAvailable);
    column->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
    column->addWidget(parts.title);
    column->addWidget(parts.value);
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    return parts;
}

} // namespace nivra_ui
