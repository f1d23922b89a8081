// What the charts look like, pixel by pixel: each case draws a chart (the main chart and the
// comparison chart on their widgets, the renderer on a high-density image) and compares it with
// a reviewed reference picture in tests/gui/reference/. Anti-aliasing may differ a little; a
// trace, a label or a cross that moves, appears or disappears does not pass.
//
// To renew the references after a deliberate change of the picture, run this test with
// YAVLO_WRITE_CHART_REFERENCES=1 and review the new pictures before committing them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cmath>
#include <functional>
#include <ostream>
#include <vector>

#include "app/chart/chartrenderer.h"
#include "app/chart/chartwidget.h"
#include "app/chart/comparisonchart.h"

using namespace yavlo::app;

namespace yavlo {
namespace {

using Axis = ChartRenderer::Axis;

QFont chartFont() {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    return f;
}

// A logged channel: a slow wave, fast noise of `noise`, and every 997th sample a sensor error
// shown at the previous height with its flag set.
struct Channel {
    std::vector<double> values;
    std::vector<uint8_t> missing;
    float nameHeight = 0.0f;
};

Channel logged(int n, double base, double swing, double period, double noise, int errorPhase) {
    Channel c;
    c.values.resize(static_cast<std::size_t>(n));
    c.missing.assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        c.values[i] = base + swing * std::sin(i / period) + noise * std::sin(i * 1.7);
        if (i % 997 == errorPhase && i > 0) {
            c.values[i] = c.values[i - 1];
            c.missing[i] = 1;
        }
    }
    c.nameHeight = static_cast<float>(c.values.front());
    return c;
}

void addTo(ChartWidget& w, const char* name, QRgb colour, Axis axis, const Channel& c) {
    w.addTrace(name, QColor(colour), axis, c.nameHeight, c.values.data(), c.missing.data(),
               static_cast<int>(c.values.size()));
}

// A full record of two temperatures and a humidity, as the main window shows it.
QImage threeChannels() {
    ChartWidget w;
    w.setFont(chartFont());
    w.resize(1000, 500);
    w.setTitle("Chart");
    w.setLeftAxisName("\xC2\xB0"
                      "C");
    w.setRightAxisVisible(true, "%RH");
    addTo(w, "Temperature", 0x000000, Axis::Left, logged(5333, 21.0, 3.0, 300.0, 0.4, 13));
    addTo(w, "Temperature 2", 0x800080, Axis::Left, logged(5333, 18.0, 2.0, 450.0, 0.0, 500));
    addTo(w, "Humidity", 0x0000FF, Axis::Right, logged(5333, 55.0, 20.0, 700.0, 0.3, 900));
    return w.grab().toImage();
}

// One channel of 16000 samples on time labels, the left axis fixed narrower than the values.
QImage oneChannelOnTimeLabels() {
    ChartWidget w;
    w.setFont(chartFont());
    w.resize(1000, 500);
    w.setLeftAxisName("\xC2\xB0"
                      "F");
    std::vector<std::pair<double, QString>> labels;
    for (int k = 0; k <= 10; ++k) {
        const int position = 1 + k * 1600;
        const int minutes = (position - 1) * 5;
        labels.emplace_back(position, QString::asprintf("%d. %02d:%02d", 14 + minutes / 1440,
                                                        minutes / 60 % 24, minutes % 60));
    }
    w.setXLabels(labels);
    w.setUseXLabels(true);
    w.setLeftAxisRange(60.0, 78.0);
    addTo(w, "Temperature", 0x000000, Axis::Left, logged(16000, 70.0, 9.0, 900.0, 1.5, 13));
    w.setCursorX(1, 15999);
    return w.grab().toImage();
}

// Few points: dots on every point, crosses on the missing ones, the name veiled over the line.
QImage fewPoints() {
    ChartWidget w;
    w.setFont(chartFont());
    w.resize(720, 400);
    Channel c = logged(60, 20.0, 2.0, 6.0, 0.0, 13);
    c.missing[40] = 1;
    addTo(w, "Temperature", 0x000000, Axis::Left, c);
    addTo(w, "Temperature 2", 0x800080, Axis::Left, logged(60, 21.0, 1.0, 3.0, 0.0, 500));
    return w.grab().toImage();
}

// Steep steps, single spikes, values far off the axis and points that are not numbers, drawn
// by the renderer on a two-pixels-per-point image; beside them a line of fewer points than
// twice the pixel columns.
QImage spikesOnHighDensity() {
    Channel steps;
    const int n = 4000;
    steps.values.resize(n);
    steps.missing.assign(n, 0);
    for (int i = 0; i < n; ++i) {
        double v = (i / 250) % 2 ? 30.0 : 10.0;
        if (i % 613 == 7) v = 45.0;
        if (i % 911 == 3) v = -5.0;
        if (i >= 2600 && i < 2700) v = 1.0e9;
        if (i >= 3100 && i < 3110) v = std::nan("");
        steps.values[i] = v;
    }
    steps.missing[1500] = 1;
    Channel medium = logged(900, 60.0, 25.0, 80.0, 0.0, 500);
    ChartRenderer r;
    r.addTrace("Steps", Qt::black, Axis::Left, 30.0f, steps.values.data(), steps.missing.data(), n);
    r.addTrace("Humidity", QColor(0x0000FF), Axis::Right, 60.0f, medium.values.data(),
               medium.missing.data(), 900);
    r.setLeftAxisRange(0.0, 40.0);
    r.setRightAxisVisible(true, "%RH");
    r.setXOffset(101);
    QImage image(1200, 600, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::white);
    QPainter p(&image);
    r.render(p, QRectF(0, 0, 600, 300), chartFont(),
             ChartRenderer::Cursors{{1000.0, 3000.0}, 2, 1});
    p.end();
    return image;
}

// The group-files window's chart: eight files of 16000 samples and its one cursor.
QImage eightFiles() {
    ComparisonChart w;
    w.setFont(chartFont());
    w.resize(760, 380);
    w.setAxisNames("\xC2\xB0"
                   "C",
                   "Sample");
    static const QRgb kColours[8] = {0x000000, 0x800080, 0x0000FF, 0x008000,
                                     0xC00000, 0x808000, 0x008080, 0xFF8000};
    for (int f = 0; f < 8; ++f) {
        const Channel c = logged(16000, 5.0 * f - 10.0, 3.0, 200.0 + 37.0 * f, 0.3, 13 + f);
        w.addSlotTrace(f, QString("File %1").arg(f + 1), QColor(kColours[f]), Axis::Left,
                       c.nameHeight, c.values.data(), 16000);
    }
    w.setCursorPoint(12000);
    return w.grab().toImage();
}

struct PictureCase {
    const char* name;
    QImage (*draw)();
};
void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

const PictureCase kPictures[] = {
    {"three-channels", threeChannels}, {"one-channel-time-labels", oneChannelOnTimeLabels},
    {"few-points", fewPoints},         {"spikes-high-density", spikesOnHighDensity},
    {"eight-files", eightFiles},
};

QString referencePath(const char* name) {
    return QStringLiteral(YAVLO_SOURCE_DIR "/tests/gui/reference/chart-%1.png").arg(name);
}

int channelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// How two pictures differ: pixels off by more than a shade of anti-aliasing, and among them
// those with no pixel of nearly their colour next to them in the other picture (something
// moved, appeared or vanished).
struct Difference {
    int differing = 0;
    int unmatched = 0;
    QPoint firstUnmatched;
    QImage map; // magenta: unmatched, orange: differing
};

Difference compare(const QImage& actual, const QImage& reference) {
    constexpr int kShade = 64;   // anti-aliased edges may differ by this much
    constexpr int kSimilar = 40; // a neighbour this close counts as the same pixel moved by one
    Difference d;
    d.map = reference.convertToFormat(QImage::Format_RGB32);
    auto matchedNear = [&](const QImage& in, int x, int y, QRgb colour) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (in.valid(x + dx, y + dy) &&
                    channelDistance(in.pixel(x + dx, y + dy), colour) <= kSimilar)
                    return true;
        return false;
    };
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            const QRgb a = actual.pixel(x, y), r = reference.pixel(x, y);
            if (channelDistance(a, r) <= kShade) continue;
            ++d.differing;
            const bool unmatched =
                !matchedNear(reference, x, y, a) || !matchedNear(actual, x, y, r);
            if (unmatched && d.unmatched++ == 0) d.firstUnmatched = QPoint(x, y);
            d.map.setPixel(x, y, unmatched ? qRgb(255, 0, 255) : qRgb(255, 160, 0));
        }
    return d;
}

class ChartPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(ChartPicture, MatchesTheReviewedReference) {
    const PictureCase& c = GetParam();
    const QImage actual = c.draw().convertToFormat(QImage::Format_RGB32);
    const QString path = referencePath(c.name);
    if (qEnvironmentVariableIsSet("YAVLO_WRITE_CHART_REFERENCES")) {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(actual.save(path, "PNG")) << path.toStdString();
        GTEST_SKIP() << "wrote " << path.toStdString();
    }
    const QImage reference = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(reference.isNull()) << "no reference picture " << path.toStdString();
    ASSERT_EQ(actual.size(), reference.size());

    const Difference d = compare(actual, reference);
    const int pixels = actual.width() * actual.height();
    const bool same = d.unmatched == 0 && d.differing * 1000 <= pixels; // at most 0.1 %
    if (!same) {
        const QString out = QDir::temp().filePath(QStringLiteral("chart-%1").arg(c.name));
        actual.save(out + "-actual.png");
        d.map.save(out + "-difference.png");
        ADD_FAILURE() << c.name << ": " << d.differing << " pixels differ, " << d.unmatched
                      << " have no match nearby (first at " << d.firstUnmatched.x() << ","
                      << d.firstUnmatched.y() << "); see " << out.toStdString()
                      << "-actual.png and -difference.png";
    }
}

