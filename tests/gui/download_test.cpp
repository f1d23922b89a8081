// The desktop program against the simulated logger on a pseudo-terminal (its demo mode, with a
// fast tick): the settings lock follows the status answer, and a whole download lands in the
// chart, the readouts and the status line.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "app/chart/chartwidget.h"
#include "appfixture.h"
#include "core/linkstate.h"

using namespace yavlo::link;
using namespace yavlo::record;
using namespace yavlo::config;
using namespace yavlo::setup;
using namespace yavlo::app;
using namespace yavlo::serial;

namespace yavlo::test {
namespace {

using DownloadTest = AppFixture;

// Builds the options for the program's demo mode: the named logger model is simulated, and
// simArgs, moved in as given, go to the simulator.
AppOptions demo(const QString& model, QStringList simArgs = {}) {
    AppOptions o;
    o.demo = true;
    o.demoModel = model;
    o.tickMs = 50; // fast, with room for a busy machine: 15 silent ticks end a download
    o.simArguments = std::move(simArgs);
    return o;
}

TEST_F(DownloadTest, LoggerSettingButtonLockedUntilTheStatusAnswer) {
    settings();
    // Each pass starts its own program and releases it at the end, so the second pass sees a fresh
    // identification and status answer.
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "logger reports locked settings" : "logger reports unlocked");
        start(demo("K1220", locked ? QStringList{"--locked"} : QStringList{}));
        ASSERT_FALSE(app->simDevice().isEmpty());
        // Before the status answer the button is disabled in both passes, whatever the logger will
        // report.
        EXPECT_FALSE(win().commandButton(4)->isEnabled());
        ASSERT_TRUE(waitFor([&] { return s().link.statusHandled; }, 10000));
        // Identified and answered, but still locked until the status has been judged.
        EXPECT_TRUE(win().idText().startsWith("ID=YS"));
        // Once the status is handled, the button's state is exactly the opposite of the lock flag.
        EXPECT_EQ(win().commandButton(4)->isEnabled(), !locked);
        // Releases the running program before the next pass calls start() again.
        app.reset();
    }
}

TEST_F(DownloadTest, AWholeDownloadReachesChartReadoutsAndStatusLine) {
    settings();
    struct Case {
        const char* model;
        int traces;
        const char* firstChannel; // how the cursor readout names it
        QStringList simArgs;
        int expectStored;
        bool complete;
    };
    // expectStored equals --samples except in the last case, where the simulator stops after 120
    // and the download counts as incomplete; the case with 7 errors still keeps all 1200 samples.
    const Case cases[] = {
        {"K1010", 1, " T=", {"--samples", "300", "--pace", "0"}, 300, true},
        {"K1310", 2, " T=", {"--samples", "300", "--pace", "0"}, 300, true},
        {"K111", 2, " T1=", {"--samples", "300", "--pace", "0"}, 300, true},
        {"K113", 3, " T1=", {"--samples", "1200", "--pace", "0", "--errors", "7"}, 1200, true},
        {"K113", 3, " T1=", {"--samples", "300", "--pace", "0", "--stop-after", "120"}, 120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // popupsTitled() counts over the whole popups list, so each case starts from an empty one.
        popups.clear();
        start(demo(c.model, c.simArgs));
        ASSERT_TRUE(waitFor([&] { return s().link.statusHandled; }, 10000));

        QTest::mouseClick(win().startButton(), Qt::LeftButton);
        // The store is empty before the first download, so the start button goes straight to
        // downloading without a question.
        EXPECT_TRUE(popups.empty()) << "an empty store asks nothing";
        // Waits first for data to arrive, then for the download to end; the end alone could also
        // be read before anything started.
        ASSERT_TRUE(waitFor([&] { return s().record.samples.loggedLength > 0; }, 10000));
        ASSERT_TRUE(waitFor([&] { return s().link.downloading == false; }, 20000));

        EXPECT_EQ(s().record.samples.loggedLength, c.expectStored);
        EXPECT_FALSE(win().progressBar()->isVisible());
        EXPECT_EQ(win().chart()->traceCount(), c.traces);
        // The chart draws at most 1000 points: 1200 samples give 1000, 300 give 300, and 120 give
        // 120.
        EXPECT_EQ(win().chart()->pointCount(), std::min(c.expectStored, 1000));
        const QString status = win().statusText();
        if (c.complete) {
            EXPECT_TRUE(s().record.isCompleteUnsaved());
            EXPECT_EQ(popupsTitled(warn(Warn::DownloadTitle)), 0);
            // The completion message stays; the unsaved data are marked beside it.
            EXPECT_EQ(status, msg(Msg::DownloadComplete));
            EXPECT_FALSE(win().unsavedIndicator()->isHidden());
        } else {
            EXPECT_FALSE(s().record.isCompleteUnsaved());
            ASSERT_EQ(popupsTitled(warn(Warn::DownloadTitle)), 1);
            EXPECT_EQ(popups.back().text, warn(Warn::DownloadIncomplete));
            EXPECT_EQ(status, warn(Warn::DownloadIncomplete));
        }

        // The readouts follow the record: window start and end, and the sample under cursor 1.
        const int c1 = static_cast<int>(win().chart()->cursorX(0));
        const QString r1 = win().cursorText(0);
        EXPECT_TRUE(r1.startsWith(QString("#%1").arg(c1 + 1, 5) + c.firstChannel))
            << r1.toStdString();
        EXPECT_TRUE(win().windowStartText().startsWith("["));
        EXPECT_TRUE(win().windowEndText().endsWith("]"));
        // The start readout must not be the bare caption built from the wDate and wTime texts; the
        // record's own date and time have to replace it.
        EXPECT_NE(win().windowStartText(),
                  "[" + text(s().texts.wDate) + " & " + text(s().texts.wTime));
        app.reset();
    }
}

TEST_F(DownloadTest, StartingAgainAsksBeforeTheDataGo) {
    settings();
    start(demo("K1010", {"--samples", "50", "--pace", "0"}));
    ASSERT_TRUE(waitFor([&] { return s().link.statusHandled; }, 10000));
    QTest::mouseClick(win().startButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor(
        [&] { return s().record.samples.loggedLength == 50 && !s().link.downloading; }, 20000));

    // answers feeds the replies to questions in order; false declines clearing, so the 50 samples
    // and the trace stay.
    answers = {false};
    QTest::mouseClick(win().startButton(), Qt::LeftButton);
    ASSERT_EQ(popupsTitled(warn(Warn::ProgramTitle)), 1);
    EXPECT_EQ(popups.back().text, warn(Warn::ClearUnsavedData));
    EXPECT_EQ(s().record.samples.loggedLength, 50);
    EXPECT_EQ(win().chart()->traceCount(), 1);

    answers = {true};
    // With the clearing accepted, the record and the chart are emptied right away and the status
    // line says Downloading before any new sample has arrived.
    QTest::mouseClick(win().startButton(), Qt::LeftButton);
    EXPECT_EQ(s().record.samples.loggedLength, 0);
    EXPECT_EQ(win().chart()->traceCount(), 0);
    EXPECT_EQ(win().statusText(), warn(Warn::Downloading));
    ASSERT_TRUE(waitFor(
        [&] { return s().record.samples.loggedLength == 50 && !s().link.downloading; }, 20000));
}

} // namespace
} // namespace yavlo::test

int main(int argc, char** argv) {
    // Runs offscreen unless a platform is already chosen; the QApplication must exist before any
    // test builds a widget.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
