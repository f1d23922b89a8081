// The statistics window, offscreen: the figures after a download from the simulated logger, a
// channel change and an interval change, the histogram cursor and export, and both analysis
// windows captioned from the language file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cmath>
#include <numeric>

#include "app/chart/chartwidget.h"
#include "app/chart/histogramwidget.h"
#include "app/windows/statisticswindow.h"
#include "app/windows/tablemodel.h"
#include "app/windows/tablewindow.h"
#include "appfixture.h"

using namespace yavlo::app;

namespace yavlo::test {
namespace {

using Block = StatisticsWindow::Block;
using Figure = StatisticsWindow::Figure;

// The figures of values[lo .. hi-1] below 10000, worked out plainly.
struct Plain {
    int n = 0;
    double max = 0, min = 0, mean = 0, sd = 0;
};
// Keeps only the values below 10000, so the simulator's error codes drop out, and returns all-zero
// figures when fewer than ten remain; the window is expected to clear a block the same way. For
// the rows 20 to 29 this gives n 10, minimum 20, maximum 29 and mean 24.5.
Plain plain(const double* values, int lo, int hi) {
    Plain p;
    double sum = 0;
    std::vector<double> v;
    for (int k = lo; k < hi; ++k)
        if (values[k] < 10000.0) v.push_back(values[k]);
    if (v.size() < 10) return p;
    p.n = static_cast<int>(v.size());
    p.max = *std::max_element(v.begin(), v.end());
    p.min = *std::min_element(v.begin(), v.end());
    for (double x : v) sum += x;
    p.mean = sum / p.n;
    double sq = 0;
    for (double x : v) sq += (x - p.mean) * (x - p.mean);
    // The deviation divides by n, not n - 1: it is the population figure, and the window's text
    // must match it to two decimals.
    p.sd = std::sqrt(sq / p.n);
    return p;
}

// Every figure except the count is compared as two-decimal text, so 24.5 must appear as "24.50".
QString fixed2(double v) {
    return QString::number(v, 'f', 2);
}

// Adds only the first intervals entries of counts, since the array may be longer than the bars in
// use; the sum must equal the block's sample count.
int barTotal(const HistogramWidget& h) {
    const analysis::Histogram& hist = h.histogram();
    return std::accumulate(hist.counts.begin(), hist.counts.begin() + hist.intervals, 0);
}

// The text of the label that names a field.
QString captionOf(const QWidget& window, const QWidget* field) {
    // The first label whose buddy is the field gives the caption; a null field or a field with no
    // buddy label gives an empty string.
    for (const QLabel* l : window.findChildren<QLabel*>())
        if (field && l->buddy() == field) return l->text();
    return {};
}

class StatisticsTest : public AppFixture {
protected:
    // Command button 6 opens the window, or brings it back if it is already open; a later call
    // also resets the channel to the first one, as the end of the first test checks.
    StatisticsWindow& stats() {
        QTest::mouseClick(win().commandButton(6), Qt::LeftButton);
        return *win().statisticsWindow();
    }
    // Checks all five figures and the bar total against plain, so a block that leaves out error
    // codes differently fails on its count first.
    void expectFigures(StatisticsWindow& w, Block b, const Plain& p) {
        EXPECT_EQ(w.figureText(b, Figure::Count), QString::number(p.n));
        EXPECT_EQ(w.figureText(b, Figure::Maximum), fixed2(p.max));
        EXPECT_EQ(w.figureText(b, Figure::Minimum), fixed2(p.min));
        EXPECT_EQ(w.figureText(b, Figure::Mean), fixed2(p.mean));
        EXPECT_EQ(w.figureText(b, Figure::Deviation), fixed2(p.sd));
        EXPECT_EQ(barTotal(*w.histogram(b)), p.n);
    }
};

TEST_F(StatisticsTest, FiguresOfADownloadForEachChannelAndIntervalCount) {
    settings();
    AppOptions o;
    o.demo = true;
    o.demoModel = "K113";
    o.tickMs = 50;
    // Seven error codes in the download make the record count fall below 600, and the walk wave
    // gives the samples different values.
    o.simArguments = {"--samples", "600", "--pace", "0", "--errors", "7", "--wave", "walk"};
    start(o);
    ASSERT_TRUE(waitFor([&] { return s().link.statusHandled; }, 10000));
    QTest::mouseClick(win().startButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor(
        [&] { return s().record.samples.loggedLength == 600 && !s().link.downloading; }, 20000));

    StatisticsWindow& w = stats();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.windowTitle().startsWith("Statistics: ID= YS")) << w.windowTitle().toStdString();
    // The K113 logger has three channels: two temperatures and humidity, at indexes 0, 1 and 2.
    ASSERT_EQ(w.channelList()->count(), 3);
    EXPECT_EQ(w.channel(), 0);
    const record::SampleStore& st = s().record.samples;
    // The cursors can lie in either order, so the between-cursors range is sorted into the
    // half-open range lo to hi - 1, as plain reads it.
    const int lo = std::min(s().view.cursor1X, s().view.cursor2X);
    const int hi = std::max(s().view.cursor1X, s().view.cursor2X);
    ASSERT_LT(lo, hi);
    {
        SCOPED_TRACE("first temperature");
        const Plain record = plain(st.temperature, 0, 600);
        ASSERT_LT(record.n, 600) << "the simulator's error codes are left out";
        expectFigures(w, Block::kRecord, record);
        expectFigures(w, Block::kBetweenCursors, plain(st.temperature, lo, hi));
        EXPECT_FALSE(w.figureText(Block::kRecord, Figure::MeanKinetic).isEmpty());
        EXPECT_EQ(w.positionUnit(Block::kRecord)->text(), "°C");
        EXPECT_EQ(w.histogram(Block::kRecord)->title(), "Temperature Histogram");
    }

