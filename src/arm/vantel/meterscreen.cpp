#include "vantel/meterscreen.h"

namespace nivra_ui {

MeterScreen::MeterScreen() : ReadingScreenBase(QStringLiteral("MeterScreen"), QStringLiteral("Meter")) { }

MeterScreen::~MeterScreen() = default;

} // namespace nivra_ui
