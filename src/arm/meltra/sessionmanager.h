#pragma once

// meltra's session component under the name the rest of meltra uses.
#include "minimalsessionmanager.h"

namespace meltra {
using SessionManager = MinimalSessionManager;
}
