// The data-table window over real records, offscreen: the page following cursor drags and only
// while the window is open, rows past the record, Process colouring and counting, a click on a
// row moving cursor 1, Ctrl+C, and the window's place kept between runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <functional>

#include "app/chart/chartwidget.h"
#include "app/windows/tablemodel.h"
#include "app/windows/tablewindow.h"
#include "appfixture.h"
#include "core/clock.h"

using namespace yavlo::app;

namespace yavlo::test {
namespace {

using Axis = ChartWidget::Axis;
constexpr double E = 10005.0; // a sample carrying logger error code 5

// 2027-01-05 10:00:00.
uint32_t firstSample() {
    uint32_t t = 0;
    rtc2CRtc("2027-01-05", "10:00:00", kYearMonthDay, t);
    return t;
}
const uint32_t kFirstSample = firstSample();

// A data file of n samples a minute apart; row(k) gives the values of sample k.
std::string recordFile(int deviceType, int n, const std::function<std::vector<double>(int)>& row) {
    std::string out = "   #" + std::to_string(deviceType) +
                      "\r\nDate: 2027-01-05\r\nID= TABLE\r\nSample_Rate= 00:01:00\r\n";
    out +=
        "Total_Records= " + std::to_string(n * static_cast<int>(row(0).size())) + "\r\nUnit: C\r\n";
    std::string date, time;
    char line[64];
    for (int k = 0; k < n; ++k) {
        cRtc2Rtc(kFirstSample + 60u * static_cast<uint32_t>(k), kYearMonthDay, date, time);
        std::snprintf(line, sizeof line, "%5d  %s %s ", k + 1, date.c_str(), time.c_str());
        out += line;
        for (double v : row(k)) {
            if (v > 10000.0)
                std::snprintf(line, sizeof line, " E%02d ", static_cast<int>(v - 10000.0));
            else
                std::snprintf(line, sizeof line, " %5.1f ", v);
            out += line;
        }
        out += "\r\n";
    }
    return out;
}

std::string timeOf(int k) {
    std::string date, time;
    cRtc2Rtc(kFirstSample + 60u * static_cast<uint32_t>(k), kYearMonthDay, date, time);
    return date + " " + time;
}

class TableTest : public AppFixture {
protected:
    PtyPair pty;

