// A full redraw of the group-files window's comparison chart with eight files of 16000 samples:
// the traces built from the slots and the chart painted into a 1000 x 500 image, against the
// same eight series drawn by Qt Charts when it is installed.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/chart/comparisonchart.h"
#include "app/qtui.h"
#include "app/windows/groupfileswindow.h"
#include "core/analysis/groupfiles.h"
#include "core/clock.h"
#include "core/session.h"
#include "quiet.h"

#ifdef YAVLO_HAVE_QTCHARTS
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#endif

namespace {

using namespace yavlo;
using namespace yavlo::app;

constexpr QSize kSize(1000, 500);
constexpr int kSamples = 16000;

// Eight data files of one temperature, 16000 samples each: slow waves with noise, a few error
// codes. Staggered: each file starts 37 minutes after the one before, every other one samples
// every two minutes (for the alignment by time).
struct EightFiles {
    std::vector<std::string> paths;
    explicit EightFiles(bool staggered) {
        const auto dir = std::filesystem::temp_directory_path();
        for (int f = 0; f < analysis::kGroupSlotCount; ++f) {
            const std::string path =
                (dir / ("yavlo-bench-group-" + std::string(staggered ? "s" : "") +
                        std::to_string(f) + ".txt"))
                    .string();
            const uint32_t interval = staggered && f % 2 == 1 ? 120u : 60u;
            const uint32_t start =
                852278400u + (staggered ? 37u * 60u * static_cast<uint32_t>(f) : 0u);
            std::FILE* out = std::fopen(path.c_str(), "wb");
            std::fprintf(out,
                         "   #3\r\nDate: 2026-12-14 zone=Europe/Berlin offset=+01:00\r\nID= "
                         "\r\nSample_Rate= %u\r\nTotal_Records= 16000\r\nUnit: C\r\n",
                         interval);
            std::string date, time;
            for (int i = 0; i < kSamples; ++i) {
                cRtc2Rtc(start + interval * static_cast<uint32_t>(i), kYearMonthDay, date, time);
                const double v = 5.0 * f - 10.0 + 3.0 * std::sin(i / (200.0 + 37.0 * f)) +
                                 0.3 * std::sin(i * 1.7 + f);
                if (i % 997 == 13)
                    std::fprintf(out, "%5d  %10s %8s  E03 \r\n", i + 1, date.c_str(), time.c_str());
                else
                    std::fprintf(out, "%5d  %10s %8s  %5.1f \r\n", i + 1, date.c_str(),
                                 time.c_str(), v);
            }
            std::fclose(out);
            paths.push_back(path);
        }
    }
    ~EightFiles() {
        for (const std::string& p : paths) std::remove(p.c_str());
    }
};

const EightFiles& files(bool staggered = false) {
    static const EightFiles together(false), apart(true);
    return staggered ? apart : together;
}

// The window with the eight files loaded, as a user leaves it.
struct Window {
    test::NullSerial serial;
    QtUi ui;
    FixedClock clock{852278400};
    Session s{serial, ui, clock};
    GroupFilesWindow w{s, ui, {}};

    explicit Window(bool byTime = false) {
        applyStartupDefaults(s);
        s.local.dateFormat = kYearMonthDay;
        ui.popupHook = [](PopupKind, const QString&, const QString&) { return true; };
        w.chart()->resize(kSize);
        for (int i = 0; i < analysis::kGroupSlotCount; ++i)
            w.loadFile(i, QString::fromStdString(files(byTime).paths[static_cast<std::size_t>(i)]));
        if (byTime) w.setAlignment(analysis::GroupAlignment::ByTime);
    }
};

// A full redraw: every slot's traces built anew, the readouts, and the chart painted.
void measureFullRedraw(benchmark::State& state, bool byTime, const char* savedPicture) {
    Window win(byTime);
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        win.w.redraw(true);
        QPainter p(&image);
        win.w.chart()->render(p, QRectF(QPointF(0, 0), QSizeF(kSize)));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["traces"] = win.w.chart()->traceCount();
    state.counters["points"] = win.w.chart()->pointCount();
    if (qEnvironmentVariableIsSet("YAVLO_BENCH_SAVE")) image.save(savedPicture);
}

// What a commit in the start or span field does.
void BM_ComparisonFullRedraw(benchmark::State& state) {
    measureFullRedraw(state, false, "yavlo-group.png");
}
BENCHMARK(BM_ComparisonFullRedraw)->Unit(benchmark::kMillisecond);

// The same by time: eight staggered files on one UTC axis, half of them at twice the interval,
// so every trace starts part-way along it and four are spread over twice the points.
void BM_ComparisonFullRedrawByTime(benchmark::State& state) {
    measureFullRedraw(state, true, "yavlo-group-by-time.png");
}
BENCHMARK(BM_ComparisonFullRedrawByTime)->Unit(benchmark::kMillisecond);

#ifdef YAVLO_HAVE_QTCHARTS
// The same eight series in Qt Charts: new data for every series and a paint, as a full redraw.
void BM_QtChartsEightSeries(benchmark::State& state) {
    Window win;
    win.w.redraw(true);
    QChart* chart = new QChart;
    QChartView view(chart);
    view.resize(kSize);
    chart->legend()->hide();
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    std::vector<QLineSeries*> series;
    std::vector<QList<QPointF>> points;
    for (int i = 0; i < win.w.chart()->traceCount(); ++i) {
        const auto& t = win.w.chart()->trace(i);
        QList<QPointF> pts;
        pts.reserve(static_cast<qsizetype>(t.values.size()));
        for (std::size_t k = 0; k < t.values.size(); ++k)
            pts.append(QPointF(static_cast<double>(k), t.values[k]));
        auto* s = new QLineSeries;
        s->setColor(t.colour);
        s->replace(pts);
        chart->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
        series.push_back(s);
        points.push_back(std::move(pts));
    }
    x->setRange(0, kSamples - 1);
    y->setRange(-20, 30);
    view.show();
    QApplication::processEvents();
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (std::size_t i = 0; i < series.size(); ++i) series[i]->replace(points[i]);
        QPainter p(&image);
        view.render(&p);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["traces"] = static_cast<double>(series.size());
    if (qEnvironmentVariableIsSet("YAVLO_BENCH_SAVE")) image.save("qtcharts-group.png");
}
BENCHMARK(BM_QtChartsEightSeries)->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
