// The chart widget, offscreen but real: mouse drags, keys, exports and what lands on the pixels.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <vector>

#include "app/chart/chartwidget.h"

using namespace yavlo::app;

namespace yavlo {
namespace {

using Axis = ChartWidget::Axis;

const QRgb kRed = qRgb(0xFF, 0x00, 0x00);

// An unopenable or missing file gives an empty string, since the stream yields no characters; the
// link and size-limit checks below compare against this.
std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Fixture holding one real ChartWidget and the buffers its traces read from. Each test gets a
// fresh widget, sized 800 by 400 before any plot or show, so pixel positions depend only on that
// size.
class ChartTest : public ::testing::Test {
protected:
    ChartWidget w;
    // Kept as members, not locals, so the buffers whose pointers plot() hands to addTrace live as
    // long as the widget in the test.
    std::vector<double> values;
    std::vector<uint8_t> missing;

    void SetUp() override { w.resize(800, 400); }

    // n points at a constant height, with the given indices flagged as missing.
    void plot(int n, std::vector<int> missingAt = {}, double level = 20.0) {
        values.assign(static_cast<std::size_t>(n), level);
        missing.assign(static_cast<std::size_t>(n), 0);
        // Each index in missingAt must lie below n; the vector is indexed without a check.
        for (int k : missingAt) missing[static_cast<std::size_t>(k)] = 1;
        // Clearing first means each plot() call leaves exactly one trace, named "T", whose name
        // sits at the same height as the flat line.
        w.clearPlots();
        w.addTrace("T", Qt::black, Axis::Left, static_cast<float>(level), values.data(),
                   missing.data(), n);
    }