    void open(const std::string& fileText) {
        settings();
        const std::string file = home.write("rec.txt", fileText);
        startOn(pty);
        ASSERT_TRUE(win().openDataFile(QString::fromStdString(file)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&win()));
    }
    TableWindow& table() {
        if (!win().tableWindow() || !win().tableWindow()->isOpen())
            QTest::mouseClick(win().commandButton(5), Qt::LeftButton);
        return *win().tableWindow();
    }
    QString cell(int row, int column) { return table().model()->cellText(row, column); }
    // Drags cursor 1 of the chart to a point of the chart window.
    void dragCursor1To(int point) {
        ChartWidget* chart = win().chart();
        auto at = [&](double x) {
            return QPointF(chart->mapToWidget(Axis::Left, x, 0.0).x(),
                           chart->plotRect().center().y())
                .toPoint();
        };
        chart->setActiveCursor(0);
        QTest::mousePress(chart, Qt::LeftButton, {}, at(chart->cursorX(0)));
        QTest::mouseMove(chart, at((chart->cursorX(0) + point) / 2));
        QTest::mouseMove(chart, at(point));
        QTest::mouseRelease(chart, Qt::LeftButton, {}, at(point));
        ASSERT_EQ(chart->cursorX(0), point);
    }
};

// Sample k of a one-temperature ramp reads (k % 200) / 10.
std::vector<double> ramp200(int k) {
    return {(k % 200) / 10.0};
}

TEST_F(TableTest, ThePageFollowsCursorOneWhileTheWindowIsOpen) {
    open(recordFile(1, 2500, ramp200));
    // Closed: no table at all.
    dragCursor1To(120);
    EXPECT_EQ(win().tableWindow(), nullptr);

    TableWindow& t = table();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
    EXPECT_EQ(t.windowTitle(), "Data Table");
    const QStringList headings = {"No.", "Date", "Time", "Temp. (°C)"};
    ASSERT_EQ(t.model()->columnCount(), 4);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(t.model()->headerData(c, Qt::Horizontal).toString(), headings[c]);
    EXPECT_EQ(t.model()->pageStart(), 100);
    EXPECT_EQ(cell(0, 0), "101");
    EXPECT_EQ(cell(0, 3), "10.0");
    EXPECT_EQ(cell(19, 3), "11.9");
    EXPECT_EQ(cell(999, 0), "1100");
    EXPECT_EQ((cell(20, 1) + " " + cell(20, 2)).toStdString(), timeOf(120));
    EXPECT_EQ(t.model()->cursorRow(), 20);

    // A drag within the page repaints cursor 1's row mark, nothing else.
    QSignalSpy changes(t.model(), &TableModel::dataChanged);
    dragCursor1To(150);
    ASSERT_GT(changes.count(), 0);
    for (const auto& c : changes) {
        EXPECT_FALSE(c[2].value<QList<int>>().contains(Qt::DisplayRole));
        EXPECT_EQ(c[0].toModelIndex().row(), c[1].toModelIndex().row());
    }
    EXPECT_EQ(t.model()->cursorRow(), 50);

    // Onto the next page, then a window further on: the last rows are past the record.
    dragCursor1To(850);
    EXPECT_EQ(t.model()->pageStart(), 800);
    EXPECT_EQ(cell(0, 0), "801");
    EXPECT_EQ((cell(50, 1) + " " + cell(50, 2)).toStdString(), timeOf(850));
    // The window moves on: cursor 1 stays on its sample, and the page with it.
    win().startField()->setValue(1500);
    EXPECT_EQ(s().view.cursor1X, 850);
    EXPECT_EQ(t.model()->pageStart(), 800);
    EXPECT_FALSE(win().chart()->cursorShown(0));
    EXPECT_EQ(t.pageSpanLabel()->text(), "rows 801\u2013"
                                         "1800 of 2500");
    // The last page: cursor 1 goes to its first sample.
    QTest::mouseClick(t.pageButton(analysis::PageMove::Last), Qt::LeftButton);
    EXPECT_EQ(s().view.cursor1X, 2000);
    EXPECT_EQ(t.model()->pageStart(), 2000);
    EXPECT_EQ(t.pageSpanLabel()->text(), "rows 2001\u2013"
                                         "2500 of 2500");
    EXPECT_EQ(cell(499, 0), "2500");
    EXPECT_EQ(cell(499, 3), "9.9");
    for (int c : {1, 2, 3}) EXPECT_EQ(cell(500, c), "") << c;
    EXPECT_EQ(cell(500, 0), "2501");
    EXPECT_EQ(cell(999, 0), "3000");
    QTest::mouseClick(t.pageButton(analysis::PageMove::Previous), Qt::LeftButton);
    EXPECT_EQ(t.model()->pageStart(), 1000);
    QTest::mouseClick(t.pageButton(analysis::PageMove::First), Qt::LeftButton);
    EXPECT_EQ(t.model()->pageStart(), 0);
    EXPECT_EQ(s().view.cursor1X, 0);
    QTest::mouseClick(t.pageButton(analysis::PageMove::Next), Qt::LeftButton);
    EXPECT_EQ(t.model()->pageStart(), 1000);
    EXPECT_EQ(s().view.cursor1X, 1000);

    // Closed again: cursor moves leave the page alone; opening catches up.
    QTest::mouseClick(t.exitButton(), Qt::LeftButton);
    EXPECT_FALSE(t.isOpen());
    EXPECT_FALSE(t.isVisible());
    dragCursor1To(100);
    EXPECT_EQ(t.model()->pageStart(), 1000);
    win().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win()));
    QTest::keyClick(&win(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(t.isOpen());
    EXPECT_EQ(t.model()->pageStart(), 600); // the chart's window starts at 500 now
}

// What the view paints, cell by cell, follows cursor 1's row and the selection: cells drawn once
// are reused only where they show the same thing.
TEST_F(TableTest, ThePaintedCellsFollowTheCursorRowAndTheSelection) {
    open(recordFile(1, 2500, ramp200));
    dragCursor1To(120);
    TableWindow& t = table();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
    QTableView* view = t.view();
    view->clearSelection();
    view->setCurrentIndex({});
    // The colour inside a cell, clear of its text and rules.
    auto paintedAt = [&](int row, int column) {
        const QImage shot = view->viewport()->grab().toImage();
        const QRect r = view->visualRect(t.model()->index(row, column));
        return QColor(shot.pixel(r.left() + 1, r.top() + 2));
    };
    const QColor base = view->palette().color(QPalette::Base);
    const QColor shade(0xF6, 0xEB, 0xCC);
    struct Case {
        int sample;
        int shadedRow, plainRow;
    };
    for (const Case& c : {Case{120, 20, 21}, Case{121, 21, 20}, Case{120, 20, 21}}) {
        win().moveCursorToSample(0, c.sample);
        ASSERT_EQ(t.model()->cursorRow(), c.shadedRow);
        for (int column : {0, 3}) {
            EXPECT_EQ(paintedAt(c.shadedRow, column), shade) << c.sample << " " << column;
            EXPECT_EQ(paintedAt(c.plainRow, column), base) << c.sample << " " << column;
        }
    }
    // The same texts selected are painted on the selection's colour, and plain again after.
    view->selectionModel()->select(t.model()->index(21, 3), QItemSelectionModel::Select);
    const QPalette::ColorGroup group = t.isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    EXPECT_EQ(paintedAt(21, 3), view->palette().color(group, QPalette::Highlight));
    view->clearSelection();
    EXPECT_EQ(paintedAt(21, 3), base);
}

TEST_F(TableTest, AShortRecordOnThreeChannels) {
    open(recordFile(10, 150, [](int k) {
        return std::vector<double>{k == 7 ? E : 20.0 + k / 10.0, 10000.0, 40.06};
    }));
    TableWindow& t = table();
    ASSERT_EQ(t.model()->columnCount(), 6);
    EXPECT_EQ(t.model()->headerData(4, Qt::Horizontal).toString(), "Temp. 2 (°C)");
    EXPECT_EQ(t.model()->headerData(5, Qt::Horizontal).toString(), "Humidity (%RH)");
    EXPECT_EQ(t.model()->pageStart(), 0);
    const QStringList row7 = {"8", "2027-01-05", "10:07:00", "E05", "10000.0", "40.1"};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(cell(7, c), row7[c]) << c;
    EXPECT_EQ(cell(149, 3), "34.9");
    EXPECT_EQ(cell(150, 0), "151");
    for (int c = 1; c < 6; ++c) EXPECT_EQ(cell(150, c), "") << c;
    EXPECT_EQ(cell(999, 0), "1000");
    // The alarm list offers the record's channels by their names.
    ASSERT_EQ(t.channelList()->count(), 3);
    EXPECT_EQ(t.channelList()->itemText(2), "Humidity");
    EXPECT_EQ(t.channelList()->itemData(2).toInt(), 2);

    // Clearing the data empties the rows of the open table.
    answers = {true};
    win().clearData();
    EXPECT_EQ(cell(7, 3), "");
    EXPECT_EQ(cell(7, 0), "8");
}

TEST_F(TableTest, ProcessColoursTheAlarmCellsOfThePageAndCountsTheRecord) {
    // Humidity above 60 in samples 5..7 and 1003..1004; an error code at 20; 1200 samples.
    open(recordFile(18, 1200, [](int k) {
        const bool high = (k >= 5 && k <= 7) || k == 1003 || k == 1004;
        return std::vector<double>{21.0, k == 20 ? E : high ? 60.1 : 50.0};
    }));
    TableWindow& t = table();
    ASSERT_EQ(t.model()->pageStart(), 300); // cursor 1 starts on sample 334
    win().startField()->setValue(0);
    dragCursor1To(2);
    ASSERT_EQ(t.model()->pageStart(), 0);

    // The window starts with every switch on; Process takes the settings over.
    EXPECT_TRUE(t.highSwitch()->isChecked() && t.lowSwitch()->isChecked() &&
                t.errorSwitch()->isChecked());
    t.channelList()->setCurrentIndex(t.channelList()->findData(2));
    t.conditionSwitch()->setCurrentIndex(1);
    t.highField()->setValue(60.05); // acts as 60.1
    t.lowSwitch()->click();
    EXPECT_FALSE(t.lowField()->isEnabled());
    QTest::mouseClick(t.processButton(), Qt::LeftButton);

    EXPECT_EQ(t.alarmSettings().high, 60.1);
    const int humidity = t.model()->columnOf(2);
    ASSERT_EQ(humidity, 4);
    auto coloured = [&](int row, int column) {
        return t.model()->data(t.model()->index(row, column), Qt::ForegroundRole) ==
               QVariant(QColor(0x99, 0x00, 0x00));
    };
    for (int row = 0; row < 30; ++row) {
        const bool alarm = (row >= 5 && row <= 7) || row == 20;
        EXPECT_EQ(coloured(row, humidity), alarm) << row;
        EXPECT_FALSE(coloured(row, 3)) << row;
    }
    EXPECT_EQ(t.sampleCountField()->text(), "6");
    EXPECT_EQ(t.eventCountField()->text(), "3");
    EXPECT_EQ(t.firstAlarmField()->text(), QString("#6  ") + QString::fromStdString(timeOf(5)));
    EXPECT_EQ(t.longestRunField()->text(), "3");
    EXPECT_EQ(t.timeInAlarmField()->text(), "6m 00s");

    // Alarm cells are shaded too, not only coloured.
    const QVariant shade = t.model()->data(t.model()->index(5, humidity), Qt::BackgroundRole);
    ASSERT_TRUE(shade.isValid());
    EXPECT_NE(shade.value<QColor>(), QColor(Qt::white));
    EXPECT_FALSE(t.model()->data(t.model()->index(4, humidity), Qt::BackgroundRole).isValid());

    // Another page: the alarm cells are those of its samples.
    QTest::mouseClick(t.pageButton(analysis::PageMove::Next), Qt::LeftButton);
    EXPECT_EQ(t.model()->pageStart(), 1000);
    EXPECT_FALSE(coloured(5, humidity));
    EXPECT_TRUE(coloured(3, humidity) && coloured(4, humidity));

    // Alarm rows only: the six alarm samples, numbered as in the record.
    t.alarmRowsSwitch()->setChecked(true);
    EXPECT_EQ(t.pageSpanLabel()->text(), "rows 1\u2013"
                                         "6 of 6");
    const QStringList numbers = {"6", "7", "8", "21", "1004", "1005"};
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(cell(row, 0), numbers[row]) << row;
        EXPECT_TRUE(coloured(row, humidity)) << row;
    }
    EXPECT_EQ(cell(6, 1), "");
    t.alarmRowsSwitch()->setChecked(false);
    EXPECT_EQ(t.model()->pageStart(), 1000);

    t.errorSwitch()->setChecked(false);
    t.setAlarmColour(QColor(0x00, 0x00, 0xFF));
    QTest::mouseClick(t.processButton(), Qt::LeftButton);
    auto blue = [&](int row) {
        return t.model()->data(t.model()->index(row, humidity), Qt::ForegroundRole) ==
               QVariant(QColor(0x00, 0x00, 0xFF));
    };
    EXPECT_TRUE(blue(3) && blue(4));
    EXPECT_FALSE(blue(5));
    // Rows past the record are never coloured.
    for (int row = 200; row < 1000; row += 37) EXPECT_FALSE(blue(row)) << row;
    EXPECT_EQ(t.sampleCountField()->text(), "5");
    EXPECT_EQ(t.eventCountField()->text(), "2");
}

TEST_F(TableTest, AClickOnARowMovesCursorOneAndThePageStays) {
    open(recordFile(1, 1200, ramp200));
    TableWindow& t = table();
    ASSERT_EQ(t.model()->pageStart(), 300);
    QTableView* view = t.view();
    auto click = [&](int row) {
        const QModelIndex i = t.model()->index(row, 1);
        view->scrollTo(i);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(i).center());
    };
    // Within the chart's window.
    click(40);
    EXPECT_EQ(s().view.cursor1X, 340);
    EXPECT_TRUE(win().cursorText(0).startsWith("#  341 T=")) << win().cursorText(0).toStdString();
    EXPECT_EQ(t.model()->pageStart(), 300);
    EXPECT_EQ(t.model()->cursorRow(), 40);
    // Past the chart's window: the chart moves to it, the page does not.
    click(850);
    EXPECT_EQ(s().view.cursor1X, 1150);
    EXPECT_EQ(s().view.chartOffset, 650);
    EXPECT_TRUE(win().cursorText(0).startsWith("# 1151 T=")) << win().cursorText(0).toStdString();
    EXPECT_EQ(t.model()->pageStart(), 300);
    EXPECT_EQ(t.model()->cursorRow(), 850);
    // Past the record: nothing.
    click(950);
    EXPECT_EQ(s().view.cursor1X, 1150);
    // The next chart move makes the page follow again.
    dragCursor1To(100);
    EXPECT_EQ(t.model()->pageStart(), 700);
}

