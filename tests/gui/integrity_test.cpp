// The desktop program keeps the record honest: a stopped download is never called complete, an
// empty record asks before it is saved, a file that is no data file is refused with its reason,
// and a file-size limit fails a save like a full disk.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>

#include "app/chart/chartwidget.h"
#include "appfixture.h"
#include "core/linkstate.h"

using namespace yavlo::app;

namespace yavlo::test {
namespace {

using IntegrityTest = AppFixture;

// Every test here uses the K1010 demo simulator with a 50 ms tick. The simulator arguments pass
// through as given, so each caller picks its own sample count and pacing.
AppOptions demo(QStringList simArgs) {
    AppOptions o;
    o.demo = true;
    o.demoModel = "K1010";
    o.tickMs = 50;
    o.simArguments = std::move(simArgs);
    return o;
}

// Two cases run, each on a fresh application. The first waits for at least 95 of 2000 samples
// before pressing End. The second presses End right after Start, with no wait.
TEST_F(IntegrityTest, AStoppedDownloadIsNeverCalledComplete) {
    settings();
    struct Case {
        const char* what;
        int stopAt; // samples received when Stop is pressed (0: at once)
    };
    for (const Case& c : {Case{"stop at 95 of 2000", 95}, Case{"stop before the first", 0}}) {
        SCOPED_TRACE(c.what);
        // Popups would pile up across cases otherwise, and the check below expects exactly one
        // download popup per case.
        popups.clear();
        // Paced like a 9600-baud line, so the stop lands in the middle of the record.
        start(demo({"--samples", "2000", "--pace", "960"}));
        // Start is clicked only after the logger's status answer has been handled, so the click
        // reaches a ready link.
        ASSERT_TRUE(waitFor([&] { return s().link.statusHandled; }, 10000));
        QTest::mouseClick(win().startButton(), Qt::LeftButton);
        // With stopAt 0 nothing is awaited, so End follows Start with no sample yet counted.
        if (c.stopAt > 0) {
            ASSERT_TRUE(
                waitFor([&] { return s().record.samples.loggedLength >= c.stopAt; }, 20000));
        }
        QTest::mouseClick(win().endButton(), Qt::LeftButton);
        // The stopped status appears on the click itself, before the download has finished winding
        // down.
        EXPECT_EQ(win().statusText(), warn(Warn::DownloadStopped));
        ASSERT_TRUE(waitFor([&] { return s().link.downloading == false; }, 20000));

        // Some samples may still arrive after the click. So the check is a range: fewer than 2000,
        // but never fewer than stopAt (95, 96 and so on pass in the first case).
        EXPECT_LT(s().record.samples.loggedLength, 2000);
        EXPECT_GE(s().record.samples.loggedLength, c.stopAt);
        EXPECT_FALSE(s().record.isCompleteUnsaved());
        // Titled for the download; says it was stopped and how many samples were kept.
        ASSERT_EQ(popupsTitled(warn(Warn::DownloadTitle)), 1);
        // The kept count comes from the record. For example, 97 kept samples turn "%1" into "97",
        // and the status line shows the same text.
        EXPECT_EQ(popups.back().text,
                  warn(Warn::DownloadStoppedKept)
                      .replace("%1", QString::number(s().record.samples.loggedLength)));
        EXPECT_EQ(win().statusText(), popups.back().text);
        // Dropping the application gives the next case an empty record.
        app.reset();
    }
}

// The save button (command 2) is clicked twice with the same file name. On the first pass the
// confirm is declined, so no file may exist. On the second it is accepted, so the file appears.
TEST_F(IntegrityTest, SavingAnEmptyRecordAsksFirst) {
    settings();
    PtyPair pty;
    startOn(pty);
    const QString out = QString::fromStdString(docs.path("empty.txt"));
    for (bool save : {false, true}) {
        popups.clear();
        // dialogs.answers feeds the file chooser and answers feeds the yes/no of the confirm.
        dialogs.answers = {out};
        answers = {save};
        QTest::mouseClick(win().commandButton(2), Qt::LeftButton);
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].kind, PopupKind::Confirm);
        EXPECT_EQ(popups[0].title, warn(Warn::ProgramTitle));
        EXPECT_EQ(popups[0].text, warn(Warn::SaveEmptyRecord));
        EXPECT_EQ(std::filesystem::exists(out.toStdString()), save);
    }
}

