#pragma once

namespace nivra_ui {

// Registers the GUI's pictures under ":/images/". The pictures live in a
// static library, whose resource registration the linker would otherwise
// drop; every user of a picture calls this first (cheap after the first).
void ensureImageResources();

} // namespace nivra_ui
