// A whole download over a pseudo-terminal: yavlo-sim streams unpaced, the serial line delivers one
// callback per line, the real parser decodes and stores every sample.

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <string>

#include "core/link/parser.h"
#include "core/link/scheduler.h"
#include "fakes.h"
#include "pty.h"
#include "quiet.h"
#include "serial/qtserialline.h"

using namespace yavlo;
using namespace yavlo::serial;
using namespace yavlo::link;

namespace {

// One simulator and one session serve every iteration: identification happens once before the
// loop, so each timed iteration covers only the "D" request and the stream of samples it brings
// back.
void BM_DownloadOverPty(benchmark::State& state, const char* model, int samples) {
    test::SimProcess sim({"--model", model, "--samples", QString::number(samples)});
    if (!sim.ok()) {
        state.SkipWithError("yavlo-sim did not start");
        return;
    }
    QtSerialLine line{PortMap{}};
    // Device 1 is redirected to the simulator's pseudo-terminal before it is opened, so port 1 in
    // every call below reaches the simulator.
    line.overrideDevice(1, sim.device());
    if (line.OpenComConfig(1, 115200, 0, 8, 1, 1024, 1024) != 0) {
        state.SkipWithError("cannot open the simulator's device");
        return;
    }
    // The session writes to a recording serial that goes nowhere; the benchmark sends its own
    // requests through `line` directly.
    test::RecordingSerial unused;
    yavlo::test::QuietUi ui;
    FixedClock clock{549590400};
    Session s{unused, ui, clock};
    applyStartupDefaults(s);
    // Each callback reads at most 1024 bytes up to a carriage return (13) and hands the line to
    // the parser; reads of zero or less are dropped.
    line.InstallComCallback(1, [&](int port) {
        char buf[1028];
        const int n = line.ComRdTerm(port, buf, 1024, 13);
        if (n > 0) applyLine(linkContext(s), std::string_view(buf, static_cast<std::size_t>(n)));
    });
    line.ComWrt(1, "I\r", 2);
    // The parser fills in the model from the reply to "I", so a non-empty model shows the link
    // works before timing starts.
    if (!test::waitFor([&] { return !s.logger.model.empty(); })) {
        state.SkipWithError("the simulator did not identify itself");
        return;
    }

    // The record's announced count: samples beyond it would be dropped.
    s.record.readings = 48000;
    for (auto _ : state) {
        // Starting from zero makes every iteration store its samples from the first slot again.
        s.record.samples.loggedLength = 0;
        s.link.downloading = true;
        s.link.dataRequested = true; // "D" goes out now
        line.ComWrt(1, "D\r", 2);
        // The wait allows 60000 ms; on a timeout the loop stops rather than timing further
        // downloads.
        if (!test::waitFor([&] { return s.record.samples.loggedLength >= samples; }, 60000)) {
            state.SkipWithError("the download did not complete");
            break;
        }
    }
    // Items are samples, so the reported rate is samples per second of real time.
    state.SetItemsProcessed(state.iterations() * samples);
}

BENCHMARK_CAPTURE(BM_DownloadOverPty, one_channel_16000, "K1010", 16000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// 5333 samples of three values are 15999 values, nearly the 16000 values of the one-channel case.
BENCHMARK_CAPTURE(BM_DownloadOverPty, three_channels_5333, "K113", 5333)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
