// Start-up of the desktop program with a 16000-sample data file named on the command line, up to
// the main window's first paint with the file's chart, against a bare Qt main window's start:
//  - in this process (the QApplication exists already): Application::start + first paint;
//  - as whole processes: `yavlo --quit-after-show --port PTY FILE` against this benchmark run
//    with --bare-window, which shows an empty QMainWindow and quits the same way.
// Both run offscreen. The target is the program at most 1.5 times the bare window.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "app/app.h"
#include "app/windows/mainwindow.h"
#include "benchrecord.h"

namespace {

QTemporaryDir* scratch = nullptr;
QString dataPath, ptyPath;
int ptyMaster = -1;

QString yavloProgram() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../src/app/yavlo");
}

void BM_BareWindowInProcess(benchmark::State& state) {
    for (auto _ : state) {
        QMainWindow w;
        w.setCentralWidget(new QLabel("Yavlo"));
        w.statusBar()->showMessage("ready");
        w.resize(1180, 760);
        w.show();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_BareWindowInProcess)->Unit(benchmark::kMillisecond);

void BM_ProgramStartInProcess(benchmark::State& state) {
    for (auto _ : state) {
        yavlo::app::AppOptions o;
        o.port = ptyPath;
        o.dataFile = dataPath;
        yavlo::app::Application app(o);
        app.ui().popupHook = [](yavlo::app::PopupKind, const QString&, const QString&) {
            return false;
        };
        app.start();
        QCoreApplication::processEvents();
        if (app.session().record.samples.loggedLength != 16000)
            state.SkipWithError("file not loaded");
    }
}
BENCHMARK(BM_ProgramStartInProcess)->Unit(benchmark::kMillisecond);

// Whole processes: the time is the wall time from starting the process to its end (this
// process only waits meanwhile, so its own processor time says nothing), and a fixed number of
// starts keeps a run short; scripts/bench interleaves the two and takes medians.
void runProcess(benchmark::State& state, const QString& program, const QStringList& args) {
    for (auto _ : state) {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            state.SkipWithError("the program did not start and end cleanly");
            return;
        }
    }
}

void BM_BareWindowProcess(benchmark::State& state) {
    runProcess(state, QCoreApplication::applicationFilePath(), {"--bare-window"});
}
BENCHMARK(BM_BareWindowProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_ProgramStartProcess(benchmark::State& state) {
    runProcess(state, yavloProgram(), {"--quit-after-show", "--port", ptyPath, dataPath});
}
BENCHMARK(BM_ProgramStartProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The bare window as a program of its own, for the process comparison.
int bareWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle("Fusion");
    QMainWindow w;
    w.setCentralWidget(new QLabel("Yavlo"));
    w.statusBar()->showMessage("ready");
    w.resize(1180, 760);
    w.show();
    QTimer::singleShot(0, &w, [&] {
        QCoreApplication::processEvents();
        QCoreApplication::quit();
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--bare-window") return bareWindow(argc, argv);

    QApplication app(argc, argv);
    scratch = new QTemporaryDir;
    yavlo::test::BenchProgram program;
    if (!yavlo::test::prepareBenchProgram(*scratch, program)) return 1;
    dataPath = program.dataPath;
    ptyPath = program.ptyPath;
    ptyMaster = program.ptyMaster;

    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    ::close(ptyMaster);
    delete scratch;
    return 0;
}
