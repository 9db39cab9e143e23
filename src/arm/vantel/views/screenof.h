#pragma once

#include "thread/lockguard.h"

namespace nivra_ui {

class ViewHost;

// A screen's process-wide instance, made on first use above `host`; the
// class lock keeps two first uses from making two.
template <class T> T* screenOf(ViewHost& host)
{
    thread::LockGuard guard(T::getClassLock());
    T* instance = T::getInstance();
    return instance ? instance : T::createInstance(host);
}

} // namespace nivra_ui
