// The record's views as a user under a decimal-comma locale sees them (this program runs with
// LC_ALL=de_DE.UTF-8): numbers with a dot in the table, its copies and the readouts; the time
// shown chosen in the View menu and named by the chart and the table; cursors that keep their
// samples when the window zooms or pans, and readouts filled after a new record.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <clocale>
#include <cstdio>

#include "app/chart/chartwidget.h"
#include "app/windows/tablemodel.h"
#include "app/windows/tablewindow.h"
#include "appfixture.h"
#include "core/clock.h"
#include "core/record/numbertext.h"

using namespace yavlo::app;

namespace yavlo::test {
namespace {

// A one-temperature data file of `values`, one sample every `interval` seconds from
// 2027-01-05 10:00:00, written without the C library's locale-dependent formatting.
std::string recordFile(const std::vector<double>& values, uint32_t interval = 60) {
    uint32_t first = 0;
    rtc2CRtc("2027-01-05", "10:00:00", kYearMonthDay, first);
    std::string out = "   #1\r\nDate: 2027-01-05\r\nID= VIEWS\r\nSample_Rate= 00:01:00\r\n";
    out += "Total_Records= " + std::to_string(values.size()) + "\r\nUnit: C\r\n";
    std::string date, time;
    for (std::size_t k = 0; k < values.size(); ++k) {
        cRtc2Rtc(first + interval * static_cast<uint32_t>(k), kYearMonthDay, date, time);
        record::appendInt(out, static_cast<long long>(k + 1), 5);
        out += "  " + date + " " + time + "  ";
        record::appendFixed1(out, values[k], 5);
        out += " \r\n";
    }
    return out;
}

class ViewsTest : public AppFixture {
protected:
    PtyPair pty;

    void open(const std::string& fileText, const char* name = "rec.txt") {
        if (!app) {
            settings();
            startOn(pty);
        }
        const std::string file = home.write(name, fileText);
        ASSERT_TRUE(win().openDataFile(QString::fromStdString(file)));
    }
    TableWindow& table() {
        if (!win().tableWindow() || !win().tableWindow()->isOpen())
            QTest::mouseClick(win().commandButton(5), Qt::LeftButton);
        return *win().tableWindow();
    }
    QAction* timeViewEntry(int i) { return win().timeViewMenu()->actions().at(i); }
};

TEST_F(ViewsTest, NumbersHaveADotUnderADecimalCommaLocale) {
    // The locale is really in force: the C library writes a comma.
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 23.5);
    ASSERT_STREQ(text, "23,5") << "the program must run under de_DE.UTF-8";

