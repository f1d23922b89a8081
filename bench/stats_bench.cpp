// Statistics of 16000 samples: both blocks of the statistics window with their histograms (and
// the mean kinetic temperature), against a plain two-pass mean and variance loop over the same
// samples. Targets: under 1 ms CPU, and within 3 times the plain loop.

#include <benchmark/benchmark.h>

#include <cmath>

#include "core/analysis/statistics.h"
#include "core/record/store.h"

namespace {

using namespace yavlo;

// A full one-temperature record: slow waves with noise and a few error-coded samples.
struct Record {
    record::SampleStore st;
    Record() {
        st.layOut(1);
        st.loggedLength = 16000;
        for (int i = 0; i < 16000; ++i) {
            st.times[i] = static_cast<uint32_t>(i) * 60u;
            st.temperature[i] = 21.0 + 3.0 * std::sin(i / 300.0) + 0.4 * std::sin(i * 1.7);
            if (i % 997 == 13) st.temperature[i] = 10003.0;
        }
    }
};

// Both blocks as the window makes them, the cursors at the two ends of the record (16000
// samples each).
void BM_BothStatisticBlocks(benchmark::State& state) {
    Record r;
    const int intervals = static_cast<int>(state.range(0));
    analysis::BlockStatistics whole, between;
    for (auto _ : state) {
        analysis::bothBlocks(r.st, 0, 0, 16000, intervals, intervals, 'C', whole, between);
        benchmark::DoNotOptimize(whole.deviation);
        benchmark::DoNotOptimize(between.histogram.counts.data());
    }
    state.counters["samples"] =
        benchmark::Counter(2.0 * 16000, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BothStatisticBlocks)
    ->Arg(10)
    ->Arg(132)
    ->ArgName("intervals")
    ->Unit(benchmark::kMicrosecond);

// One block alone (an interval count changed).
void BM_OneStatisticBlock(benchmark::State& state) {
    Record r;
    for (auto _ : state) {
        analysis::BlockStatistics whole = analysis::recordStatistics(r.st, 0, 10, 'C');
        benchmark::DoNotOptimize(whole.deviation);
    }
}
BENCHMARK(BM_OneStatisticBlock)->Unit(benchmark::kMicrosecond);

// The same two blocks as two plain two-pass loops (readings only, as the blocks take them).
void BM_PlainTwoPassMeanVariance(benchmark::State& state) {
    Record r;
    const double* v = r.st.temperature;
    for (auto _ : state) {
        for (int block = 0; block < 2; ++block) {
            double sum = 0.0;
            int n = 0;
            for (int i = 0; i < 16000; ++i)
                if (v[i] < 10000.0) sum += v[i], ++n;
            const double mean = sum / n;
            double squares = 0.0;
            for (int i = 0; i < 16000; ++i)
                if (v[i] < 10000.0) squares += (v[i] - mean) * (v[i] - mean);
            benchmark::DoNotOptimize(squares);
        }
    }
    state.counters["samples"] =
        benchmark::Counter(2.0 * 16000, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainTwoPassMeanVariance)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
