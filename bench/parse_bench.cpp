// A full download stream through the parser: tokenizing, decoding by device type and storing,
// one "d" line per sample, as the serial callback hands them over.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/link/parser.h"
#include "core/link/scheduler.h"
#include "core/session.h"
#include "quiet.h"

using namespace yavlo;
using namespace yavlo::link;
using namespace yavlo::record;

namespace {

// Sample lines for a model: values vary so that decoding and extremes do real work; every
// 97th value is a sensor error.
std::vector<std::string> sampleLines(int values, int count) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string line = "d";
        for (int v = 0; v < values; ++v) {
            line += ' ';
            if ((i + v) % 97 == 96)
                line += "E3";
            else
                line += std::to_string(200 + (i * 7 + v * 131) % 2900 - 400);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void BM_DownloadStream(benchmark::State& state, const char* model, int values, int samples) {
    yavlo::test::NullSerial serial;
    yavlo::test::QuietUi ui;
    FixedClock clock(549590400);
    Session s(serial, ui, clock);
    applyStartupDefaults(s);
    const link::LinkContext c = linkContext(s);
    applyLine(c, std::string("i BENCH ") + model);
    applyLine(c, "m 48000 60 C 0486 D0E0");
    const std::vector<std::string> lines = sampleLines(values, samples);

    // The record's announced count: samples beyond it would be dropped.
    s.record.readings = 48000;
    for (auto _ : state) {
        s.record.samples.loggedLength = 0;
        s.link.downloading = true;
        s.link.dataRequested = true; // "D" went out
        for (const std::string& line : lines) applyLine(c, line);
        benchmark::DoNotOptimize(s.record.samples.loggedLength);
    }
    if (s.record.samples.loggedLength != samples)
        state.SkipWithError("samples were not all stored");
    state.SetItemsProcessed(state.iterations() * samples);
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(samples),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

// One value per line, 16000 samples (the store's whole capacity).
BENCHMARK_CAPTURE(BM_DownloadStream, scaled_one_value_16000, "K105", 1, 16000)
    ->Unit(benchmark::kMillisecond);
// Thermistor decoding (logarithm per sample).
BENCHMARK_CAPTURE(BM_DownloadStream, thermistor_16000, "K1010", 1, 16000)
    ->Unit(benchmark::kMillisecond);
// Two temperatures, 8000 samples.
BENCHMARK_CAPTURE(BM_DownloadStream, two_values_8000, "K111", 2, 8000)
    ->Unit(benchmark::kMillisecond);
// Three values, 5333 samples.
BENCHMARK_CAPTURE(BM_DownloadStream, three_values_5333, "K113", 3, 5333)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