    void show() {
        w.show();
        // Waiting for exposure makes mouse events and grabs hit a laid-out, painted window; on
        // failure the ASSERT returns from show() and the test stops there.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }

    // X comes from mapping the sample index on the left axis, while y is the plot area's vertical
    // centre. A click therefore lands inside the plot whatever the trace height.
    QPoint pixelOf(double point) const {
        return QPointF(w.mapToWidget(Axis::Left, point, 20.0).x(), w.plotRect().center().y())
            .toPoint();
    }

    // Converting to RGB32 gives every grab the same pixel layout, so exact colour comparisons work
    // alike on first and later paints.
    QImage image() { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// Whether an exact colour occurs within `radius` pixels of p.
bool colourNear(const QImage& img, QPoint p, QRgb colour, int radius = 1) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            // Masking with 0xFFFFFF drops the alpha byte, and valid() skips neighbours that fall
            // off the image edge.
            if (img.valid(q) && (img.pixel(q) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
        }
    return false;
}

int countColour(const QImage& img, const QRectF& area, QRgb colour) {
    int n = 0;
    // toAlignedRect rounds the float area outward to whole pixels, and intersecting with the image
    // rect keeps the loops inside the image.
    const QRect r = area.toAlignedRect() & img.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

// ----- Mouse ---------------------------------------------------------------------------------

TEST_F(ChartTest, DraggingACursorMovesItOnWholePointsAndReportsEachMove) {
    plot(100);
    show();
    w.setCursorX(0, 20);
    w.setCursorX(1, 70);
    QSignalSpy moved(&w, &ChartWidget::cursorMoved);

    // Grab cursor 2 (not the active one): it becomes the active cursor.
    QTest::mousePress(&w, Qt::LeftButton, {}, pixelOf(70));
    // Cursor indices are zero-based: index 1 is the second cursor, the one placed at 70.
    EXPECT_EQ(w.activeCursor(), 1);
    // Drop it between two points: it snaps to the nearer one.
    const QPoint between((pixelOf(40).x() * 7 + pixelOf(41).x() * 3) / 10, pixelOf(40).y());
    // The stop at 55 adds an intermediate drag step, which is why at least two cursorMoved signals
    // are expected.
    QTest::mouseMove(&w, pixelOf(55));
    QTest::mouseMove(&w, between);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, between);
    EXPECT_EQ(w.cursorX(1), 40.0);
    EXPECT_EQ(w.cursorX(0), 20.0);
    EXPECT_GE(moved.count(), 2);

    // After the release, moving the mouse drags nothing.
    const auto before = moved.count();
    QTest::mouseMove(&w, pixelOf(90));
    EXPECT_EQ(w.cursorX(1), 40.0);
    EXPECT_EQ(moved.count(), before);
}

TEST_F(ChartTest, AClickAwayFromTheCursorsMovesTheActiveOneThere) {
    plot(100);
    show();
    w.setCursorX(0, 20);
    w.setCursorX(1, 70);
    // Before any click or Tab the first cursor is the active one.
    ASSERT_EQ(w.activeCursor(), 0);
    QSignalSpy moved(&w, &ChartWidget::cursorMoved);
    QTest::mouseClick(&w, Qt::LeftButton, {}, pixelOf(33));
    EXPECT_EQ(w.cursorX(0), 33.0);
    EXPECT_EQ(moved.count(), 1);

    // Far left of the plot (on the axis labels) nothing moves.
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(2, pixelOf(0).y()));
    EXPECT_EQ(w.cursorX(0), 33.0);
    EXPECT_EQ(moved.count(), 1);
}

TEST_F(ChartTest, RightClickAsksForTheMenuAtTheMousePosition) {
    plot(10);
    show();
    QSignalSpy right(&w, &ChartWidget::rightClicked);
    QSignalSpy moved(&w, &ChartWidget::cursorMoved);
    const QPoint at = pixelOf(5);
    QTest::mouseClick(&w, Qt::RightButton, {}, at);
    ASSERT_EQ(right.count(), 1);
    // rightClicked carries the global position, so the menu can be opened there directly.
    EXPECT_EQ(right.at(0).at(0).toPoint(), w.mapToGlobal(at));
    EXPECT_EQ(moved.count(), 0);
}

// ----- Keyboard ------------------------------------------------------------------------------

struct KeyCase {
    Qt::Key key;
    double expected; // from point 50 of 100
};

class ChartKeys : public ChartTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ChartKeys, MoveTheActiveCursor) {
    plot(100);
    show();
    w.setCursorX(0, 50);
    w.setCursorX(1, 80);
    QSignalSpy moved(&w, &ChartWidget::cursorMoved);
    QTest::keyClick(&w, GetParam().key);
    EXPECT_EQ(w.cursorX(0), GetParam().expected);
    EXPECT_EQ(w.cursorX(1), 80.0);
    EXPECT_EQ(moved.count(), 1);
}

// Right and Left step one point, PageDown and PageUp ten, and Home and End jump to the first and
// last point (0 and 99 of 100).
INSTANTIATE_TEST_SUITE_P(Keys, ChartKeys,
                         ::testing::Values(KeyCase{Qt::Key_Right, 51}, KeyCase{Qt::Key_Left, 49},
                                           KeyCase{Qt::Key_PageDown, 60},
                                           KeyCase{Qt::Key_PageUp, 40}, KeyCase{Qt::Key_Home, 0},
                                           KeyCase{Qt::Key_End, 99}));

TEST_F(ChartTest, TabSwitchesTheCursorAndTheEndsHoldIt) {
    plot(100);
    show();
    w.setCursorX(0, 0);
    w.setCursorX(1, 99);
    QSignalSpy moved(&w, &ChartWidget::cursorMoved);
    QTest::keyClick(&w, Qt::Key_Left); // already on the first point
    EXPECT_EQ(w.cursorX(0), 0.0);
    QTest::keyClick(&w, Qt::Key_Tab);
    EXPECT_EQ(w.activeCursor(), 1);
    QTest::keyClick(&w, Qt::Key_Right); // already on the last point
    EXPECT_EQ(w.cursorX(1), 99.0);
    // Key presses that leave a cursor at an end emit no cursorMoved, and neither does Tab.
    EXPECT_EQ(moved.count(), 0);
    QTest::keyClick(&w, Qt::Key_Left);
    EXPECT_EQ(w.cursorX(1), 98.0);
    EXPECT_EQ(w.cursorX(0), 0.0);
    EXPECT_EQ(moved.count(), 1);
}

TEST_F(ChartTest, WithoutDataNothingMoves) {
    show();
    QSignalSpy moved(&w, &ChartWidget::cursorMoved);
    // No trace was added, so the cursor keeps whatever position it started with and the End key
    // and click must leave it there.
    const double before = w.cursorX(0);
    QTest::keyClick(&w, Qt::Key_End);
    QTest::mouseClick(&w, Qt::LeftButton, {}, w.rect().center());
    EXPECT_EQ(w.cursorX(0), before);
    EXPECT_EQ(moved.count(), 0);
}

TEST_F(ChartTest, FocusChangesAreReported) {
    show();
    QSignalSpy focus(&w, &ChartWidget::focusChanged);
    // sendEvent delivers each event synchronously, so both focusChanged signals have arrived by
    // the ASSERT, in order: true, then false.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&w, &in);
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(&w, &out);
    ASSERT_EQ(focus.count(), 2);
    EXPECT_TRUE(focus.at(0).at(0).toBool());
    EXPECT_FALSE(focus.at(1).at(0).toBool());
}

// ----- Positions set by the program ----------------------------------------------------------

TEST_F(ChartTest, CursorsSnapToPlottedPoints) {
    plot(100);
    // 12.6 snaps to the nearest whole point, 13.
    w.setCursorX(0, 12.6);
    EXPECT_EQ(w.cursorX(0), 13.0);
    EXPECT_TRUE(w.cursorShown(0));
    // Outside the window a cursor keeps its place (its sample) and is not drawn on the plot.
    w.setCursorX(0, 500.0);
    EXPECT_EQ(w.cursorX(0), 500.0);
    EXPECT_FALSE(w.cursorShown(0));
    w.setCursorX(1, -3.0);
    EXPECT_EQ(w.cursorX(1), -3.0);
    EXPECT_FALSE(w.cursorShown(1));
}

TEST_F(ChartTest, CursorsKeepTheirPlaceWhenAShorterWindowIsDrawn) {
    plot(100);
    w.setCursorX(0, 90);
    w.setCursorX(1, 10);
    show();
    plot(40);
    // The 40-point plot spans points 0 to 39, so cursor 0 at 90 lies beyond the window's end.
    EXPECT_EQ(w.cursorX(0), 90.0) << "not pulled onto the last point";
    EXPECT_EQ(w.cursorX(1), 10.0);
    // Off the chart: not drawn at the last point, and no longer grabbed there.
    const QImage img = image();
    // Radius 0 checks only the exact pixel of point 39, where a cursor clamped to the last point
    // would be drawn.
    EXPECT_FALSE(colourNear(img, pixelOf(39), ChartWidget::cursorColour(0).rgb(), 0));
    // The click hits no cursor, so it moves the active cursor 0 to point 39. Re-plotting 100
    // points brings 39 back inside the window for the check.
    QTest::mouseClick(&w, Qt::LeftButton, {}, pixelOf(39));
    plot(100);
    EXPECT_EQ(w.cursorX(0), 39.0) << "the click moved the active cursor to the point it hit";
}

// ----- Pixels --------------------------------------------------------------------------------

TEST_F(ChartTest, AMissingSampleShowsARedCross) {
    // Point 30 of 60 is flagged missing; every other point sits at 20.
    plot(60, {30});
    show();
    w.setCursorX(0, 5);
    w.setCursorX(1, 55);
    const QImage img = image();
    const QPointF at = w.mapToWidget(Axis::Left, 30, 20.0);
    // The vertical arm of the cross, clear of the horizontal trace line.
    EXPECT_TRUE(colourNear(img, at.toPoint() - QPoint(0, 3), kRed));

    plot(60);
    // With nothing missing, the plot area must hold no pure red pixel at all.
    EXPECT_EQ(countColour(image(), w.plotRect(), kRed), 0);
}

TEST_F(ChartTest, ASingleSpikeSurvivesTheDecimation) {
    // 16000 points on an 800-pixel chart: 20 points a pixel column. Drawing every 20th point
    // would lose the spike.
    values.assign(16000, 0.0);
    // 8011 is not a multiple of 20 (8011 mod 20 = 11), so taking every 20th sample would skip it.
    values[8011] = 100.0;
    w.addTrace("T", Qt::black, Axis::Left, 0.0f, values.data(), nullptr, 16000);
    // Fixing the range at 0 to 100 puts the spike's value 90 well inside the plot, where its
    // rising line must pass.
    w.setLeftAxisRange(0.0, 100.0);
    show();
    w.setCursorX(0, 100);
    w.setCursorX(1, 200);
    const QImage img = image();
    const QPointF top = w.mapToWidget(Axis::Left, 8011, 90.0);
    int dark = 0;
    // Five pixels across the spike's column at height 90 are checked. A grey level below 100
    // counts as ink, which tolerates anti-aliasing.
    for (int dx = -2; dx <= 2; ++dx) dark += qGray(img.pixel(top.toPoint() + QPoint(dx, 0))) < 100;
    EXPECT_GT(dark, 0);
}

// The first paint goes straight to the window and later ones come from the layer kept for
// cursor moves, with the dense traces written into its pixels: both show the same chart.
TEST_F(ChartTest, TheFirstPaintAndTheLaterOnesShowTheSameChart) {
    values.resize(16000);
    missing.assign(16000, 0);
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = 20.0 + 3.0 * std::sin(static_cast<double>(k) / 300.0) +
                    0.8 * std::sin(static_cast<double>(k) * 1.7);
    // One flagged sample, so both paints must also draw the same red cross.
    missing[4321] = 1;
    w.addTrace("Noisy", Qt::black, Axis::Left, 20.0f, values.data(), missing.data(), 16000);
    std::vector<double> smooth(values.size());
    for (std::size_t k = 0; k < smooth.size(); ++k)
        smooth[k] = 50.0 + 20.0 * std::sin(static_cast<double>(k) / 700.0);
    w.addTrace("Smooth", QColor(0x00, 0x00, 0xFF), Axis::Right, 50.0f, smooth.data(), nullptr,
               16000);
    w.setRightAxisVisible(true, "%RH");
    w.setCursorX(0, 3000);
    w.setCursorX(1, 12000);
    // The first grab draws the chart from scratch and the second reuses the kept layer; the
    // existing comment above the test explains the difference.
    const QImage first = image();
    const QImage later = image();
    ASSERT_EQ(first.size(), later.size());
    int inked = 0, differing = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) {
            const QRgb a = first.pixel(x, y), b = later.pixel(x, y);
            // Any pixel with grey below 200 counts as drawn ink; the ASSERT below uses this count
            // to prove the chart is not blank.
            inked += qGray(a) < 200;
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            // A pixel differs when any channel is off by more than 2, a margin for rounding
            // between the two paths.
            differing += d > 2;
        }
    ASSERT_GT(inked, 2000) << "nothing was drawn";
    // At most one differing pixel per thousand inked, e.g. 3 of 3000.
    EXPECT_LE(differing * 1000, inked) << differing << " of " << inked << " pixels differ";
    EXPECT_EQ(countColour(later, w.plotRect(), kRed), countColour(first, w.plotRect(), kRed));
}

// ----- Exports -------------------------------------------------------------------------------

TEST_F(ChartTest, ExportsProduceRealFiles) {
    plot(200, {3, 100});
    // The tab in the title checks that exports accept a control character in text.
    w.setTitle("Chart\twith a tab");
    w.setLeftAxisName("Temperature");
    w.setRightAxisVisible(true, "%Rh");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const QString png = dir.filePath("chart.png");
    // The PNG is rendered at the requested 640 by 320, independent of the widget's 800 by 400
    // size.
    ASSERT_TRUE(w.exportPng(png, QSize(640, 320)));
    const QImage img(png);
    EXPECT_EQ(img.size(), QSize(640, 320));
    // Red pixels come from the crosses for the missing points 3 and 100.
    EXPECT_GT(countColour(img.convertToFormat(QImage::Format_RGB32), img.rect(), kRed), 0);

    const QString svg = dir.filePath("chart.svg");
    ASSERT_TRUE(w.exportSvg(svg));
    QFile svgFile(svg);
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svgFile);
    int elements = 0;
    QString root;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            // The counter is still 0 only at the first start element, so root receives the
            // document element's name.
            if (elements++ == 0) root = xml.name().toString();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(root, "svg");
    EXPECT_GT(elements, 20);

