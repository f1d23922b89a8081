// Lines written straight into an image's pixels against the same lines drawn by QPainter with a
// one-pixel cosmetic pen: dense decimated traces (aliased and anti-aliased) at fractional
// positions, with far-off points and a clip, must set the same pixels.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <algorithm>
#include <ostream>
#include <random>
#include <vector>

#include "app/chart/pixelcanvas.h"

using yavlo::app::PixelCanvas;

namespace {

struct TraceCase {
    const char* name;
    double noise;  // pixels the extremes of a column scatter around a slow walk
    bool smooth;   // anti-aliased
    double farOff; // share of points far above or below the image
    unsigned seed;
};

void PrintTo(const TraceCase& c, std::ostream* os) {
    *os << c.name;
}

// A decimated trace: per column its first and second extreme.
struct Columns {
    std::vector<double> first, second;
};

Columns columns(const TraceCase& c, int count) {
    std::mt19937 random(c.seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), chance(0.0, 1.0);
    Columns cols;
    double walk = 110.0;
    for (int i = 0; i < count; ++i) {
        walk += unit(random) * 3.0;
        double f = walk + unit(random) * c.noise, s = walk + unit(random) * c.noise;
        if (chance(random) < c.farOff) f = chance(random) < 0.5 ? -1.0e5 : 1.0e5;
        cols.first.push_back(f);
        cols.second.push_back(s);
    }
    return cols;
}

class PixelCanvasTrace : public ::testing::TestWithParam<TraceCase> {};

TEST_P(PixelCanvasTrace, SetsThePixelsQPainterSets) {
    const TraceCase& c = GetParam();
    constexpr int kColumns = 300;
    const QRectF clip(19.3, 10.6, 310.2, 190.7);
    std::mt19937 offsets(c.seed * 7u + 1u);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    int differing = 0, pixels = 0;
    for (int round = 0; round < 12; ++round) {
        const Columns cols =
            columns({c.name, c.noise, c.smooth, c.farOff, c.seed + round}, kColumns);
        const double x0 = 20.0 + fraction(offsets);
        QImage expected(360, 230, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        // Grid-like grey lines and a tinted block: blending over white is taken from a table,
        // over anything else it is computed.
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if (y % 9 == 0 || x % 13 == 0 || (x > 200 && y > 120))
                    expected.setPixel(x, y, qRgb(0xE0, 0xE0 + x % 7, 0xD8 + y % 5));
        QImage actual = expected;
        {
            QPainter p(&expected);
            p.setClipRect(clip);
            p.setRenderHint(QPainter::Antialiasing, c.smooth);
            QPen pen(QColor(0x80, 0x00, 0x80), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setCosmetic(true);
            p.setPen(pen);
            std::vector<QPointF> points;
            for (int k = 0; k < kColumns; ++k) {
                points.emplace_back(x0 + k, cols.first[k]);
                points.emplace_back(x0 + k, cols.second[k]);
            }
            p.drawPolyline(points.data(), static_cast<int>(points.size()));
        }
        {
            QPainter p(&actual);
            std::optional<PixelCanvas> canvas = PixelCanvas::of(p);
            ASSERT_TRUE(canvas);
            PixelCanvas clipped = canvas->clippedTo(clip);
            clipped.setColour(QColor(0x80, 0x00, 0x80));
            clipped.columnTrace(x0, cols.first.data(), cols.second.data(), kColumns, c.smooth);
        }
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x) {
                const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
                pixels += qGray(e) < 200;
                // Anti-aliased coverage may be rounded differently by one step.
                const int d =
                    std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                              std::abs(qBlue(a) - qBlue(e))});
                if (d > 2) ++differing;
            }
    }
    ASSERT_GT(pixels, 1000) << "the traces drew nothing";
    // A pixel QPainter's gap bridging places differently, once in a few thousand columns.
    EXPECT_LE(differing * 2000, pixels) << differing << " of " << pixels << " pixels differ";
}

