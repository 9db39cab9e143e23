#pragma once

// A stored session far larger than the tests' own: made through the storage,
// its trend file then filled with whole tables in large writes, as appending
// that many records one by one would take longer than what is measured on
// it.

#include "kova/kovastructures.h"
#include "session/sessionconfig.h"
#include "system/instrumentconfig.h"

#include <QString>

#include <functional>

namespace storage_test {

// Session `name` below the storage's directory with `count` trend tables of
// `recordOf(0)` ... `recordOf(count - 1)`; the configurations go to the
// storage as FileDataStorage::create takes them. False when a step failed.
bool writeLargeSession(const QString& name, session::SESSION_CONFIG& config, kova::KOVA_DSP_CONFIG& dsp,
                       kova::KOVA_DSP_PROBE_CONFIG& probes, nivra_system::INSTRUMENT_CONFIG& instrument, qint64 count,
                       const std::function<kova::KOVA_TREND_ENERGY(qint64)>& recordOf);

} // namespace storage_test
