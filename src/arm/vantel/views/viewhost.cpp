#include "views/viewhost.h"

namespace nivra_ui {

ViewHost::~ViewHost() = default;

} // namespace nivra_ui
