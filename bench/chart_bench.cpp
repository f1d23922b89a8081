// Chart redraws of full records (3 x 5333 and 1 x 16000 samples) into a 1000 x 500 image, the
// same data drawn by Qt Charts for comparison when it is installed, and a cursor move with its
// readouts on a shown widget.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <string>
#include <vector>

#include "app/chart/chartwidget.h"
#include "core/device/models.h"
#include "core/record/chartview.h"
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
using namespace yavlo::record;
using namespace yavlo::device;
using namespace yavlo::link;

constexpr QSize kSize(1000, 500);

struct Channel {
    int channel;
    const char* name;
    QRgb colour;
    ChartWidget::Axis axis;
};
constexpr Channel kChannels[] = {{0, "Temperature", 0x000000, ChartWidget::Axis::Left},
                                 {1, "Temperature 2", 0x800080, ChartWidget::Axis::Left},
                                 {2, "Humidity", 0x0000FF, ChartWidget::Axis::Right}};

// A full record for the device type: slow waves with noise, some error-coded samples.
struct Record {
    yavlo::test::QuietUi ui;
    yavlo::test::NullSerial serial;
    FixedClock clock{549590400};
    Session s{serial, ui, clock};

    explicit Record(int deviceType) {
        applyStartupDefaults(s);
        s.record.deviceType = deviceType;
        s.record.samples.layOut(deviceType);
        const int n = s.record.samples.capacity();
        s.record.samples.loggedLength = n;
        for (int i = 0; i < n; ++i) {
            s.record.samples.times[i] = 549590400u + static_cast<uint32_t>(i) * 60u;
            s.record.samples.temperature[i] =
                21.0 + 3.0 * std::sin(i / 300.0) + 0.4 * std::sin(i * 1.7);
            if (s.record.samples.temperature2)
                s.record.samples.temperature2[i] = 18.0 + 2.0 * std::cos(i / 450.0);
            if (s.record.samples.humidity)
                s.record.samples.humidity[i] = 55.0 + 20.0 * std::sin(i / 700.0);
            if (i % 997 == 13) s.record.samples.temperature[i] = 10003.0;
        }
        s.texts.wDegree = {"\xC2\xB0"
                           "C",
                           "\xC2\xB0"
                           "F"};
        s.texts.wRhUnit = "%RH";
        setChartWindow(s.view, s.record.deviceType, 0, n);
    }

    // The redraw the main window does: display values per channel into the widget.
    void drawInto(ChartWidget& w) {
        w.clearPlots();
        w.setXOffset(s.view.chartOffset + 1);
        w.setRightAxisVisible(s.record.samples.humidity != nullptr, "%Rh");
        const int n = disLength(s.view, s.record.samples);
        for (const auto& c : kChannels) {
            float height = 0.0f;
            if (!buildDisplayValues(s.view, s.chartContext(), c.channel, height) || n <= 0)
                continue;
            w.addTrace(c.name, QColor(c.colour), c.axis, height,
                       s.view.tmpValArray.data() + s.view.chartOffset,
                       s.view.chartFlag.data() + s.view.chartOffset, n);
        }
    }
};

// Rendering only: the traces are in the widget, the whole chart is painted.
void BM_ChartRender(benchmark::State& state) {
    Record r(static_cast<int>(state.range(0)));
    ChartWidget w;
    w.resize(kSize);
    r.drawInto(w);
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        w.render(p, QRectF(QPointF(0, 0), QSizeF(kSize)));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["points"] = w.traceCount() * w.pointCount();
    if (qEnvironmentVariableIsSet("YAVLO_BENCH_SAVE")) image.save("yavlo.png");
}
// Device type 10: three channels of 5333; type 1: one channel of 16000.
BENCHMARK(BM_ChartRender)->Arg(10)->Arg(1)->ArgName("type")->Unit(benchmark::kMillisecond);

// The full redraw: display values from the store, traces into the widget, then the paint.
void BM_ChartRedrawFromStore(benchmark::State& state) {
    Record r(static_cast<int>(state.range(0)));
    ChartWidget w;
    w.resize(kSize);
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        r.drawInto(w);
        QPainter p(&image);
        w.render(p, QRectF(QPointF(0, 0), QSizeF(kSize)));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ChartRedrawFromStore)->Arg(10)->Arg(1)->ArgName("type")->Unit(benchmark::kMillisecond);

// A cursor step with its readouts and the repaint of the shown widget.
void BM_CursorMove(benchmark::State& state) {
    Record r(10);
    ChartWidget w;
    w.resize(kSize);
    r.drawInto(w);
    w.show();
    QApplication::processEvents();
    w.repaint(); // the static layer is drawn once
    CursorReadouts readouts;
    int x = 0;
    for (auto _ : state) {
        x = (x + 7) % w.pointCount();
        w.setCursorX(0, x);
        updateCursorLocation(r.s.view, r.s.chartContext(), w.cursorX(0), w.cursorX(1), readouts);
        w.repaint();
        benchmark::DoNotOptimize(readouts.cursor1.data());
    }
}
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond);

#ifdef YAVLO_HAVE_QTCHARTS
// The same record through Qt Charts: one line series per channel, a value axis on each side.
struct QtChartsView {
    QChart* chart = new QChart;
    QChartView view{chart};
    std::vector<QLineSeries*> series;
    std::vector<QList<QPointF>> points;

    explicit QtChartsView(Record& r) {
        view.resize(kSize);
        chart->legend()->hide();
        auto* x = new QValueAxis;
        auto* left = new QValueAxis;
        auto* right = new QValueAxis;
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(left, Qt::AlignLeft);
        chart->addAxis(right, Qt::AlignRight);
        const int n = disLength(r.s.view, r.s.record.samples);
        for (int c = 0; c < 3; ++c) {
            float height = 0.0f;
            if (!buildDisplayValues(r.s.view, r.s.chartContext(), c, height)) continue;
            QList<QPointF> pts;
            pts.reserve(n);
            for (int k = 0; k < n; ++k) pts.append(QPointF(k, r.s.view.tmpValArray[k]));
            auto* s = new QLineSeries;
            s->replace(pts);
            chart->addSeries(s);
            s->attachAxis(x);
            s->attachAxis(c == 2 ? right : left);
            series.push_back(s);
            points.push_back(std::move(pts));
        }
        x->setRange(0, n - 1);
        left->setRange(14, 26);
        right->setRange(30, 80);
        // Shown and laid out, so that a paint draws the series and not an empty scene.
        view.show();
        QApplication::processEvents();
    }
};

// Painting only, as BM_ChartRender.
void BM_QtChartsRender(benchmark::State& state) {
    Record r(static_cast<int>(state.range(0)));
    QtChartsView v(r);
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        v.view.render(&p);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    if (qEnvironmentVariableIsSet("YAVLO_BENCH_SAVE")) image.save("qtcharts.png");
}
BENCHMARK(BM_QtChartsRender)->Arg(10)->Arg(1)->ArgName("type")->Unit(benchmark::kMillisecond);

// New data and a repaint, as BM_ChartRedrawFromStore.
void BM_QtChartsReplaceAndRender(benchmark::State& state) {
    Record r(static_cast<int>(state.range(0)));
    QtChartsView v(r);
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (std::size_t i = 0; i < v.series.size(); ++i) v.series[i]->replace(v.points[i]);
        QPainter p(&image);
        v.view.render(&p);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_QtChartsReplaceAndRender)
    ->Arg(10)
    ->Arg(1)
    ->ArgName("type")
    ->Unit(benchmark::kMillisecond);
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