INSTANTIATE_TEST_SUITE_P(Traces, PixelCanvasTrace,
                         ::testing::Values(TraceCase{"flat", 0.3, false, 0.0, 1},
                                           TraceCase{"noisy", 20.0, false, 0.0, 2},
                                           TraceCase{"noisy_far_off", 20.0, false, 0.02, 3},
                                           TraceCase{"smooth_flat", 0.3, true, 0.0, 4},
                                           TraceCase{"smooth_steep", 30.0, true, 0.0, 5},
                                           TraceCase{"smooth_far_off", 2.0, true, 0.02, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// A lone line as QPainter draws it with a one-pixel cosmetic pen of the style, and as the canvas
// draws it: how many pixels differ by more than rounding, and how many QPainter inked.
struct LoneLine {
    int differing = 0, inked = 0;
};
LoneLine compareLoneLine(const QLineF& line, Qt::PenStyle style) {
    QImage expected(160, 200, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    QImage actual = expected;
    const QColor colour(0xB8, 0x86, 0x0B);
    QPen pen(colour, 1.0, style, Qt::FlatCap, Qt::MiterJoin);
    pen.setCosmetic(true);
    {
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(pen);
        p.drawLine(line);
    }
    {
        QPainter p(&actual);
        std::optional<PixelCanvas> canvas = PixelCanvas::of(p);
        if (!canvas) return {};
        canvas->setColour(colour);
        if (style == Qt::SolidLine) {
            const QPointF ends[2] = {line.p1(), line.p2()};
            canvas->polyline(ends, 2, true);
        } else {
            canvas->dashedSmoothLine(line.p1(), line.p2(), pen.dashPattern());
        }
    }
    LoneLine r;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
            r.inked += e != qRgb(255, 255, 255);
            r.differing += std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                     std::abs(qBlue(a) - qBlue(e))}) > 2;
        }
    return r;
}

// A cursor's line: one anti-aliased line from the plot's top to its bottom, which need not lie
// on whole pixels, through a pixel's centre or between two; solid, or dashed for the cursor the
// keys do not move.
TEST(PixelCanvas, ALoneSmoothLineIsTheOneQPainterDraws) {
    const QLineF lines[] = {{40.5, 10.3, 40.5, 180.6},  {61.5, 12.0, 61.5, 150.0},
                            {80.25, 190.4, 80.25, 5.9}, {100.5, 20.7, 131.2, 170.1},
                            {10.2, 30.6, 150.7, 44.1},  {150.3, 90.8, 12.6, 60.2}};
    for (const Qt::PenStyle style : {Qt::SolidLine, Qt::DashLine, Qt::DotLine})
        for (const QLineF& line : lines) {
            const LoneLine r = compareLoneLine(line, style);
            EXPECT_GT(r.inked, 40);
            EXPECT_EQ(r.differing, 0) << "style " << style << ", line " << line.x1() << ","
                                      << line.y1() << " to " << line.x2() << "," << line.y2();
        }
}

// The column trace takes short cuts for the lines of a decimated trace; its pixels must be exactly
// those of the same points drawn as a general polyline (held to QPainter above), in every case
// the short cuts leave: flat and steep joints, tiny spans, far-off points, the clip's edges,
// see-through colours, columns on the 1/64 pixel grid (a chart's usual place) and off it.
TEST(PixelCanvas, ColumnTracesAreTheGeneralPolylineExactly) {
    struct Case {
        double noise, farOff;
        QColor colour;
        bool smooth;
    };
    const Case cases[] = {{0.3, 0.0, QColor(0x80, 0x00, 0x80), false},
                          {0.8, 0.05, QColor(0x00, 0x00, 0xFF), false},
                          {6.0, 0.0, QColor(0x00, 0x00, 0x00), false},
                          {40.0, 0.02, QColor(0x20, 0x90, 0x20), false},
                          {25.0, 0.0, QColor(0xC0, 0x10, 0x10, 0x90), false},
                          {0.3, 0.0, QColor(0x80, 0x00, 0x80), true},
                          {1.5, 0.03, QColor(0x00, 0x00, 0xFF), true},
                          {30.0, 0.0, QColor(0x20, 0x90, 0x20), true},
                          {2.0, 0.0, QColor(0xC0, 0x10, 0x10, 0x90), true}};
    const QRectF clip(19.3, 10.6, 310.2, 190.7);
    constexpr int kColumns = 400;
    int inked = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        for (unsigned round = 0; round < 8; ++round) {
            const Case& c = cases[i];
            const Columns cols = columns({"", c.noise, c.smooth, c.farOff, 40u + round}, kColumns);
            // Columns from outside the clip on the left to past the image on the right; every
            // other round on the grid, at each of its phases across a pixel.
            const double x0 = round % 2 ? 3.0 + round * 0.37 : 3.0 + round * (17.0 / 64.0);
            QImage expected(360, 230, QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::white);
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x)
                    if (y % 9 == 0 || x % 13 == 0) expected.setPixel(x, y, qRgb(0xE0, 0xE4, 0xD8));
            QImage actual = expected;
            std::vector<QPointF> points;
            for (int k = 0; k < kColumns; ++k) {
                points.emplace_back(x0 + k, cols.first[static_cast<std::size_t>(k)]);
                points.emplace_back(x0 + k, cols.second[static_cast<std::size_t>(k)]);
            }
            for (QImage* image : {&expected, &actual}) {
                QPainter p(image);
                std::optional<PixelCanvas> canvas = PixelCanvas::of(p);
                ASSERT_TRUE(canvas);
                PixelCanvas clipped = canvas->clippedTo(clip);
                clipped.setColour(c.colour);
                if (image == &expected)
                    clipped.polyline(points.data(), static_cast<int>(points.size()), c.smooth);
                else
                    clipped.columnTrace(x0, cols.first.data(), cols.second.data(), kColumns,
                                        c.smooth);
            }
            int differing = 0;
            for (int y = 0; y < actual.height(); ++y)
                for (int x = 0; x < actual.width(); ++x) {
                    differing += actual.pixel(x, y) != expected.pixel(x, y);
                    inked += qGray(expected.pixel(x, y)) < 200;
                }
            EXPECT_EQ(differing, 0) << "case " << i << ", round " << round;
        }
    EXPECT_GT(inked, 40000);
}

TEST(PixelCanvas, OnlyImagesItCanWriteDirectly) {
    QImage image(40, 40, QImage::Format_RGB32);
    {
        QPainter p(&image);
        EXPECT_TRUE(PixelCanvas::of(p));
        p.scale(2.0, 2.0);
        EXPECT_FALSE(PixelCanvas::of(p)) << "scaled";
    }
    {
        QPainter p(&image);
        p.setOpacity(0.5);
        EXPECT_FALSE(PixelCanvas::of(p)) << "translucent";
    }
    QImage straight(40, 40, QImage::Format_ARGB32); // not premultiplied
    QPainter p(&straight);
    EXPECT_FALSE(PixelCanvas::of(p));
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
