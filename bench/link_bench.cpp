// A full 16000-sample download from yavlo-sim paced like a 115200-baud line, through the real
// serial line and scheduler with a 100 ms tick. The figure of merit is the wall time against
// what the line and the protocol's own ticks force: bytes on the wire / byte rate + the ticks
// the scheduler must wait (identity, schedule, the status hold, and fifteen silent ticks).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

#include "core/link/download.h"
#include "core/link/portsetup.h"
#include "core/link/scheduler.h"
#include "core/session.h"
#include "pty.h"
#include "quiet.h"
#include "serial/qtserialline.h"

using namespace yavlo;
using namespace yavlo::serial;
using namespace yavlo::link;
using namespace yavlo::record;

namespace {

constexpr int kTickMs = 100;
constexpr int kBytesPerSecond = 11520; // 115200 baud, 10 bits a character

class QuietUi : public yavlo::test::QuietUi {
public:
    void downloadFinished(bool c) override {
        finished = true;
        complete = c;
    }
    bool finished = false, complete = false;
};

// Counts the bytes that arrive (each line read plus its carriage return).
class CountingLine : public QtSerialLine {
public:
    int ComRdTerm(int port, char* b, int max, int term) override {
        const int n = QtSerialLine::ComRdTerm(port, b, max, term);
        received += static_cast<std::size_t>(n > 0 ? n + 1 : 0);
        return n;
    }
    std::size_t received = 0;
};

void BM_Download16000At115200(benchmark::State& state) {
    for (auto _ : state) {
        yavlo::test::SimProcess sim(
            {"--model", "K1010", "--samples", "16000", "--pace", QString::number(kBytesPerSecond)});
        if (!sim.ok()) {
            state.SkipWithError("yavlo-sim did not start");
            return;
        }
        QuietUi ui;
        CountingLine line;
        SystemClock clock;
        Session s{line, ui, clock};
        applyStartupDefaults(s);
        line.overrideDevice(1, sim.device());
        const LinkContext c = linkContext(s);
        if (openWorkingPort(c) < 0) {
            state.SkipWithError("cannot open the simulator's device");
            return;
        }
        resetLink(c);
        int ticks = 0;
        QElapsedTimer wall;
        wall.start();
        startDownload(c);
        QEventLoop loop;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            onTick(c);
            ++ticks;
            if (ui.finished) loop.quit();
        });
        timer.start(kTickMs);
        loop.exec();
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);

        // Ticks the protocol forces: I, M, t and its four further ticks of waiting, then after
        // the last sample fifteen silent ticks and the one that judges the record.
        const int mandatedTicks = 8 + 16;
        const double bound =
            static_cast<double>(line.received) / kBytesPerSecond + mandatedTicks * kTickMs / 1000.0;
        state.counters["samples"] = s.record.samples.loggedLength;
        state.counters["wire_bytes"] = static_cast<double>(line.received);
        state.counters["wall_s"] = seconds;
        state.counters["bound_s"] = bound;
        state.counters["ratio"] = seconds / bound;
        state.counters["ticks"] = ticks;
        if (!ui.complete) state.SkipWithError("the download was incomplete");
    }
}
BENCHMARK(BM_Download16000At115200)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