TEST_F(IntegrityTest, OpeningSaysWhyAFileIsRefusedAndWhatDidNotFit) {
    settings();
    // A 20-sample record is opened first, so a refused open can be seen to leave it in place.
    const std::string rec = home.write("rec.txt", dataFile(1, 'C', ramp(20)));
    const std::string junk = home.write("junk.txt", "two words\n");
    // Three channels hold 5333 samples.
    const std::string big = home.write("big.txt", dataFile(10, 'C', ramp(6000, 20.0, 0.0, 3)));
    PtyPair pty;
    startOn(pty);
    ASSERT_TRUE(win().openDataFile(QString::fromStdString(rec)));

    // The refused file changes nothing: the record keeps its 20 samples and the chart its one
    // trace.
    EXPECT_FALSE(win().openDataFile(QString::fromStdString(junk)));
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, warn(Warn::FileOpenError));
    // The text is the path, a newline, the reason, then the position and field the reader looked
    // for.
    EXPECT_EQ(popups[0].text,
              QString::fromStdString(junk) + "\n" + warn(Warn::NotADataFile) + " 2 (Date:)");
    EXPECT_EQ(s().record.samples.loggedLength, 20);
    EXPECT_EQ(win().chart()->traceCount(), 1);

    // The oversized file still opens. The popup counts what did not fit: 6000 records minus the
    // 5333 kept gives 667.
    ASSERT_TRUE(win().openDataFile(QString::fromStdString(big)));
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].title, warn(Warn::ProgramTitle));
    EXPECT_EQ(popups[1].text, "667 " + warn(Warn::RecordsSkipped));
    EXPECT_EQ(s().record.samples.loggedLength, 5333);
}

TEST_F(IntegrityTest, AFileSizeLimitFailsASaveLikeAFullDisk) {
    settings();
    // The program sets the signal aside itself, whatever it inherited.
    struct sigaction old {};
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGXFSZ, &dfl, &old);
    const std::string rec = home.write("rec.txt", dataFile(1, 'C', ramp(16000)));
    const std::string keep = docs.write("keep.txt", "the earlier record\r\n");
    PtyPair pty;
    startOn(pty);
    ASSERT_TRUE(win().openDataFile(QString::fromStdString(rec)));

    dialogs.answers = {QString::fromStdString(keep)};
    answers = {true}; // replace it
    // The file-size limit is cut to 64 KiB only around the save click and restored at once, so
    // only this save runs under it.
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    rlimit small = limit;
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    QTest::mouseClick(win().commandButton(2), Qt::LeftButton);
    setrlimit(RLIMIT_FSIZE, &limit);
    struct sigaction now {};
    // The earlier handler is put back, and the handler the program installed is read into now.
    sigaction(SIGXFSZ, &old, &now);

    // With the signal ignored, the oversized write fails with EFBIG instead of ending the process,
    // and that error text is what the popup shows.
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ASSERT_EQ(popupsTitled(warn(Warn::CannotCreateFile)), 1);
    EXPECT_EQ(popups.back().text, QString::fromStdString(keep) + "\n" + std::strerror(EFBIG));
    // The earlier file keeps its content and no .tmp file is left beside it, so a failed save
    // loses nothing.
    EXPECT_EQ(docs.read("keep.txt"), "the earlier record\r\n");
    EXPECT_FALSE(std::filesystem::exists(keep + ".tmp"));
    EXPECT_NE(win().statusText(), msg(Msg::DataSaved));
}

} // namespace
} // namespace yavlo::test

int main(int argc, char** argv) {
    // Widgets need a platform. Offscreen is used unless the environment already names one, and
    // QApplication must exist before any test builds a window.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