    // The humidity channel: its own figures, "%" positions, no mean kinetic temperature.
    w.channelList()->setCurrentIndex(2);
    {
        SCOPED_TRACE("humidity");
        expectFigures(w, Block::kRecord, plain(st.humidity, 0, 600));
        expectFigures(w, Block::kBetweenCursors, plain(st.humidity, lo, hi));
        EXPECT_EQ(w.figureText(Block::kRecord, Figure::MeanKinetic), "");
        EXPECT_EQ(w.positionUnit(Block::kRecord)->text(), "%");
        EXPECT_EQ(w.positionUnit(Block::kBetweenCursors)->text(), "%");
        EXPECT_EQ(w.histogram(Block::kBetweenCursors)->title(), "Humidity Histogram");
    }

    // Another interval count recomputes that block only.
    const analysis::BlockStatistics cursorBefore = w.statistics(Block::kBetweenCursors);
    // The record block's interval count goes to 25; the between-cursors block must keep its 10
    // bars and its figures.
    w.intervalField(Block::kRecord)->setValue(25);
    EXPECT_EQ(w.histogram(Block::kRecord)->histogram().intervals, 25);
    EXPECT_EQ(barTotal(*w.histogram(Block::kRecord)), plain(st.humidity, 0, 600).n);
    EXPECT_EQ(w.histogram(Block::kBetweenCursors)->histogram().intervals, 10);

    // The figures do not follow the cursors by themselves; a channel change takes them up.
    win().moveCursorToSample(1, 590);
    EXPECT_EQ(w.statistics(Block::kBetweenCursors).count, cursorBefore.count);
    w.channelList()->setCurrentIndex(1);
    // The range now runs between cursor1X and sample 590 over the second temperature, the channel
    // at index 1.
    const Plain moved =
        plain(st.temperature2, std::min(s().view.cursor1X, 590), std::max(s().view.cursor1X, 590));
    expectFigures(w, Block::kBetweenCursors, moved);
    EXPECT_EQ(w.histogram(Block::kRecord)->title(), "Temperature 2 Histogram");

