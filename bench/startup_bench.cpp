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
#include "core/clock.h"

namespace {

QTemporaryDir* scratch = nullptr;
QString dataPath, ptyPath;
int ptyMaster = -1;

// A type-1 record of 16000 samples a minute apart, dates year-month-day as the shipped
// local.ini has them.
void writeDataFile(const QString& path) {
    std::string text = "   #1\r\nDate: 2026-12-14\r\nID= BENCH\r\nSample_Rate= 00:01:00\r\n"
                       "Total_Records= 16000\r\nUnit: C\r\n";
    const uint32_t start = 852544800; // 2027-01-05 10:00:00
    char line[96];
    std::string date, time;
    for (int i = 0; i < 16000; ++i) {
        yavlo::cRtc2Rtc(start + 60u * static_cast<uint32_t>(i), yavlo::kYearMonthDay, date, time);
        const double v = 20.0 + 5.0 * ((i * 37) % 200) / 200.0;
        std::snprintf(line, sizeof line, "%5d  %10s %8s  %5.1f \r\n", i + 1, date.c_str(),
                      time.c_str(), v);
        text += line;
    }
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text.data(), static_cast<qint64>(text.size()));
}

void openPty() {
    ptyMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (ptyMaster < 0 || ::grantpt(ptyMaster) != 0 || ::unlockpt(ptyMaster) != 0) return;
    ::fcntl(ptyMaster, F_SETFL, ::fcntl(ptyMaster, F_GETFL) | O_NONBLOCK);
    ptyPath = QString::fromLocal8Bit(::ptsname(ptyMaster));
}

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
        if (app.session().store.loggedLength != 16000) state.SkipWithError("file not loaded");
    }
}
BENCHMARK(BM_ProgramStartInProcess)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_BareWindowProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ProgramStartProcess(benchmark::State& state) {
    runProcess(state, yavloProgram(), {"--quit-after-show", "--port", ptyPath, dataPath});
}
BENCHMARK(BM_ProgramStartProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
    QApplication::setStyle("Fusion");
    scratch = new QTemporaryDir;
    // The settings folder of both the in-process and the spawned program: seeded with the
    // shipped local.ini and language files on first use.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch->path()));
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(scratch->path()));
    qunsetenv("YAVLO_HOME");
    dataPath = scratch->filePath("bench16000.txt");
    writeDataFile(dataPath);
    openPty();
    if (ptyPath.isEmpty()) return 1;

    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    ::close(ptyMaster);
    delete scratch;
    return 0;
}
