#pragma once

// What the tests of the live reading containers share: an application
// object for the readings' range timers, live records built from the
// default record, and a DSP set-up with known full-scale ranges.

#include "kova/kovamessages.h"
#include "kova/kovastructures.h"
#include "model/buffers/modeldefaults.h"
#include "model/measurementreading.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace live_test {

class LiveReadingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char arg0[] = "test";
        static char* argv[] = {arg0, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
        model::MeasurementReading::setTemporaryRangeDuration(60);
    }
    void TearDown() override
    {
        model::MeasurementReading::setTemporaryRangeDuration(model::MeasurementReading::DEFAULT_TEMPORARY_RANGE_MS);
    }

private:
    std::unique_ptr<QCoreApplication> m_app;
};

// The default live record (everything unknown) at `seconds` past the DSP
// epoch plus `microseconds`.
inline kova::KOVA_METERS_ENERGY liveRecord(uint32_t seconds = 400000000u, uint32_t microseconds = 0u)
{
    kova::KOVA_METERS_ENERGY record = model::DEFAULT_METERS_ENERGY;
    record.timestamp = {seconds, microseconds};
    return record;
}

// Voltage ranges 1000 × scale per input; a connected clamp of `amperes` on
// every current input, high range, so currents range `amperes`.
inline kova::KOVA_DSP_CONFIG rangeConfig(float scaleA = 0.4f, float scaleB = 0.4f, float scaleC = 0.4f)
{
    kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
    config.voltageScale[0] = scaleA;
    config.voltageScale[1] = scaleB;
    config.voltageScale[2] = scaleC;
    for (int i = 0; i < 3; ++i)
        config.currentRange[i] = 0;
    return config;
}

inline kova::KOVA_DSP_PROBE_CONFIG clampProbes(float amperesA = 100.0f, float amperesB = 100.0f,
                                               float amperesC = 100.0f)
{
    kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
    const float amperes[] = {amperesA, amperesB, amperesC};
    for (int i = 0; i < 3; ++i) {
        probes.probe[i].type = kova::INPUT_TYPE_CLAMP;
        probes.probe[i].status = kova::PROBE_STATUS_CONNECTED;
        probes.probe[i].range = amperes[i];
    }
    return probes;
}

} // namespace live_test