    const QString pdf = dir.filePath("chart.pdf");
    ASSERT_TRUE(w.exportPdf(pdf));
    QFile pdfFile(pdf);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdfFile.readAll();
    // Every PDF file starts with the "%PDF" header; the size floor rules out an empty or
    // header-only file.
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_GT(bytes.size(), 2000);
}

// The exports write through the safe writer: past links planted at the names writers used to
// take for their temporary file, through a link to the file it points to (the link kept), and
// a write cut short (a file-size limit) leaves the earlier file whole with nothing beside it.
TEST_F(ChartTest, ExportsAreWrittenSafely) {
    plot(200, {3, 100});
    // Each entry pairs a file name with a closure that exports the same widget, so all three
    // formats run through identical checks.
    const struct {
        const char* name;
        std::function<bool(const QString&)> write;
    } exports[] = {
        {"chart.png", [this](const QString& path) { return w.exportPng(path, QSize(640, 320)); }},
        {"chart.svg", [this](const QString& path) { return w.exportSvg(path); }},
        {"chart.pdf", [this](const QString& path) { return w.exportPdf(path); }},
    };
    for (const auto& e : exports) {
        SCOPED_TRACE(e.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string folder = dir.path().toStdString() + "/";
        const std::string name = e.name;
        { std::ofstream(folder + "victim") << "must stay"; }
        // Symbolic links named name.tmp and .name.tmp point at the victim file. An export that
        // wrote through either would overwrite "must stay".
        for (const std::string& planted : {name + ".tmp", "." + name + ".tmp"})
            std::filesystem::create_symlink(folder + "victim", folder + planted);
        ASSERT_TRUE(e.write(dir.filePath(e.name)));
        EXPECT_EQ(readAll(folder + "victim"), "must stay");
        const std::string written = readAll(folder + name);
        EXPECT_GT(written.size(), 100u);

        std::filesystem::create_directory(folder + "real");
        // The relative link dangles until the export creates real/<name>; writing through it must
        // create the target, not replace the link.
        std::filesystem::create_symlink("real/" + name, folder + "linked");
        ASSERT_TRUE(e.write(dir.filePath("linked")));
        EXPECT_TRUE(std::filesystem::is_symlink(folder + "linked"));
        EXPECT_GT(readAll(folder + "real/" + name).size(), 100u);

        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        // 64 bytes is below every export's size, since the earlier checks require more than 100,
        // so the write must run into the limit.
        small.rlim_cur = 64;
        // With SIGXFSZ ignored, exceeding the limit makes the write fail with an error instead of
        // terminating the test process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool cut = e.write(dir.filePath(e.name));
        // The limit and handler are restored before the EXPECTs, so later file writes in this loop
        // are not cut short.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(cut);
        // The file from the first export must be byte-for-byte unchanged after the failed write.
        EXPECT_EQ(readAll(folder + name), written);
        // Six entries: the export, the victim, the two planted links, "linked" and "real". A
        // leftover temporary file would make seven.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                std::filesystem::directory_iterator()),
                  6)
            << "the export, the victim, two planted links, the link and its folder: no temporary";
    }
}

TEST_F(ChartTest, ExportToAnUnwritablePlaceFails) {
    plot(10);
    // The parent directory does not exist, so neither export can create its file and both must
    // return false.
    EXPECT_FALSE(w.exportPng("/nonexistent-dir/chart.png"));
    EXPECT_FALSE(w.exportPdf("/nonexistent-dir/chart.pdf"));
}

} // namespace
} // namespace yavlo

int main(int argc, char** argv) {
    // The offscreen platform is set before QApplication starts, so the tests run without a
    // display; a platform already chosen in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application must exist before any fixture constructs its ChartWidget, so it is created
    // before tests are initialised.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
