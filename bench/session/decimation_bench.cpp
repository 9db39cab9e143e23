// Decimating one million trend records into 330 and into the 320-point
// overview, against merely reading the same records from memory. The ratio
// to the baseline is the figure to watch.
#include "session/metatrendoverview.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// At one record per second the million records span 1,000,000 seconds, about 11.6 days. An even
// split gives 3125 records to each of 320 points but about 3030.3 to each of 330, so in the second
// case point borders fall inside records.
constexpr int RECORD_COUNT = 1000000;
constexpr uint32_t INTERVAL = 1;
const kova::KOVA_DATE_TIME BEGIN{400000000u, 0u};

// Builds the records on the first call and returns the same vector afterwards. Callers fetch the
// reference before they start timing, so the cost of filling a million records stays out of the
// figures.
const std::vector<kova::KOVA_TREND_ENERGY>& records()
{
    static const std::vector<kova::KOVA_TREND_ENERGY> all = [] {
        std::vector<kova::KOVA_TREND_ENERGY> v(RECORD_COUNT);
        for (int i = 0; i < RECORD_COUNT; ++i) {
            kova::KOVA_TREND_ENERGY& r = v[i];
            std::memset(&r, 0, sizeof(r));
            // Records follow one another without gaps: record 0 covers seconds 400000000 to
            // 400000001 and the last one ends at 401000000, which is also the end of the range the
            // decimations are given.
            r.begin = kova::KOVA_DATE_TIME{BEGIN.seconds + uint32_t(i) * INTERVAL, 0u};
            r.end = kova::KOVA_DATE_TIME{BEGIN.seconds + uint32_t(i + 1) * INTERVAL, 0u};
            r.interval = INTERVAL;
            r.power[session::POWER_ACTIVE][3].avg = float(i % 1000);
            // The sign flips from record to record, -0.9 for even and 0.9 for odd indexes, so
            // neighbouring records never carry the same power factor.
            r.power[session::TREND_POWER_FACTOR_GROUP][3].avg = (i % 2) ? 0.9f : -0.9f;
            r.current[0].avg = r.current[1].avg = r.current[2].avg = float(i % 50);
        }
        return v;
    }();
    return all;
}

// A decimation of the same form as the overview but with 330 points, as the
// history plot uses.
using HistoryBuffer = session::DECIMATION_BUFFER<session::TREND_OVERVIEW_POINT, session::TREND_OVERVIEW_COUNTERS, 330>;

// Supplies the hooks DecimationBase calls for its samples. Most go to the overview's own
// operations through m_ops; reading the raw record is done here, and conversion and min/max
// positions are left empty. The point count 330 must agree with that of HistoryBuffer. The buffer
// belongs to the caller and has to outlive the object.
class HistoryLikeDecimation
    : public model::DecimationBase<kova::KOVA_TREND_ENERGY, session::TREND_OVERVIEW_POINT, session::TREND_OVERVIEW_COUNTERS,
                                   storage::WITHOUT_MIN_MAX_POSITIONS, 330>
{
public:
    explicit HistoryLikeDecimation(HistoryBuffer* buffer)
        : DecimationBase(buffer)
        , m_overviewRecord(std::make_unique<session::META_TREND_OVERVIEW>())
        , m_ops(m_overviewRecord.get())
    {
        // The benchmark hands the same buffer to a new object in each iteration, so the previous
        // result is wiped first. lastEnd and the accumulator are set afterwards because the memset
        // would overwrite them.
        std::memset(buffer, 0, sizeof(*buffer));
        buffer->lastEnd = kova::DEFAULT_NIVRA_DATE_TIME;
        // At this point the base and m_ops are built, so the virtual call reaches the override
        // below. Called from the base constructor it would not.
        resetSample(emptySample);
        resetSample(buffer->accumulator);
    }

protected:
    // The channel operations are those of the overview (load study: three
    // plain channels).
    struct Ops : storage::MetaTrendOverview
    {
        using MetaTrendOverview::MetaTrendOverview;
        using MetaTrendOverview::addSample;
        using MetaTrendOverview::averageSample;
        using MetaTrendOverview::convertSample;
        using MetaTrendOverview::copySample;
        using MetaTrendOverview::incrementCounters;
        using MetaTrendOverview::resetCounters;
        using MetaTrendOverview::resetSample;
        using MetaTrendOverview::setSample;
    };

    void resetSample(session::TREND_OVERVIEW_POINT& s) override { m_ops.resetSample(s); }
    // Nothing to convert: setSample already stores the values in the form the other hooks work on.
    void convertSample(session::TREND_OVERVIEW_POINT&) override { }
    // Takes the average of the three currents and uses it as minimum, maximum and average alike;
    // the raw minimum and maximum are not read. Record 57 has a current of 57 % 50 = 7, so all
    // three values of each channel become 7.
    void setSample(session::TREND_OVERVIEW_POINT& s, const kova::KOVA_TREND_ENERGY& raw) override
    {
        s[0].min = s[0].max = s[0].avg = raw.current[0].avg;
        s[1].min = s[1].max = s[1].avg = raw.current[1].avg;
        s[2].min = s[2].max = s[2].avg = raw.current[2].avg;
    }
    void addSample(session::TREND_OVERVIEW_POINT& acc, const session::TREND_OVERVIEW_POINT& s, float w) override
    {
        m_ops.addSample(acc, s, w);
    }
    void averageSample(session::TREND_OVERVIEW_POINT& acc, const session::TREND_OVERVIEW_COUNTERS& c) override
    {
        m_ops.averageSample(acc, c);
    }
    void copySample(session::TREND_OVERVIEW_POINT& d, const session::TREND_OVERVIEW_POINT& s) override
    {
        m_ops.copySample(d, s);
    }
    void resetMinMax(storage::WITHOUT_MIN_MAX_POSITIONS&) override {}
    // With WITHOUT_MIN_MAX_POSITIONS there is no place to keep where an extreme occurred, so the
    // index is dropped.
    void setMinMax(storage::WITHOUT_MIN_MAX_POSITIONS&, int, const session::TREND_OVERVIEW_POINT&) override { }
    void resetCounters(session::TREND_OVERVIEW_COUNTERS& c) override { m_ops.resetCounters(c); }
    void incrementCounters(session::TREND_OVERVIEW_COUNTERS& c, const session::TREND_OVERVIEW_POINT& s,
                           float w) override
    {
        m_ops.incrementCounters(c, s, w);
    }

private:
    // Must stay declared before m_ops, which is constructed with a pointer to this record. Members
    // are built in this order and destroyed in reverse, so the pointer stays valid for the whole
    // life of m_ops.
    std::unique_ptr<session::META_TREND_OVERVIEW> m_overviewRecord;
    Ops m_ops;
};

