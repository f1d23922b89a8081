// Writing and reading a full data file (16000 samples of one channel, 5333 of three): the save
// against writing the same bytes the same safe way (a file beside the target, renamed over it),
// the load against a plain std::getline split of the same file.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/files/replacingfile.h"
#include "core/opensave.h"
#include "core/record/datafile.h"
#include "core/session.h"
#include "quiet.h"

namespace {

using namespace yavlo;
using namespace yavlo::record;

struct Bench {
    yavlo::test::NullSerial serial;
    yavlo::test::QuietUi ui;
    FixedClock clock{549590400};
    Session s{serial, ui, clock};
    std::string path;

    explicit Bench(int deviceType) {
        applyStartupDefaults(s);
        s.local.dateFormat = kYearMonthDay;
        s.texts.wPoints = "points";
        s.texts.wSaveFile = "Save";
        s.texts.wRetrieveFile = "Open";
        s.record.deviceType = deviceType;
        s.record.samples.layOut(deviceType);
        s.record.interval = 60;
        s.record.unit = 'C';
        s.record.id = "12345";
        SampleStore& st = s.record.samples;
        const int n = st.capacity();
        s.record.readings = 16000;
        for (int i = 0; i < n; ++i) {
            st.times[i] = 549590400u + 60u * static_cast<uint32_t>(i);
            st.temperature[i] = (i % 1300 - 400) / 10.0 + 0.00001;
            if (st.temperature2) st.temperature2[i] = (i % 700 - 200) / 10.0 + 0.00001;
            if (st.humidity) st.humidity[i] = (i % 1000) / 10.0 + 0.00001;
        }
        st.loggedLength = n;
        path = (std::filesystem::temp_directory_path() /
                ("yavlo-bench-" + std::to_string(deviceType) + ".txt"))
                   .string();
        saveDataFile(s, path);
    }
    ~Bench() { std::remove(path.c_str()); }
};

void BM_SaveDataFile(benchmark::State& state) {
    Bench b(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const SaveResult r = saveDataFile(b.s, b.path);
        benchmark::DoNotOptimize(r.ok);
    }
    state.SetItemsProcessed(state.iterations() * b.s.record.samples.loggedLength);
}

void BM_LoadDataFile(benchmark::State& state) {
    Bench b(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const LoadResult r = loadDataFile(b.s, b.path);
        benchmark::DoNotOptimize(r.samples);
    }
    state.SetItemsProcessed(state.iterations() * b.s.record.samples.loggedLength);
}

// The yardstick of the save: the bytes a save writes, already made, written through the same
// replacing file in one piece. What the save costs beyond it is making the text.
void BM_WriteSameBytes(benchmark::State& state) {
    Bench b(static_cast<int>(state.range(0)));
    std::string bytes;
    {
        std::ifstream in(b.path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (bytes.empty()) state.SkipWithError("no data file to copy");
    for (auto _ : state) {
        files::ReplacingFile out;
        const bool ok = out.open(b.path) && out.write(bytes) && out.commit();
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations() * b.s.record.samples.loggedLength);
}

// The yardstick of the load: read the same file line by line with std::getline and split each line
// at blanks, doing nothing with the tokens.
void BM_PlainGetlineSplit(benchmark::State& state) {
    Bench b(static_cast<int>(state.range(0)));
    std::string line;
    std::array<std::string_view, 8> tokens;
    for (auto _ : state) {
        std::ifstream in(b.path, std::ios::binary);
        std::size_t total = 0;
        while (std::getline(in, line)) {
            std::size_t n = 0, i = 0;
            const std::string_view v(line);
            while (i < v.size() && n < tokens.size()) {
                while (i < v.size() && (v[i] == ' ' || v[i] == '\r')) ++i;
                const std::size_t start = i;
                while (i < v.size() && v[i] != ' ' && v[i] != '\r') ++i;
                if (i > start) tokens[n++] = v.substr(start, i - start);
            }
            total += n;
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(tokens);
    }
    state.SetItemsProcessed(state.iterations() * b.s.record.samples.loggedLength);
}

// Device type 1 (16000 samples, one channel) and 10 (5333 samples, three channels).
BENCHMARK(BM_SaveDataFile)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSameBytes)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDataFile)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGetlineSplit)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
