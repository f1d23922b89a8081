// A cursor move in the desktop program over a 16000-sample record: the readouts, the page
// refresh of the data table and the repaint of everything that changed, with the table window
// closed and open. Moves of one sample are a slow drag; moves of 7 cross a page boundary every
// 14 or 15 moves; moves of 100 change the page every time (every visible row repainted). The
// target is the open table within twice the closed one.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "app/app.h"
#include "app/chart/chartwidget.h"
#include "app/windows/mainwindow.h"
#include "app/windows/tablewindow.h"
#include "benchrecord.h"

namespace {

QTemporaryDir* scratch = nullptr;
QString dataPath, ptyPath;
int ptyMaster = -1;

// Arguments: whether the table window is open, and the step of each move.
void BM_CursorMove(benchmark::State& state) {
    const bool tableOpen = state.range(0) != 0;
    const int step = static_cast<int>(state.range(1));
    yavlo::app::AppOptions o;
    o.port = ptyPath;
    o.dataFile = dataPath;
    o.tickMs = 3600 * 1000; // no link ticks during the measurement
    yavlo::app::Application app(o);
    app.ui().popupHook = [](yavlo::app::PopupKind, const QString&, const QString&) {
        return false;
    };
    app.start();
    QCoreApplication::processEvents();
    yavlo::app::MainWindow& w = app.window();
    if (app.session().record.samples.loggedLength != 16000) {
        state.SkipWithError("file not loaded");
        return;
    }
    if (tableOpen) w.showTable();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

    yavlo::app::ChartWidget* chart = w.chart();
    const int n = chart->pointCount();
    int x = 0;
    for (auto _ : state) {
        x = (x + step) % n;
        chart->setCursorX(0, x);
        emit chart->cursorMoved();
        QCoreApplication::processEvents(); // the repaints
    }
    state.counters["points"] = n;
    if (tableOpen && !w.tableWindow()->isOpen()) state.SkipWithError("table closed");
}
BENCHMARK(BM_CursorMove)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 7})
    ->Args({1, 7})
    ->Args({0, 100})
    ->Args({1, 100})
    ->ArgNames({"table", "step"})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    scratch = new QTemporaryDir;
    yavlo::test::BenchProgram program;
    if (!yavlo::test::prepareBenchProgram(*scratch, program)) return 1;
    dataPath = program.dataPath;
    ptyPath = program.ptyPath;
    ptyMaster = program.ptyMaster;

    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    ::close(ptyMaster);
    delete scratch;
    return 0;
}