INSTANTIATE_TEST_SUITE_P(Charts, ChartPicture, ::testing::ValuesIn(kPictures),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

// ----- One renderer, painted again ------------------------------------------------------

// A renderer with the three channels of a full record, ready to paint.
struct Record {
    Channel temperature = logged(5333, 21.0, 3.0, 300.0, 0.4, 13);
    Channel humidity = logged(5333, 55.0, 20.0, 700.0, 0.0, 900);

    void fill(ChartRenderer& r) const {
        r.clearPlots();
        r.addTrace("Temperature", Qt::black, Axis::Left, temperature.nameHeight,
                   temperature.values.data(), temperature.missing.data(), 5333);
        r.addTrace("Humidity", QColor(0x0000FF), Axis::Right, humidity.nameHeight,
                   humidity.values.data(), humidity.missing.data(), 5333);
        r.setRightAxisVisible(true, "%RH");
        r.setTitle("Chart");
        r.setLeftAxisName("\xC2\xB0"
                          "C");
        r.setXAxisName("Sample");
        r.setXLabels({{1, "08:00"}, {2667, "12:00"}, {5333, "16:00"}});
        r.setUseXLabels(true);
    }
};

QImage paint(const ChartRenderer& r, QImage::Format format = QImage::Format_RGB32) {
    QImage image(900, 450, format);
    image.fill(Qt::white);
    QPainter p(&image);
    r.render(p, QRectF(0, 0, 900, 450), chartFont(),
             ChartRenderer::Cursors{{1000.0, 4000.0}, 2, 0});
    p.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

// Changes to a chart that was painted before: the frame and the layout kept from the last
// paint must follow every one of them.
struct Change {
    const char* name;
    void (*apply)(ChartRenderer& r, const Record& record);
};

const Change kChanges[] = {
    // Texts of the same size: only the frame's pixels show them.
    {"title", [](ChartRenderer& r, const Record&) { r.setTitle("Cold"); }},
    {"left_axis_name",
     [](ChartRenderer& r, const Record&) {
         r.setLeftAxisName("\xC2\xB0"
                           "F");
     }},
    {"x_axis_name", [](ChartRenderer& r, const Record&) { r.setXAxisName("Points"); }},
    {"right_axis_name",
     [](ChartRenderer& r, const Record&) { r.setRightAxisVisible(true, "%rh"); }},
    {"time_labels_renamed",
     [](ChartRenderer& r, const Record&) {
         r.setXLabels({{1, "09:00"}, {2667, "13:00"}, {5333, "17:00"}});
     }},
    // Changes of the layout and the scales.
    {"sample_numbers", [](ChartRenderer& r, const Record&) { r.setUseXLabels(false); }},
    {"right_axis_hidden",
     [](ChartRenderer& r, const Record&) { r.setRightAxisVisible(false, {}); }},
    {"left_axis_fixed", [](ChartRenderer& r, const Record&) { r.setLeftAxisRange(15.0, 30.0); }},
    {"samples_numbered_later", [](ChartRenderer& r, const Record&) { r.setXOffset(2001); }},
    {"other_values",
     [](ChartRenderer& r, const Record&) {
         static const Channel warmer = logged(5333, 31.0, 6.0, 250.0, 0.4, 7);
         r.removeTraces(0);
         r.addTrace("Temperature", Qt::black, Axis::Left, warmer.nameHeight, warmer.values.data(),
                    warmer.missing.data(), 5333);
     }},
    {"shorter_window",
     [](ChartRenderer& r, const Record& record) {
         r.clearPlots();
         r.addTrace("Temperature", Qt::black, Axis::Left, record.temperature.nameHeight,
                    record.temperature.values.data(), record.temperature.missing.data(), 3000);
     }},
};

void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

class ChartChange : public ::testing::TestWithParam<Change> {};

TEST_P(ChartChange, ShowsInTheNextPaint) {
    const Record record;
    ChartRenderer painted;
    record.fill(painted);
    // Painted twice, so that the frame is kept.
    paint(painted);
    const QImage before = paint(painted);
    GetParam().apply(painted, record);

    ChartRenderer fresh;
    record.fill(fresh);
    GetParam().apply(fresh, record);
    const QImage expected = paint(fresh);
    ASSERT_NE(expected, before) << "the change shows nowhere";
    EXPECT_EQ(paint(painted), expected) << "the first paint after the change";
    EXPECT_EQ(paint(painted), expected) << "the paint after that, from the frame kept";
}

INSTANTIATE_TEST_SUITE_P(Charts, ChartChange, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChartPaths, PixelsWrittenStraightMatchQPainters) {
    // An image the renderer cannot write to directly goes through QPainter alone.
    const Record record;
    ChartRenderer r;
    record.fill(r);
    const Difference d = compare(paint(r), paint(r, QImage::Format_ARGB32));
    EXPECT_EQ(d.unmatched, 0);
    EXPECT_LE(d.differing, 20);
}

// Dense traces are decimated to each pixel column's lowest and highest value: a single sample
// off a flat line shows wherever it falls within its column, columns of four points and of five
// alike (the frame line hides the first and the last few).
TEST(ChartDecimation, EverySingleSampleOffTheLineShows) {
    constexpr int kPoints = 1234; // four or five points per pixel column
    const QRectF area(0, 0, 300, 160);
    QImage image(area.size().toSize(), QImage::Format_RGB32);
    std::vector<double> values(kPoints, 0.0);
    ChartRenderer r;
    r.setLeftAxisRange(-2.0, 2.0); // the samples off the line well inside the frame
    const ChartRenderer::Cursors none{{0.0, 0.0}, 0, 0};
    int missed = 0;
    for (const double off : {1.0, -1.0})
        for (int k = 10; k < kPoints - 10; ++k) {
            values[k] = off;
            r.clearPlots();
            r.addTrace({}, Qt::black, Axis::Left, 0.0f, values.data(), nullptr, kPoints);
            values[k] = 0.0;
            QPainter p(&image);
            r.render(p, area, chartFont(), none);
            p.end();
            const ChartRenderer::Geometry g = r.layout(area, &image, chartFont());
            ASSERT_GT(kPoints, 2 * g.plot.width()) << "not dense enough to be decimated";
            const int y = static_cast<int>(std::floor(g.toY(g.left, off)));
            bool shown = false;
            for (int row = y - 1; row <= y + 2 && !shown; ++row)
                for (int x = static_cast<int>(g.plot.left()) + 2; x < g.plot.right() - 2 && !shown;
                     ++x) // inside the frame line
                    shown = qGray(image.pixel(x, row)) < 200;
            if (!shown && missed++ < 5) ADD_FAILURE() << "the sample " << k << " at " << off;
        }
    EXPECT_EQ(missed, 0);
}

TEST(ChartPaths, ExportedDrawingsStayVectors) {
    const Record record;
    ChartRenderer r;
    record.fill(r);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("chart.svg");
    ASSERT_TRUE(r.exportSvg(path, QSize(900, 450), chartFont(), {}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    int images = 0, longest = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"image") ++images;
        if (xml.name() == u"polyline") {
            const auto points = xml.attributes().value("points").split(u' ', Qt::SkipEmptyParts);
            longest = std::max(longest, static_cast<int>(points.size()));
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(images, 0);
    // A dense trace is one polyline of two points per pixel column, not one per sample.
    EXPECT_GT(longest, 1000);
    EXPECT_LT(longest, 2000);
}

} // namespace
} // namespace yavlo

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
