/*
 * Registers the option types of a session with Qt's meta-type system, and shows on a gauge and a
 * percentage label how much memory a session would leave free.
 */
#include "page-widgets/sessionoptionitems.h"

#include "formatting/valueformatting.h"
#include "widgets/memorygauge.h"

#include <QLabel>

namespace nivra_ui {

void registerSessionOptionTypes()
{
    qRegisterMetaType<session::DURATION_OPTION>("session::DURATION_OPTION");
    qRegisterMetaType<session::TREND_OPTION>("session::TREND_OPTION");
    qRegisterMetaType<session::DEMAND_OPTION>("session::DEMAND_OPTION");
}

void showSessionEstimate(MemoryGauge* gauge, QLabel* availableLabel, std::size_t used, std::size_t available,
                         std::size_t required, bool warn, const QString& availableWord)
{
    // A session that needs as much as is available, or more, is drawn as taking it whole; freePart
    // then stays 0 and the unsigned subtraction below cannot wrap around.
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
    // With 10 MiB used, 90 available and 30 required, 60 stay free and the label says 60%.
    if (freePart + used != 0 && total > 0.0f)
        percent = freeMiB / total * 100.0f;
    availableLabel->setText(QStringLiteral("%1% %2").arg(formatting::formatNumber(percent, 0), availableWord));
}

} // namespace nivra_ui