    // Opening again starts with the first temperature.
    stats();
    EXPECT_EQ(w.channel(), 0);
}

TEST_F(StatisticsTest, TheHistogramCursorReadsIntervalsAndTheHistogramExports) {
    settings();
    std::vector<std::vector<double>> rows;
    // Ten rows at 20, 21 and so on up to 29 give a mean of 24.50, which is just enough samples for
    // plain to give full figures.
    for (int i = 0; i < 10; ++i) rows.push_back({20.0 + i});
    const std::string file = home.write("ten.txt", dataFile(1, 'C', rows));
    PtyPair pty;
    startOn(pty);
    ASSERT_TRUE(win().openDataFile(QString::fromStdString(file)));
    StatisticsWindow& w = stats();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.intervalField(Block::kRecord)->setValue(5);
    HistogramWidget* h = w.histogram(Block::kRecord);
    EXPECT_EQ(w.figureText(Block::kRecord, Figure::Mean), "24.50");
    ASSERT_EQ(h->histogram().intervals, 5);

    // A click on the fourth bar, then a step to the right.
    const QPoint bar = h->mapToWidget(26.7, 1.0).toPoint();
    QTest::mouseClick(h, Qt::LeftButton, {}, bar);
    EXPECT_EQ(w.positionField(Block::kRecord)->text(), "26.70");
    EXPECT_EQ(w.countField(Block::kRecord)->text(), "2");
    // The right arrow moves the histogram cursor one interval, so the position field reads 28.90.
    QTest::keyClick(h, Qt::Key_Right);
    EXPECT_EQ(w.positionField(Block::kRecord)->text(), "28.90");
    // The bars are red where they stand, and nothing is drawn above them.
    const QImage image = h->grab().toImage();
    const auto red = [&](QPointF p) { return image.pixel(p.toPoint()) == qRgb(0xFF, 0, 0); };
    EXPECT_TRUE(red(h->mapToWidget(22.3, 1.0)));
    // The point at height 2.6 lies above the bar under 22.3, so it must not be red.
    EXPECT_FALSE(red(h->mapToWidget(22.3, 2.6)));

    // Three samples between the cursors: a cleared block.
    EXPECT_EQ(w.figureText(Block::kBetweenCursors, Figure::Count), "0");
    EXPECT_EQ(w.figureText(Block::kBetweenCursors, Figure::Maximum), "0.00");
    EXPECT_EQ(w.histogram(Block::kBetweenCursors)->histogram().intervals, 0);

    const QString png = QString::fromStdString(docs.path("histogram.png"));
    // The stubbed file dialog returns this path, and the file ending decides the format.
    dialogs.answers = {png};
    w.exportHistogram(Block::kRecord);
    QImage exported(png);
    ASSERT_FALSE(exported.isNull());
    // The PNG keeps the widget's pixel layout, so the same mapped point is red in the exported
    // image too.
    EXPECT_TRUE(exported.pixelColor(h->mapToWidget(22.3, 1.0).toPoint()) == QColor(0xFF, 0, 0));
    const QString svg = QString::fromStdString(docs.path("histogram.svg"));
    dialogs.answers = {svg};
    w.exportHistogram(Block::kRecord);
    // For the SVG only a non-empty file is checked.
    EXPECT_TRUE(QFile(svg).size() > 0);
}

TEST_F(StatisticsTest, BothWindowsFollowTheLanguageFile) {
    // local.ini selects the German language file and sets the table's high and low defaults, which
    // the fields must show as 25.5 and -3.0.
    home.write("local.ini", "[General]\r\nDate Format = Y-M-D\r\nLanguage File = Deutsch.lng\r\n"
                            "[TableProcess]\r\ndefaultHigh = 25.5\r\ndefaultLow = -3.0\r\n");
    home.write("Deutsch.lng", readSourceFile("lang/Deutsch.lng"));
    PtyPair pty;
    startOn(pty);
    QTest::mouseClick(win().commandButton(5), Qt::LeftButton);
    TableWindow& t = *win().tableWindow();
    EXPECT_EQ(t.windowTitle(), "Datentabelle");
    EXPECT_EQ(t.model()->headerData(0, Qt::Horizontal).toString(), "Nr.");
    EXPECT_EQ(t.model()->headerData(3, Qt::Horizontal).toString(), "Temp. (°C)");
    EXPECT_EQ(t.highSwitch()->text(), "Oben");
    EXPECT_EQ(t.highField()->accessibleName(), "Oben");
    EXPECT_EQ(t.highField()->value(), 25.5);
    EXPECT_EQ(t.lowField()->value(), -3.0);
    EXPECT_EQ(t.processButton()->text(), "Anwenden");
    EXPECT_EQ(t.printButton()->text(), "Drucken");
    EXPECT_TRUE(t.printButton()->isEnabled());
    EXPECT_EQ(captionOf(t, t.firstAlarmField()), "Erster Alarm");

    StatisticsWindow& w = stats();
    // No record is open, so the title ends after "FILE= ".
    EXPECT_EQ(w.windowTitle(), "Statistik: FILE= ");
    EXPECT_EQ(w.findChild<QGroupBox*>("recordBlock")->title(), "Gesamte Aufzeichnung");
    EXPECT_EQ(captionOf(w, w.findChild<QLineEdit*>("recordMKT")), "Mittl. kinet. Temp.");
    EXPECT_EQ(w.printButton()->text(), "Drucken");
    EXPECT_TRUE(w.printButton()->isEnabled());
}

} // namespace
} // namespace yavlo::test

int main(int argc, char** argv) {
    // Uses the offscreen platform unless the environment names another, so the tests run with no
    // display; QApplication must exist before any widget is made.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
