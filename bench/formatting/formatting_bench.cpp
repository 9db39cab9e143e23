// The value text of a reading, as every reading widget makes it for every
// live record, against the plain fixed-point text of the same values.
#include "formatting/valueformatting.h"
#include "model/measurementreading.h"

#include "bench/ratioreporter.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Powers of one phase over a day's load changes.
const std::vector<float>& values()
{
    static const std::vector<float> list = [] {
        std::vector<float> out;
        for (int i = 0; i < 256; ++i)
            out.push_back(static_cast<float>((i % 2 ? 1 : -1) * (12.5 + i * 13.37)));
        return out;
    }();
    return list;
}

void BM_FormatReadingValue(benchmark::State& state)
{
    model::MeasurementReading reading(model::READING_kW_A, std::numeric_limits<float>::quiet_NaN());
    reading.setRange(4000.0f);
    for (auto _ : state) {
        for (float value : values()) {
            reading.setValue(value, false);
            QString text = formatting::formatReadingValue(reading, 4, false, false, false);
            benchmark::DoNotOptimize(text.constData());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values().size()));
}
BENCHMARK(BM_FormatReadingValue);

// Baseline: the value in kW with three decimals, nothing else decided.
void BM_QStringNumber(benchmark::State& state)
{
    for (auto _ : state) {
        for (float value : values()) {
            QString text = QString::number(static_cast<double>(value) / 1000.0, 'f', 3);
            benchmark::DoNotOptimize(text.constData());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values().size()));
}
BENCHMARK(BM_QStringNumber);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    nivra_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_FormatReadingValue", "BM_QStringNumber",
                        "formatReadingValue / QString::number of the same values");
    return nivra_bench::Goals::exitStatus();
}
