// The record on screen is a value of its own: what is done to the attached logger afterwards
// (programming it, asking who it is) changes neither the saved file nor the title nor any figure
// derived from the record, and every open window shows the record just opened.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "app/windows/statisticswindow.h"
#include "app/windows/tablemodel.h"
#include "app/windows/tablewindow.h"
#include "appfixture.h"
#include "core/analysis/alarms.h"

using namespace yavlo::app;

namespace yavlo::test {
namespace {

using RecordTest = AppFixture;

// The data table's time in alarm after Process, with every sample above the high limit.
QString timeInAlarm(MainWindow& w) {
    TableWindow& t = *w.tableWindow();
    t.highField()->setValue(-100.0);
    t.lowSwitch()->setChecked(false);
    QTest::mouseClick(t.processButton(), Qt::LeftButton);
    return t.timeInAlarmField()->text();
}

TEST_F(RecordTest, ProgrammingTheLoggerAndGetIdLeaveTheRecordAsDownloaded) {
    settings();
    AppOptions o;
    o.demo = true;
    o.demoModel = "K1010";
    o.tickMs = 50;
    o.simArguments = {"--samples", "30", "--interval", "600", "--pace", "0"};
    start(o);
    ASSERT_TRUE(waitFor([&] { return s().link.statusHandled; }, 10000));
    QTest::mouseClick(win().startButton(), Qt::LeftButton);
    ASSERT_TRUE(
        waitFor([&] { return s().record.sampleCount() == 30 && !s().link.downloading; }, 20000));
    win().statusText(); // brings the status line and the title up to date
    const QString title = win().windowTitle();
    ASSERT_TRUE(title.startsWith("YS000001[*] - ")) << title.toStdString();
    win().showTable();
    const QString alarmTime = timeInAlarm(win());
    EXPECT_EQ(alarmTime, QString::fromStdString(analysis::durationText(30 * 600)));

    // The logger gets a 0:5:0 interval and another identifier, then Get ID asks it again.
    ASSERT_TRUE(waitFor([&] { return win().commandButton(4)->isEnabled(); }, 10000));
    QTest::mouseClick(win().commandButton(4), Qt::LeftButton);
    LoggerSettingsDialog& d = *win().loggerSettingsDialog();
    d.hoursField()->setValue(0);
    d.minutesField()->setValue(5);
    d.secondsField()->setValue(0);
    QTest::mouseClick(d.okButton(), Qt::LeftButton);
    d.identifierField()->setText("NEWID");
    QTest::mouseClick(d.idOkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !d.isVisible() && s().link.requests.empty(); }, 20000))
        << "the logger took the settings";
    ASSERT_TRUE(waitFor([&] { return s().link.outstanding == 0; }, 5000));
    QTest::mouseClick(win().getIdButton(), Qt::LeftButton);
    ASSERT_TRUE(
        waitFor([&] { return s().link.scheduleRead && s().logger.interval == 300; }, 10000));
    EXPECT_EQ(s().logger.id, "NEWID");
    EXPECT_EQ(win().idText(), "ID=NEWID") << "the identifier field shows the logger";

    // The record is as it was downloaded: title, time in alarm, and the file a save writes.
    win().statusText();
    EXPECT_EQ(win().windowTitle(), title);
    EXPECT_EQ(timeInAlarm(win()), alarmTime);
    const QString out = QString::fromStdString(docs.path("kept.txt"));
    dialogs.answers = {out};
    ASSERT_TRUE(win().saveDataFile());
    const std::string saved = docs.read("kept.txt");
    EXPECT_NE(saved.find("ID= YS000001\r\n"), std::string::npos) << saved.substr(0, 120);
    EXPECT_NE(saved.find("Sample_Rate= 00:10:00\r\n"), std::string::npos);
    EXPECT_NE(saved.find("Total_Records= 30\r\n"), std::string::npos);
    EXPECT_NE(saved.find("   30  "), std::string::npos) << "all thirty samples";
    win().statusText();
    EXPECT_TRUE(win().windowTitle().startsWith("kept.txt")) << win().windowTitle().toStdString();
    EXPECT_FALSE(win().isWindowModified());
}

TEST_F(RecordTest, EveryOpenWindowShowsTheRecordJustOpened) {
    settings();
    PtyPair pty;
    startOn(pty, 50);
    const std::string first = docs.path("one-channel.txt");
    const std::string second = docs.path("two-channels.txt");
    docs.write("one-channel.txt", dataFile(1, 'C', ramp(40, 20.0, 0.1), "FIRST"));
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 120; ++i) rows.push_back({-5.0 + 0.5 * (i % 7), 30.0});
    docs.write("two-channels.txt", dataFile(9, 'F', rows, "SECOND"));

    ASSERT_TRUE(win().openDataFile(QString::fromStdString(first)));
    win().showTable();
    win().showStatistics();
    TableWindow& table = *win().tableWindow();
    StatisticsWindow& stats = *win().statisticsWindow();
    const auto cell = [&](int row, int column) {
        return table.model()->data(table.model()->index(row, column)).toString();
    };
    using Block = StatisticsWindow::Block;
    using Figure = StatisticsWindow::Figure;
    EXPECT_EQ(stats.figureText(Block::kRecord, Figure::Count), "40");
    EXPECT_EQ(cell(39, 3), "23.9");
    EXPECT_EQ(table.model()->columnCount(), 4);

    ASSERT_TRUE(win().openDataFile(QString::fromStdString(second)));
    // The table: the second file's samples and its two temperature columns.
    EXPECT_EQ(table.model()->columnCount(), 5);
    EXPECT_EQ(cell(0, 3), "-5.0");
    EXPECT_EQ(cell(1, 3), "-4.5");
    EXPECT_EQ(cell(0, 4), "30.0");
    EXPECT_EQ(cell(119, 0), "120");
    EXPECT_EQ(cell(120, 3), "") << "no value past the record";
    // The statistics: its count and values, titled by its file.
    EXPECT_EQ(stats.figureText(Block::kRecord, Figure::Count), "120");
    EXPECT_EQ(stats.figureText(Block::kRecord, Figure::Maximum), "-2.00");
    EXPECT_EQ(stats.figureText(Block::kRecord, Figure::Minimum), "-5.00");
    EXPECT_EQ(stats.channelList()->count(), 2);
    EXPECT_TRUE(stats.windowTitle().contains("two-channels.txt"))
        << stats.windowTitle().toStdString();
    win().statusText();
    EXPECT_TRUE(win().windowTitle().startsWith("two-channels.txt"));
}

} // namespace
} // namespace yavlo::test

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
