// Programming and downloading as a user does it day after day, against the simulated logger with
// a fast tick and every command it receives logged: Logger Settings opens with what the logger
// holds, every outcome stays on the status line until a newer one, unsaved data are marked for
// good, and a lost line looks lost.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <filesystem>
#include <sstream>

#include "app/windows/calibrationdialogs.h"
#include "app/windows/loggersettingsdialog.h"
#include "appfixture.h"
#include "core/linkstate.h"

using namespace yavlo::app;

namespace yavlo::test {
namespace {

class DailyRoutineTest : public AppFixture {
protected:
    Application& startSim(const QString& model, QStringList simArgs = {}) {
        AppOptions o;
        o.demo = true;
        o.demoModel = model;
        o.tickMs = 50;
        o.simArguments =
            QStringList{"--log", QString::fromStdString(home.path("sim.log"))} + simArgs;
        return start(o);
    }
    LoggerSettingsDialog& open() {
        EXPECT_TRUE(waitFor([&] { return win().commandButton(4)->isEnabled(); }, 10000));
        QTest::mouseClick(win().commandButton(4), Qt::LeftButton);
        LoggerSettingsDialog* d = win().loggerSettingsDialog();
        EXPECT_TRUE(d && d->isVisible());
        return *d;
    }
    // The commands the simulator received, without the identification.
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        std::istringstream in(home.read("sim.log"));
        for (std::string line; std::getline(in, line);)
            if (line != "I" && line != "M" && line != "t") out.push_back(line);
        return out;
    }
    static void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    // The status line shows `text` (once it appears), and still shows it a second later: 20
    // ticks, in which the old reminders would have replaced it.
    void expectStaysVisible(const QString& text) {
        ASSERT_TRUE(waitFor([&] { return win().statusText() == text; }, 20000))
            << "never shown: " << text.toStdString() << "; shown "
            << win().statusText().toStdString();
        runFor(1000);
        EXPECT_EQ(win().statusText(), text);
    }
};

// The logger reports 6000 values every ten minutes in Fahrenheit: the window opens with that,
// says so, and an OK without changes gives the logger back its own interval and unit.
TEST_F(DailyRoutineTest, LoggerSettingsStartFromTheLogger) {
    settings();
    startSim("K113", {"--samples", "2000", "--interval", "600", "--unit", "F"});
    LoggerSettingsDialog& d = open();
    EXPECT_EQ(d.hoursField()->value(), 0);
    EXPECT_EQ(d.minutesField()->value(), 10);
    EXPECT_EQ(d.secondsField()->value(), 0);
    EXPECT_EQ(d.unitList()->currentData().toInt(), 'F');
    EXPECT_FALSE(d.intervalSourceMark()->isHidden());
    EXPECT_EQ(d.intervalSourceMark()->text(), "(from the logger)");
    EXPECT_FALSE(d.unitSourceMark()->isHidden());
    EXPECT_EQ(d.loggerHoldsLine()->text(),
              "The logger holds 6000 values = 2000 samples of 3 channels.");
    // The memory list counts values and says what they are in samples.
    EXPECT_EQ(d.samplePointsList()->itemText(0), "16000 values = 5333 samples of 3 channels");
    EXPECT_FALSE(d.lastUsedButton()->isEnabled()) << "no preset for this model yet";
    EXPECT_FALSE(d.spanLine()->text().isEmpty());

    click(d.okButton());
    ASSERT_TRUE(waitFor([&] { return commands().size() >= 2; }, 10000));
    const std::vector<std::string> sent = commands();
    EXPECT_EQ(sent[0].substr(0, 2), "A ");
    EXPECT_EQ(sent[1].substr(0, 8), "S 600 F ") << sent[1];

    // Acknowledged: the schedule is read again and shows what the logger now holds (the memory
    // it was given), while the acknowledgement stays on the status line.
    ASSERT_TRUE(
        waitFor([&] { return win().scheduleText().contains("values = 5333 samples"); }, 10000))
        << win().scheduleText().toStdString();
    EXPECT_EQ(win().statusText(), msg(Msg::SettingsAccepted));

    // A field the user changes loses its mark; the preset is one button away.
    LoggerSettingsDialog& again = open();
    EXPECT_TRUE(again.lastUsedButton()->isEnabled());
    again.minutesField()->setValue(5);
    EXPECT_TRUE(again.intervalSourceMark()->isHidden());
    click(again.lastUsedButton());
    EXPECT_EQ(again.minutesField()->value(), 10) << "the preset's interval";
    EXPECT_TRUE(again.intervalSourceMark()->isHidden()) << "not the logger's answer";
}

TEST_F(DailyRoutineTest, EveryOutcomeStaysUntilANewerOne) {
    settings();
    startSim("K1200", {"--samples", "30"});
    ASSERT_TRUE(waitFor([&] { return s().link.statusHandled; }, 10000));

    click(win().startButton());
    expectStaysVisible(msg(Msg::DownloadComplete));
    // Unsaved data: marked in the title and the status bar, for as long as they are unsaved.
    EXPECT_TRUE(win().isWindowModified());
    EXPECT_FALSE(win().unsavedIndicator()->isHidden());
    EXPECT_EQ(win().unsavedIndicator()->text(), "Not saved");

    LoggerSettingsDialog& d = open();
    click(d.okButton());
    expectStaysVisible(msg(Msg::SettingsAccepted));

    LoggerSettingsDialog& clock = open();
    click(clock.clockOkButton());
    expectStaysVisible(msg(Msg::ClockSet));

    LoggerSettingsDialog& id = open();
    id.identifierField()->setText("ROOM1");
    click(id.idOkButton());
    expectStaysVisible(warn(Warn::IdentifierSet));

    LoggerSettingsDialog& cal = open();
    click(cal.calibrationButton());
    ASSERT_TRUE(waitFor([&] { return cal.tempCalibration()->isVisible(); }, 10000));
    click(cal.tempCalibration()->setButton());
    expectStaysVisible(msg(Msg::CalibrationVerified));
    cal.tempCalibration()->hide();
    cal.hide();

    EXPECT_FALSE(win().unsavedIndicator()->isHidden()) << "still unsaved";
    EXPECT_TRUE(popups.empty());
}

TEST_F(DailyRoutineTest, AStoppedDownloadSaysSoOnceAndHowManySamplesItKept) {
    settings();
    startSim("K1010", {"--samples", "3000", "--pace", "2000"});
    ASSERT_TRUE(waitFor([&] { return s().link.statusHandled; }, 10000));
    click(win().startButton());
    ASSERT_TRUE(waitFor([&] { return s().record.sampleCount() >= 20; }, 20000));
    click(win().endButton());
    ASSERT_TRUE(waitFor([&] { return !s().link.downloading; }, 20000));
    ASSERT_EQ(popups.size(), 1u);
    const int kept = s().record.sampleCount();
    const QString text = "Download stopped. " + QString::number(kept) +
                         " samples received are kept; the record is incomplete.";
    EXPECT_EQ(popups[0].title, "Download");
    EXPECT_EQ(popups[0].text, text);
    expectStaysVisible(text);
}

TEST_F(DailyRoutineTest, ALostLineLooksLostUntilTheLoggerIsBack) {
    settings();
    // Identified, then a stream the PC stops, then the device vanishes.
    startSim("K1010", {"--stream-unasked", "5", "--unplug-after", "5"});
    ASSERT_TRUE(waitFor([&] { return s().link.identified; }, 10000));
    ASSERT_TRUE(waitFor([&] { return s().link.portLost; }, 20000));
    const QString lost = warn(Warn::LineLost);
    ASSERT_TRUE(waitFor([&] { return win().statusText().startsWith(lost); }, 5000));
    runFor(1000);
    EXPECT_TRUE(win().statusText().startsWith(lost)) << win().statusText().toStdString();
    EXPECT_TRUE(win().showsLoggerDisconnected());
    EXPECT_TRUE(win().idText().endsWith("(disconnected)")) << win().idText().toStdString();
    EXPECT_FALSE(win().startButton()->isEnabled());
    EXPECT_FALSE(win().commandButton(4)->isEnabled());
}

// Help shows the user manual, its own file shipped beside the program, with its contents.
TEST_F(DailyRoutineTest, HelpShowsTheUserManualWithItsContents) {
    settings();
    TempDir program("yavlo-program");
    std::filesystem::create_directory(program.path("docs"));
    program.write("docs/user-manual.md", readSourceFile("docs/user-manual.md"));
    program.write("README.md", "# Yavlo\n\n## The desktop program\n\nThe README's part.\n");
    PtyPair pty;
    AppOptions o;
    o.port = pty.slave();
    o.programDir = QString::fromStdString(program.folder());
    start(o);
    QTest::mouseClick(win().commandButton(9), Qt::LeftButton);
    ASSERT_NE(win().helpWindow(), nullptr);
    auto* browser = win().helpWindow()->findChild<QTextBrowser*>();
    auto* contents = win().helpWindow()->findChild<QListWidget*>("helpContents");
    ASSERT_TRUE(browser && contents);
    EXPECT_FALSE(browser->toPlainText().contains("The README's part."));
    QStringList sections;
    for (int i = 0; i < contents->count(); ++i) sections << contents->item(i)->text();
    for (const char* topic : {"Programming a logger", "The start modes", "The alarm check",
                              "Statistics and MKT", "When a download is incomplete"})
        EXPECT_TRUE(sections.contains(topic)) << topic;
    // A click on a section moves the text to its heading.
    const int at = static_cast<int>(sections.indexOf("The start modes"));
    ASSERT_GE(at, 0);
    QListWidgetItem* item = contents->item(at);
    QTest::mouseClick(contents->viewport(), Qt::LeftButton, {},
                      contents->visualItemRect(item).center());
    EXPECT_EQ(browser->textCursor().block().text(), "The start modes");

    // The README says each thing once.
    const std::string readme = readSourceFile("README.md");
    const std::string sentence = "sends them (channels:";
    EXPECT_EQ(readme.find(sentence), readme.rfind(sentence));
}

// Asking the version needs no display.
TEST(Version, AnsweredWithoutADisplay) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(var);
    p.setProcessEnvironment(env);
    p.start(YAVLO_APP_PATH, {"--version"});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.readAllStandardOutput().toStdString(),
              std::string("yavlo ") + YAVLO_VERSION + "\n");
}

} // namespace
} // namespace yavlo::test

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