// Walks the whole array but reads just one average and the two times of each record. The sum
// passes 16,777,216, where a float can no longer hold every integer, so it serves to keep the
// reads alive and not as a result.
void BM_ReadRecordsBaseline(benchmark::State& state)
{
    const auto& all = records();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const kova::KOVA_TREND_ENERGY& r : all)
            sum += r.power[session::POWER_ACTIVE][3].avg + float(r.end.seconds - r.begin.seconds);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * RECORD_COUNT);
}

void BM_DecimateInto320PointOverview(benchmark::State& state)
{
    const auto& all = records();
    auto record = std::make_unique<session::META_TREND_OVERVIEW>();
    for (auto _ : state) {
        storage::MetaTrendOverview overview(record.get());
        // The range is exactly that of the records, 1,000,000 seconds from BEGIN, and is set
        // before the first record is passed in. Building the overview object is part of the
        // measured time; allocating its record is not.
        overview.setRange(BEGIN, RECORD_COUNT * INTERVAL, INTERVAL);
        for (const kova::KOVA_TREND_ENERGY& r : all)
            overview.decimateSample(r, r.begin, r.end, r.interval);
        benchmark::DoNotOptimize(record->buffer.count);
    }
    state.SetItemsProcessed(state.iterations() * RECORD_COUNT);
}

void BM_DecimateInto330Points(benchmark::State& state)
{
    const auto& all = records();
    auto buffer = std::make_unique<HistoryBuffer>();
    for (auto _ : state) {
        // Each iteration also pays for the constructor, which clears the buffer and allocates a
        // META_TREND_OVERVIEW.
        HistoryLikeDecimation history(buffer.get());
        history.setRange(BEGIN, RECORD_COUNT * INTERVAL, INTERVAL);
        for (const kova::KOVA_TREND_ENERGY& r : all)
            history.decimateSample(r, r.begin, r.end, r.interval);
        benchmark::DoNotOptimize(buffer->count);
    }
    state.SetItemsProcessed(state.iterations() * RECORD_COUNT);
}

} // namespace

BENCHMARK(BM_ReadRecordsBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecimateInto320PointOverview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecimateInto330Points)->Unit(benchmark::kMillisecond);

namespace {

// Seconds of the fastest of three single runs of a benchmark body.
template <class Body>
double bestOfThree(Body body)
{
    // Starts above any real run time, so the first run replaces it. Taking the minimum drops runs
    // slowed down by other work on the machine.
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count());
    }
    return best;
}

} // namespace

// Runs the registered benchmarks, then measures the three bodies again for the printed ratios. A
// benchmark filter therefore affects the first part but not the ratios.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The figure: how many times longer decimating takes than reading.
    const auto& all = records();
    // Storing the sum in a volatile forces the compiler to carry out the reading loop.
    volatile float sink = 0.0f;
    const double read = bestOfThree([&] {
        float sum = 0.0f;
        for (const kova::KOVA_TREND_ENERGY& r : all)
            sum += r.power[session::POWER_ACTIVE][3].avg + float(r.end.seconds - r.begin.seconds);
        sink = sum;
    });
    auto record = std::make_unique<session::META_TREND_OVERVIEW>();
    const double overview = bestOfThree([&] {
        storage::MetaTrendOverview o(record.get());
        o.setRange(BEGIN, RECORD_COUNT * INTERVAL, INTERVAL);
        for (const kova::KOVA_TREND_ENERGY& r : all)
            o.decimateSample(r, r.begin, r.end, r.interval);
    });
    auto buffer = std::make_unique<HistoryBuffer>();
    const double history = bestOfThree([&] {
        HistoryLikeDecimation h(buffer.get());
        h.setRange(BEGIN, RECORD_COUNT * INTERVAL, INTERVAL);
        for (const kova::KOVA_TREND_ENERGY& r : all)
            h.decimateSample(r, r.begin, r.end, r.interval);
    });
    std::printf("read 1000000 records: %.1f ms (baseline)\n", read * 1e3);
    std::printf("decimate into 320-point overview: %.1f ms, ratio %.1f\n", overview * 1e3, overview / read);
    std::printf("decimate into 330 points: %.1f ms, ratio %.1f\n", history * 1e3, history / read);
    (void)sink;
    return 0;
}
