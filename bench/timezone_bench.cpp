// Sample times in each view: 16000 samples ten minutes apart (111 days across Berlin's autumn
// change), each shown as date, time and offset, or as ISO text; against the clock texts the
// logger-clock view has always used. Also what preparing a view costs: finding the zone (which
// reads its file) and the formatter's offsets for the record's span. Target: a whole record in a
// view under a millisecond.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "core/clock.h"
#include "core/timezone/display.h"

namespace {

using namespace yavlo;
using namespace yavlo::timezone;
using namespace std::chrono_literals;

constexpr int kSamples = 16000;
// 2027-09-01 00:00:00 on the logger's clock.
const uint32_t kFirst =
    clockOfLocalTime(std::chrono::local_days{std::chrono::year{2027} / std::chrono::September / 1})
        .value();
constexpr uint32_t kInterval = 600;
const uint32_t kLast = kFirst + (kSamples - 1) * kInterval;
const TimeBasis kBasis{"Europe/Berlin", 2h, false};

TimeViewChoice choiceFor(int view) {
    if (view == 1) return {TimeView::LocalTime, findZone("Europe/Berlin").zone.value()};
    if (view == 2) return {TimeView::Utc, Zone()};
    return {};
}

// arg: 0 logger clock, 1 local time in Berlin, 2 UTC.
void BM_ShowRecord(benchmark::State& state) {
    const SampleTimeFormatter f(kBasis, choiceFor(static_cast<int>(state.range(0))), kYearMonthDay,
                                kFirst, kLast);
    for (auto _ : state) {
        std::size_t sum = 0;
        for (int i = 0; i < kSamples; ++i) {
            const ShownTime shown = f.show(kFirst + static_cast<uint32_t>(i) * kInterval);
            sum += shown.timeAndOffset().size() + static_cast<std::size_t>(shown.date()[9]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_ShowRecord)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_IsoRecord(benchmark::State& state) {
    const SampleTimeFormatter f(kBasis, choiceFor(static_cast<int>(state.range(0))), kYearMonthDay,
                                kFirst, kLast);
    for (auto _ : state) {
        std::size_t sum = 0;
        for (int i = 0; i < kSamples; ++i)
            sum += f.iso(kFirst + static_cast<uint32_t>(i) * kInterval).text().size();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_IsoRecord)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The same local-time view from a formatter prepared for another span: every sample looks its
// zone up afresh.
void BM_ShowRecordUnprepared(benchmark::State& state) {
    const SampleTimeFormatter f(kBasis, choiceFor(1), kYearMonthDay, 0, 0);
    for (auto _ : state) {
        std::size_t sum = 0;
        for (int i = 0; i < kSamples; ++i)
            sum += f.show(kFirst + static_cast<uint32_t>(i) * kInterval).timeAndOffset().size();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_ShowRecordUnprepared)->Unit(benchmark::kMicrosecond);

// What the logger-clock view replaces: the clock texts, one string each.
void BM_ClockTexts(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t sum = 0;
        for (int i = 0; i < kSamples; ++i) {
            const uint32_t code = kFirst + static_cast<uint32_t>(i) * kInterval;
            sum += dateText(code, kYearMonthDay).size() + timeText(code).size();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_ClockTexts)->Unit(benchmark::kMicrosecond);

void BM_FindZone(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(findZone("Europe/Berlin").zone);
}
BENCHMARK(BM_FindZone)->Unit(benchmark::kMicrosecond);

void BM_PrepareLocalView(benchmark::State& state) {
    const TimeViewChoice local = choiceFor(1);
    for (auto _ : state) {
        const SampleTimeFormatter f(kBasis, local, kYearMonthDay, kFirst, kLast);
        benchmark::DoNotOptimize(&f);
    }
}
BENCHMARK(BM_PrepareLocalView)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
