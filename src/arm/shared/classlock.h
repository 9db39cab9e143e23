#pragma once

#include "thread/lockable.h"

namespace shared {

// Makes a new class lock (a recursive mutex). When that is impossible the
// process cannot guard its singletons, so it logs and aborts.
thread::Lockable* createClassLock() noexcept;

} // namespace shared
