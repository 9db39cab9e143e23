#include "vantel/powerscreen.h"

namespace nivra_ui {

PowerScreen::PowerScreen() : ReadingScreenBase(QStringLiteral("PowerScreen"), QStringLiteral("Power")) { }

PowerScreen::~PowerScreen() = default;

} // namespace nivra_ui
