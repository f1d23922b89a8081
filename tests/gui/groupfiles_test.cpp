// The group-files window, offscreen but real: files loaded through its buttons, the comparison
// chart's traces and axes, the window of sample numbers, the cursor readouts, colours, a file
// that cannot be opened, and the main window's record left alone.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "app/chart/chartwidget.h"
#include "app/chart/comparisonchart.h"
#include "app/windows/groupfileswindow.h"
#include "appfixture.h"
#include "core/analysis/groupfiles.h"

using namespace yavlo::app;

namespace yavlo::test {
namespace {

class GroupFilesTest : public AppFixture {
protected:
    PtyPair pty;
    GroupFilesWindow* gw = nullptr;
    std::string fileA, fileB;

    void SetUp() override {
        AppFixture::SetUp();
        settings();
        ASSERT_TRUE(pty.ok());
        startOn(pty);
        // 500 samples of one temperature, 2000 of temperature and humidity (Fahrenheit).
        fileA = docs.write("a500.txt", dataFile(1, 'C', ramp(500, 20.0, 0.01)));
        fileB = docs.write("b2000.txt", dataFile(4, 'F', ramp(2000, 60.0, 0.01, 2)));
        win().showGroupFiles();
        gw = win().groupFilesWindow();
        ASSERT_NE(gw, nullptr);
    }