    open(recordFile({21.0, 23.46, -5.0}));
    win().moveCursorToSample(0, 1);
    EXPECT_TRUE(win().cursorText(0).startsWith("#    2 T= 23.5"))
        << win().cursorText(0).toStdString();
    TableWindow& t = table();
    EXPECT_EQ(t.model()->cellText(1, 3), "23.5");
    EXPECT_EQ(t.model()->cellText(2, 3), "-5.0");
    const QString copied = t.model()->rowsAsText({1, 2});
    EXPECT_TRUE(copied.contains("\t23.5\n")) << copied.toStdString();
    EXPECT_FALSE(copied.contains(',')) << copied.toStdString();
}

TEST_F(ViewsTest, TheViewMenuChoosesTheTimeShownAndEveryViewSaysWhich) {
    open(recordFile({20.0, 20.1, 20.2, 20.3}));
    // A record from a logger set in Berlin in winter.
    s().record.timeBasis = {"Europe/Berlin", std::chrono::hours{1}, false};
    win().chooseTimeView(timezone::TimeView::LoggerClock);
    win().chartPanel().xLabelSwitch(1)->click(); // time labels on the x axis
    TableWindow& t = table();
    EXPECT_EQ(win().chart()->xAxisName(), "logger clock (+01:00)");
    EXPECT_EQ(t.timeViewLabel()->text(), "logger clock (+01:00)");
    EXPECT_EQ(t.model()->cellText(0, 2), "10:00:00");
    ASSERT_EQ(win().timeViewMenu()->actions().size(), 3);
    EXPECT_TRUE(timeViewEntry(0)->isChecked());

    timeViewEntry(2)->trigger(); // UTC
    EXPECT_TRUE(timeViewEntry(2)->isChecked());
    EXPECT_FALSE(timeViewEntry(0)->isChecked());
    EXPECT_EQ(win().chart()->xAxisName(), "UTC");
    EXPECT_EQ(t.timeViewLabel()->text(), "UTC");
    EXPECT_EQ(t.model()->cellText(0, 2), "09:00:00");
    EXPECT_TRUE(win().windowStartText().endsWith("09:00:00"))
        << win().windowStartText().toStdString();
    EXPECT_TRUE(win().cursorText(0).endsWith("09:01:00") || win().cursorText(0).contains("09:0"))
        << win().cursorText(0).toStdString();

    // Go to a time as the view shows it: 09:02 UTC is the third sample.
    t.goToField()->setDateTime(QDateTime(QDate(2027, 1, 5), QTime(9, 2), Qt::UTC));
    QTest::mouseClick(t.goToButton(), Qt::LeftButton);
    EXPECT_EQ(s().view.cursor1X, 2);
}

TEST_F(ViewsTest, CursorsStayOnTheirSamplesAndReadoutsStayFilled) {
    std::vector<double> values(3000);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = 20.0 + (k % 100) / 10.0;
    open(recordFile(values));
    win().startField()->setValue(0);
    win().moveCursorToSample(0, 300);
    const QString readout = win().cursorText(0);
    ASSERT_TRUE(readout.startsWith("#  301")) << readout.toStdString();
    // Zoom in with the wheel's step somewhere else, then pan away: the cursor keeps sample 301.
    win().chartPanel().zoom(2, 800.0, 0.8);
    EXPECT_EQ(s().view.cursor1X, 300);
    EXPECT_EQ(win().cursorText(0), readout);
    win().chartPanel().pan(2000);
    EXPECT_EQ(s().view.cursor1X, 300);
    EXPECT_EQ(win().cursorText(0), readout);
    EXPECT_FALSE(win().chart()->cursorShown(0)); // beyond the left edge: a marker there
    EXPECT_LT(win().chart()->cursorX(0), 0.0);

    // A shorter record: the readouts are filled at once.
    open(recordFile({1.0, 2.0, 3.0, 4.0, 5.0, 6.0}), "short.txt");
    EXPECT_FALSE(win().cursorText(0).isEmpty());
    EXPECT_FALSE(win().cursorText(1).isEmpty());
    EXPECT_LT(s().view.cursor1X, 6);
    EXPECT_TRUE(win().chart()->cursorShown(0) && win().chart()->cursorShown(1));
}

TEST_F(ViewsTest, MenusInChineseHaveAccessKeysAndNewTextsComeFromTheLanguageFile) {
    std::string ini = kTestLocalIni;
    ini.replace(ini.find("English.lng"), 11, "ChineseSimp.lng");
    settings(ini);
    home.write("ChineseSimp.lng", readSourceFile("lang/ChineseSimp.lng"));
    startOn(pty);
    QStringList titles;
    for (QAction* a : win().menuBar()->actions()) titles << a->text();
    ASSERT_GE(titles.size(), 4);
    // Every menu can be opened with Alt and a Latin letter, each letter once.
    QString letters;
    for (const QString& t : titles) {
        const qsizetype at = t.indexOf('&');
        ASSERT_GE(at, 0) << t.toStdString();
        const QChar key = t[at + 1].toUpper();
        EXPECT_LT(key.unicode(), 128) << t.toStdString();
        EXPECT_FALSE(letters.contains(key)) << t.toStdString();
        letters += key;
    }
    EXPECT_TRUE(titles[0].endsWith("(&F)")) << titles[0].toStdString();
    EXPECT_EQ(win().timeViewMenu()->title().remove(QRegularExpression("\\(&.\\)$")),
              QString::fromUtf8("显示的时间"));
}

} // namespace
} // namespace yavlo::test

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A desktop session with a decimal comma: Qt sets the C library's locale from it.
    qputenv("LC_ALL", "de_DE.UTF-8");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