TEST_F(TableTest, CtrlCCopiesTheSelectedRowsWithTheirHeadings) {
    open(recordFile(2, 50, [](int k) { return std::vector<double>{k == 3 ? E : k / 2.0, 45.0}; }));
    TableWindow& t = table();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
    QTableView* view = t.view();
    view->selectionModel()->clearSelection();
    for (int row : {4, 2, 3})
        view->selectionModel()->select(t.model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    t.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t));
    view->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "No.\tDate\tTime\tTemp. (°C)\tHumidity (%RH)\n"
                                                 "3\t2027-01-05\t10:02:00\t1.0\t45.0\n"
                                                 "4\t2027-01-05\t10:03:00\tE05\t45.0\n"
                                                 "5\t2027-01-05\t10:04:00\t2.0\t45.0\n");
}

TEST_F(TableTest, TheWindowKeepsItsPlaceBetweenRunsAndStaysOnTheScreen) {
    open(recordFile(1, 20, ramp200));
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(room.contains(table().frameGeometry())) << "opened past the screen's edge";
    table().setGeometry(60, 70, 720, 480);
    // Opened and closed again and again, it stays where it was: no creeping.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(table().exitButton(), Qt::LeftButton);
        win().exitProgram();
        app.reset();
        startOn(pty);
        EXPECT_EQ(table().geometry(), QRect(60, 70, 720, 480)) << "run " << i;
    }
    // A place saved on a larger screen is brought back onto this one.
    table().setGeometry(room.right() - 100, room.bottom() - 50, 720, room.height() + 300);
    QTest::mouseClick(table().exitButton(), Qt::LeftButton);
    win().exitProgram();
    app.reset();
    startOn(pty);
    EXPECT_TRUE(room.contains(table().frameGeometry()))
        << table().frameGeometry().x() << "," << table().frameGeometry().y() << " "
        << table().frameGeometry().width() << "x" << table().frameGeometry().height();
}

} // namespace
} // namespace yavlo::test

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