    void load(int slot, const std::string& path) {
        dialogs.answers = {QString::fromStdString(path)};
        gw->fileButton(slot)->click();
    }
    // The chart's traces as "name:points", in drawing order.
    std::vector<std::string> traces() const {
        std::vector<std::string> out;
        for (int i = 0; i < gw->chart()->traceCount(); ++i) {
            const auto& t = gw->chart()->trace(i);
            out.push_back(t.name.toStdString() + ":" + std::to_string(t.values.size()));
        }
        return out;
    }
    const ChartRenderer::Trace* traceNamed(const QString& name) const {
        for (int i = 0; i < gw->chart()->traceCount(); ++i)
            if (gw->chart()->trace(i).name == name) return &gw->chart()->trace(i);
        return nullptr;
    }
};

TEST_F(GroupFilesTest, OpensCaptionedFromTheLanguageFile) {
    EXPECT_TRUE(gw->isVisible());
    EXPECT_EQ(gw->windowTitle(), "Group Files");
    EXPECT_EQ(gw->statusText(), text(s().texts.wNotes));
    EXPECT_EQ(gw->fileButton(0)->text(), "&A File");
    EXPECT_EQ(gw->fileButton(7)->text(), "&H File");
    EXPECT_EQ(gw->colourButton(2)->accessibleName(), "Colour C");
    EXPECT_FALSE(gw->chart()->rightAxisVisible());
    // Closing only hides it; opening again shows the same window.
    gw->close();
    EXPECT_FALSE(gw->isVisible());
    win().showGroupFiles();
    EXPECT_EQ(win().groupFilesWindow(), gw);
    EXPECT_TRUE(gw->isVisible());
}

TEST_F(GroupFilesTest, TwoFilesAlignedBySampleNumberWithReadoutsAtTheCursor) {
    load(0, fileA);
    load(1, fileB);
    EXPECT_EQ(dialogs.calls.back().title, text(s().texts.wRetrieveFile));
    EXPECT_TRUE(gw->fileButton(0)->text().startsWith("&A  "))
        << gw->fileButton(0)->text().toStdString();
    EXPECT_TRUE(gw->fileButton(1)->text().endsWith("b2000.txt"));
    EXPECT_EQ(gw->statusText(), msg(Msg::FileOpened) + " B ");

    gw->spanField()->setValue(1000); // a commit: every slot drawn anew
    EXPECT_EQ(traces(), (std::vector<std::string>{"A:Temperature:500", "B:Temperature:1000",
                                                  "B:Humidity:1000"}));
    EXPECT_TRUE(gw->chart()->rightAxisVisible());
    EXPECT_EQ(gw->chart()->rightAxisName(), "%RH");
    EXPECT_EQ(traceNamed("A:Temperature")->colour, QColor(0x00, 0x00, 0x00));
    EXPECT_EQ(traceNamed("B:Humidity")->colour, QColor(0xE6, 0x9F, 0x00));
    // One colour per file; its channels told apart by the line.
    EXPECT_EQ(traceNamed("B:Temperature")->colour, traceNamed("B:Humidity")->colour);
    EXPECT_EQ(traceNamed("B:Temperature")->line, Qt::SolidLine);
    EXPECT_EQ(traceNamed("B:Humidity")->line, Qt::DashDotLine);

    gw->moveCursorTo(699); // sample number 700
    EXPECT_EQ(gw->readoutText(0), "- - - - - - - - - - - - - - - -");
    // Sample 700 of B: one minute per sample from 10:00, 60.0 + 6.99 and 70.0 + 6.99.
    EXPECT_EQ(gw->readoutText(1), "B:2026-12-14 21:39:00 67.0°F  77.0%RH ");
    EXPECT_EQ(gw->readoutText(2), "");

    // The keys move the cursor like the main chart's.
    gw->chart()->setFocus();
    QTest::keyClick(gw->chart(), Qt::Key_Right);
    EXPECT_EQ(gw->comparison().cursorSample(), 700);
    EXPECT_TRUE(gw->readoutText(1).startsWith("B:2026-12-14 21:40:00"));

    // Nothing of the main window's record was touched.
    EXPECT_EQ(s().record.samples.loggedLength, 0);
    EXPECT_EQ(win().chart()->traceCount(), 0);
    EXPECT_EQ(s().record.file, "");
}

TEST_F(GroupFilesTest, StartAndSpanChooseTheSamplesDrawn) {
    load(0, fileA);
    load(1, fileB);
    gw->spanField()->setValue(1000);
    gw->startField()->setValue(1500);
    // A ends before sample 1501: nothing drawn; B draws its samples 1501..2000.
    EXPECT_EQ(traces(), (std::vector<std::string>{"B:Temperature:500", "B:Humidity:500"}));
    gw->moveCursorTo(0);
    // The test file runs past 23:59 into hours that do not exist: those samples are placed one
    // minute after another from the last readable one.
    EXPECT_TRUE(gw->readoutText(1).startsWith("B:2026-12-15 11:00:00"))
        << gw->readoutText(1).toStdString();
    EXPECT_EQ(gw->readoutText(0), "- - - - - - - - - - - - - - - -");
    // Start 15500 with span 1000: the span ends at sample 16000.
    gw->startField()->setValue(15500);
    EXPECT_EQ(gw->comparison().windowSpan(), 500);
    EXPECT_EQ(gw->chart()->traceCount(), 0);
}

TEST_F(GroupFilesTest, LoadingASlotRedrawsThatSlotOnly) {
    load(0, fileA);
    // The start changes without a commit; the next load draws only its own slot from there.
    {
        const QSignalBlocker quiet(gw->startField());
        gw->startField()->setValue(100);
    }
    load(2, fileB);
    EXPECT_EQ(traces(), (std::vector<std::string>{"A:Temperature:500", "C:Temperature:1900",
                                                  "C:Humidity:1900"}));
}

TEST_F(GroupFilesTest, AColourChangeRepaintsTheRecolouredSlotOrElseTheCurrentOne) {
    load(0, fileA);
    load(1, fileA);
    gw->setSlotColour(0, QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(traceNamed("A:Temperature")->colour, QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(gw->comparison().currentSlot(), 'A');
    // An empty slot's colour is kept for its file; the current slot is repainted as it was.
    gw->setSlotColour(5, QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(gw->comparison().slot(5).colour, 0x008000u);
    EXPECT_EQ(traceNamed("A:Temperature")->colour, QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(traceNamed("B:Temperature")->colour, QColor(0xE6, 0x9F, 0x00));
    load(5, fileA);
    EXPECT_EQ(traceNamed("F:Temperature")->colour, QColor(0x00, 0x80, 0x00));
}

TEST_F(GroupFilesTest, AFileThatCannotBeOpenedIsReportedAndTheSlotKeepsItsFile) {
    load(0, fileA);
    const QString caption = gw->fileButton(0)->text();
    const std::string missing = docs.path("gone.txt");
    load(0, missing);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, warn(Warn::CannotOpenFile));
    EXPECT_EQ(popups[0].text, QString::fromStdString(missing));
    EXPECT_EQ(gw->fileButton(0)->text(), caption);
    EXPECT_EQ(traces(), (std::vector<std::string>{"A:Temperature:500"}));
    // A cancelled dialog changes nothing either.
    dialogs.answers.clear();
    gw->fileButton(0)->click();
    EXPECT_EQ(traces(), (std::vector<std::string>{"A:Temperature:500"}));
}

TEST_F(GroupFilesTest, AHumidityFileKeepsTheRightAxisNamed) {
    load(0, fileB);
    load(0, fileA); // only one-temperature files on the chart now
    EXPECT_TRUE(gw->chart()->rightAxisVisible());
    EXPECT_EQ(gw->chart()->rightAxisName(), "%RH");
}

TEST_F(GroupFilesTest, TheContextMenuEmptiesASlot) {
    load(0, fileA);
    load(1, fileB);
    gw->show();
    // Choose the menu's only entry as soon as it shows.
    QTimer::singleShot(0, [] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menu->setActiveAction(menu->actions().front());
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            gw->fileButton(1)->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(gw->fileButton(1), &event);
    EXPECT_EQ(traces(), (std::vector<std::string>{"A:Temperature:500"}));
    EXPECT_EQ(gw->fileButton(1)->text(), "&B File");
    EXPECT_EQ(gw->readoutText(1), "");
    EXPECT_FALSE(gw->comparison().slot(1).hasData);
}

// Two loggers on one UTC axis: A in Berlin (+01:00) and B on UTC, both started at 10:00 on their
// clocks, so B's first sample lands an hour after A's.
TEST_F(GroupFilesTest, ByTimeAFileStartsPartWayAlongAUtcAxis) {
    auto withZone = [](std::string file, const std::string& tokens) {
        const std::string date = "Date: 2026-12-14";
        file.insert(file.find(date) + date.size(), " order=Y-M-D " + tokens);
        return file;
    };
    load(0, docs.write("berlin.txt", withZone(dataFile(1, 'C', ramp(500, 20.0, 0.01)),
                                              "zone=Europe/Berlin offset=+01:00")));
    load(1, docs.write("utc.txt", withZone(dataFile(4, 'F', ramp(2000, 60.0, 0.01, 2)),
                                           "zone=UTC offset=+00:00")));
    gw->resize(1040, 720);
    gw->show();
    QApplication::processEvents();

    // The user picks the alignment with the keys.
    QComboBox* box = gw->alignmentBox();
    EXPECT_EQ(box->accessibleName(), "Align Files");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(gw->comparison().alignment(), analysis::GroupAlignment::ByTime);
    EXPECT_EQ(box->currentText(), "By Time (UTC)");
    EXPECT_FALSE(gw->startField()->isEnabled()); // the whole axis is shown
    EXPECT_TRUE(gw->chart()->showsTimeLabels());
    // One point a minute from 09:00 UTC: B starts at point 60 and runs to its 2000th sample.
    EXPECT_DOUBLE_EQ(traceNamed("A:Temperature")->firstX, 0.0);
    EXPECT_DOUBLE_EQ(traceNamed("B:Temperature")->firstX, 60.0);
    EXPECT_EQ(gw->chart()->pointCount(), 2060);

    // In the picture: no pixel of B's colour left of where its first sample lands, B's trace
    // right of it.
    QApplication::processEvents();
    const QImage picture = gw->chart()->grab().toImage();
    const QRectF plot = gw->chart()->plotRect();
    const int startColumn = static_cast<int>(
        std::lround(gw->chart()->mapToWidget(ComparisonChart::Axis::Left, 60.0, 0.0).x()));
    const QRgb orange = qRgb(0xE6, 0x9F, 0x00);
    auto orangeIn = [&](int from, int to) {
        int n = 0;
        for (int x = from; x <= to; ++x)
            for (int y = static_cast<int>(plot.top()) + 1; y < static_cast<int>(plot.bottom()); ++y)
                n += (picture.pixel(x, y) & 0xFFFFFF) == (orange & 0xFFFFFF);
        return n;
    };
    EXPECT_GT(startColumn, static_cast<int>(plot.left()) + 10);
    EXPECT_EQ(orangeIn(static_cast<int>(plot.left()) + 2, startColumn - 2), 0);
    EXPECT_GT(orangeIn(startColumn, startColumn + 4), 0);

    // The cursor names each file's sample nearest to its time, in UTC.
    gw->moveCursorTo(30);
    EXPECT_TRUE(gw->readoutText(0).startsWith("A:2026-12-14 09:30:00Z #31 "))
        << gw->readoutText(0).toStdString();
    EXPECT_EQ(gw->readoutText(1), "- - - - - - - - - - - - - - - -");
    gw->moveCursorTo(60);
    EXPECT_TRUE(gw->readoutText(0).startsWith("A:2026-12-14 10:00:00Z #61 "));
    EXPECT_TRUE(gw->readoutText(1).startsWith("B:2026-12-14 10:00:00Z #1 "))
        << gw->readoutText(1).toStdString();

    // Back by sample number: both from the window's start again, the window's fields in use.
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(gw->comparison().alignment(), analysis::GroupAlignment::BySampleNumber);
    EXPECT_TRUE(gw->startField()->isEnabled());
    EXPECT_FALSE(gw->chart()->showsTimeLabels());
    EXPECT_DOUBLE_EQ(traceNamed("B:Temperature")->firstX, 0.0);
    EXPECT_EQ(gw->chart()->pointCount(), 2000);
}

TEST_F(GroupFilesTest, TheChartExportsAsPngSvgAndPdf) {
    load(0, fileB);
    for (const char* name : {"group.png", "group.svg", "group.pdf"}) {
        const std::string path = docs.path(name);
        dialogs.answers = {QString::fromStdString(path)};
        gw->exportChart();
        EXPECT_GT(std::filesystem::file_size(path), 1000u) << name;
    }
    EXPECT_TRUE(popups.empty());
}

} // namespace
} // namespace yavlo::test

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
