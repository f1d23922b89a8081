// yavlo-sim as a child process, talked to through the real serial line, its answers read by the
// real response parser.

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/device/models.h"
#include "core/link/download.h"
#include "core/link/parser.h"
#include "core/link/scheduler.h"
#include "fakes.h"
#include "pty.h"
#include "serial/qtserialline.h"

using namespace yavlo::device;
using namespace yavlo::link;
using namespace yavlo::record;
using namespace yavlo::config;
using namespace yavlo::setup;
using namespace yavlo::serial;

using namespace yavlo;
using yavlo::test::runFor;
using yavlo::test::SimProcess;
using yavlo::test::waitFor;

namespace {

constexpr uint32_t kJune2017 = 549590400; // 2017-06-01 00:00:00
constexpr uint32_t kJuly2017 = 552182400; // 2017-07-01 00:00:00

// The simulator on the other end of a QtSerialLine, plus a session whose parser reads answers.
class SimLink {
public:
    // If the simulator fails to start, nothing is opened and `openResult` stays -1, so ok()
    // reports false.
    explicit SimLink(QStringList args) : sim(args) {
        if (!sim.ok()) return;
        line.overrideDevice(1, sim.device());
        openResult = line.OpenComConfig(1, 9600, 0, 8, 1, 1024, 1024);
        line.InstallComCallback(1, [this](int port) {
            char buf[1028];
            const int n = line.ComRdTerm(port, buf, 1024, 13);
            lines.emplace_back(buf, static_cast<std::size_t>(n));
        });
        line.InstallLineLostCallback([this](int, const std::string&) { ++lost; });
    }
    bool ok() const { return sim.ok() && openResult == 0; }

    // Sends a command and waits for `answers` lines.
    std::vector<std::string> ask(const std::string& cmd, std::size_t answers = 1) {
        // Lines from earlier commands are cleared, so the result holds only this command's
        // answers.
        lines.clear();
        line.ComWrt(1, cmd.data(), static_cast<int>(cmd.size()));
        // The wait's outcome is not checked: if too few lines arrive, the shorter list is returned
        // and the caller's comparison fails.
        waitFor([&] { return lines.size() >= answers; });
        // The loop runs on after the expected lines (longer when none are expected), so any extra
        // line shows up in the result.
        runFor(answers == 0 ? 300 : 20); // nothing more should follow
        return lines;
    }
    // Sends a command, parses every answer line, returns them.
    std::vector<std::string> askParsed(const std::string& cmd, std::size_t answers = 1) {
        const auto got = ask(cmd, answers);
        // Each answer goes to the parser in arrival order through a fresh context on the session.
        for (const auto& l : got) applyLine(linkContext(s), l);
        return got;
    }

    SimProcess sim;
    QtSerialLine line{PortMap{}};
    int openResult = -1;
    std::vector<std::string> lines;
    int lost = 0;
    test::RecordingSerial unused; // the parser never writes
    test::RecordingUi ui;
    FixedClock clock{kJuly2017};
    // Declared after the serial, UI and clock it is built on.
    yavlo::Session s{unused, ui, clock};
};

QStringList simArgs(const QString& model, QStringList more = {}) {
    // Four samples 90 apart from a fixed start; the extra arguments are appended after these.
    return QStringList{"--model",    model, "--samples", "4",
                       "--interval", "90",  "--start",   "2017-06-01 00:00:00"} +
           more;
}

TEST(SimAnswers, IdentityScheduleStatusAndSamplesParseForEveryChannelCount) {
    struct Case {
        QString model;
        int deviceType;
        float version;
        // First two samples as stored: first temperature, second temperature, humidity (0: the
        // model has no such channel).
        double t1[2], t2[2], rh[2];
    };
    const Case cases[] = {
        {"K1010", 1, 2.4f, {20.0, 20.1}, {0, 0}, {0, 0}}, // thermistor counts
        {"K103", 3, 2.4f, {20.0, 20.1}, {0, 0}, {0, 0}},  // one channel, tenths
        {"K111", 9, 2.4f, {20.0, 20.1}, {16.5, 16.6}, {0, 0}},
        {"K1310", 18, 2.4f, {20.0, 20.1}, {0, 0}, {40.0, 40.4}},
        {"K113", 10, 2.4f, {20.0, 20.1}, {16.5, 16.6}, {40.0, 40.4}},
        {"K1220V2.2", 14, 2.2f, {20.0, 20.1}, {16.5, 16.6}, {0, 0}}, // old firmware clock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.toStdString());
        SimLink link(simArgs(c.model));
        ASSERT_TRUE(link.ok()) << link.line.GetRS232ErrorString(link.openResult);
        auto& s = link.s;

        // The identity answer is compared raw, then the parsed fields are checked: device type,
        // firmware version and identifier.
        EXPECT_EQ(link.askParsed("I\r"),
                  std::vector<std::string>{"i YS000001 " + c.model.toStdString()});
        EXPECT_EQ(s.logger.deviceType, c.deviceType);
        EXPECT_FLOAT_EQ(s.logger.firmwareVersion, c.version);
        EXPECT_EQ(s.logger.id, "YS000001");

        ASSERT_EQ(link.askParsed("M\r").size(), 1u);
        const int vps = valuesPerSample(c.deviceType);
        // The schedule reports readings, not samples: four samples times the model's values per
        // sample.
        EXPECT_EQ(s.logger.readings, 4 * vps);
        EXPECT_EQ(s.logger.interval, 90);
        EXPECT_EQ(s.logger.unit, 'C');
        EXPECT_EQ(s.logger.firstSampleTime, kJune2017);

        // The status answer is only compared, never parsed.
        EXPECT_EQ(link.ask("t\r"), std::vector<std::string>{"t 0"});

        // Download flags are set by hand as the scheduler would, so the parser takes the "d" lines
        // as requested samples.
        beginRecord(linkContext(s)); // "D" goes out
        s.link.downloading = true;
        s.link.dataRequested = true;
        const auto samples = link.askParsed("D\r", 4);
        ASSERT_EQ(samples.size(), 4u);
        for (const auto& l : samples) EXPECT_EQ(l.rfind("d ", 0), 0u) << l;
        ASSERT_EQ(s.record.samples.loggedLength, 4);
        for (int i = 0; i < 2; ++i) {
            // Thermistor-count models are checked only to within 0.15; the others to within 0.001.
            EXPECT_NEAR(s.record.samples.temperature[i], c.t1[i], c.deviceType == 1 ? 0.15 : 0.001);
            if (c.t2[0] != 0) {
                EXPECT_NEAR(s.record.samples.temperature2[i], c.t2[i], 0.001);
            }
            if (c.rh[0] != 0) {
                EXPECT_NEAR(s.record.samples.humidity[i], c.rh[i], 0.001);
            }
        }
        // Sample times run from the first sample time in steps of the 90-second interval, so the
        // fourth is 3 × 90 later.
        EXPECT_EQ(s.record.samples.times[3], kJune2017 + 3 * 90);
        EXPECT_FALSE(s.link.stopping) << "every sample line was expected";
    }
}

TEST(SimAnswers, HumidityIsASeriesOfItsOwn) {
    // Were the humidity a straight function of the temperature, both lines would coincide on
    // the chart: fit rh = a t + b and look for points well off the line.
    for (const char* wave : {"ramp", "sine", "walk"}) {
        SCOPED_TRACE(wave);
        SimLink link(simArgs("K1310", {"--samples", "150", "--wave", wave}));
        ASSERT_TRUE(link.ok());
        auto& s = link.s;
        link.askParsed("I\r");
        link.askParsed("M\r");       // the samples it holds: the record's length
        beginRecord(linkContext(s)); // "D" goes out
        s.link.downloading = true;
        s.link.dataRequested = true;
        link.askParsed("D\r", 150);
        const int n = s.record.samples.loggedLength;
        ASSERT_EQ(n, 150);
        // Least squares: a = (nΣtr − ΣtΣr) / (nΣt² − (Σt)²) and b = (Σr − aΣt) / n give the best
        // straight line; a largest residual over 3 shows the humidity is not a linear function of
        // the temperature.
        double st = 0, sr = 0, stt = 0, str = 0;
        for (int i = 0; i < n; ++i) {
            const double t = s.record.samples.temperature[i], r = s.record.samples.humidity[i];
            st += t, sr += r, stt += t * t, str += t * r;
        }
        const double a = (n * str - st * sr) / (n * stt - st * st);
        const double b = (sr - a * st) / n;
        double worst = 0;
        for (int i = 0; i < n; ++i) {
            // Every humidity value must also lie between 0 and 100.
            EXPECT_GE(s.record.samples.humidity[i], 0.0);
            EXPECT_LE(s.record.samples.humidity[i], 100.0);
            worst = std::max(worst, std::abs(s.record.samples.humidity[i] -
                                             (a * s.record.samples.temperature[i] + b)));
        }
        EXPECT_GT(worst, 3.0) << "humidity follows the temperature";
    }
}

TEST(SimAnswers, SettingCommandChangesWhatTheScheduleReports) {
    SimLink link(simArgs("K113"));
    ASSERT_TRUE(link.ok());
    auto& s = link.s;
    link.askParsed("I\r");
    struct Case {
        std::string command;
        int length, rate;
        char unit;
        uint32_t start; // 0: started by mode, not checked
    };
    // After each setting the schedule reports the interval and unit given, a readings count that
    // follows the last field of the command, and the start time when one was given.
    for (const Case& c : {Case{"S 60 F 549590400 3\r", 7998, 60, 'F', kJune2017},
                          Case{"S 40000 C 549590400 5\r", 15999, 40000, 'C', kJune2017},
                          Case{"S 1 C 20 0\r", 999, 1, 'C', 0}}) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(link.ask(c.command), std::vector<std::string>{">"});
        link.askParsed("M\r");
        EXPECT_EQ(s.logger.readings, c.length);
        EXPECT_EQ(s.logger.interval, c.rate);
        EXPECT_EQ(s.logger.unit, c.unit);
        if (c.start != 0) {
            EXPECT_EQ(s.logger.firstSampleTime, c.start);
        }
    }
    // A malformed setting is not acknowledged and changes nothing.
    EXPECT_TRUE(link.ask("S 60 F\r", 0).empty());
    link.askParsed("M\r");
    EXPECT_EQ(s.logger.interval, 1);
}

TEST(SimAnswers, SettingCommandsAcknowledgeAndStick) {
    {
        // The locked logger reports status 1 yet acknowledges and keeps every setting below.
        SimLink link(simArgs("K1200", {"--locked"}));
        ASSERT_TRUE(link.ok());
        EXPECT_EQ(link.ask("t\r"), std::vector<std::string>{"t 1"});
        for (const char* cmd :
             {"C 76204800\r", "A 350 -50 300 0\r", "J LAB7 2\r", "R 100 200 300 400 500\r"})
            EXPECT_EQ(link.ask(cmd), std::vector<std::string>{">"}) << cmd;
        // The identity answer shows the identifier set by the J command.
        EXPECT_EQ(link.ask("I\r"), std::vector<std::string>{"i LAB7 K1200"});
        EXPECT_EQ(link.ask("r\r"), std::vector<std::string>{"r 100 200 300 400 500"});
        EXPECT_TRUE(link.ask("X\r", 0).empty()) << "unknown commands get no answer";
    }
    {
        SimLink link(simArgs("K1310"));
        ASSERT_TRUE(link.ok());
        // Calibration values come back as sent, with no reformatting.
        EXPECT_EQ(link.ask("R -2.25 7.5\r"), std::vector<std::string>{">"});
        EXPECT_EQ(link.ask("r\r"), std::vector<std::string>{"r -2.25 7.5"});
        EXPECT_EQ(link.ask("J  0\r"), std::vector<std::string>{">"}) << "an empty identifier";
        // The empty identifier leaves two spaces between "i" and the model.
        EXPECT_EQ(link.ask("I\r"), std::vector<std::string>{"i  K1310"});
    }
    {
        SimLink link(simArgs("K113"));
        ASSERT_TRUE(link.ok());
        EXPECT_TRUE(link.ask("r\r", 0).empty()) << "no calibration on this model";
        EXPECT_TRUE(link.ask("R 1 2 3 4 5\r", 0).empty());
    }
}

TEST(SimFaults, SilentLettersGetNoAnswer) {
    SimLink link(simArgs("K113", {"--silent", "It"}));
    ASSERT_TRUE(link.ok());
    EXPECT_TRUE(link.ask("I\r", 0).empty());
    EXPECT_TRUE(link.ask("t\r", 0).empty());
    EXPECT_EQ(link.ask("M\r").size(), 1u);
}

TEST(SimFaults, StreamStopsAfterKAndAnswersQ) {
    SimLink link(simArgs("K113", {"--samples", "10", "--stop-after", "2"}));
    ASSERT_TRUE(link.ok());
    // Two samples of ten arrive, then nothing more, yet a stop is still acknowledged.
    EXPECT_EQ(link.ask("D\r", 2).size(), 2u);
    runFor(200);
    EXPECT_EQ(link.lines.size(), 2u) << "the logger went quiet mid-download";
    EXPECT_EQ(link.ask("Q\r"), std::vector<std::string>{">"});
}

TEST(SimFaults, ErrorCodesGarbageAndOverlongLinesLeaveTheSamplesIntact) {
    SimLink link(simArgs("K113", {"--samples", "12", "--errors", "5", "--garbage", "--overlong"}));
    ASSERT_TRUE(link.ok());
    auto& s = link.s;
    link.askParsed("I\r");
    link.askParsed("M\r");       // the samples it holds: the record's length
    beginRecord(linkContext(s)); // "D" goes out
    s.link.downloading = true;
    s.link.dataRequested = true;
    // 12 samples, 2 garbage lines, 1 overlong line read in two pieces.
    link.askParsed("D\r", 12 + 2 + 2);
    EXPECT_EQ(s.record.samples.loggedLength, 12);
    // Values 5, 10, 15 ... are error codes: sample 1's second value, sample 3's first.
    EXPECT_TRUE(isErrorCode(s.record.samples.temperature2[1]));
    EXPECT_TRUE(isErrorCode(s.record.samples.temperature[3]));
    EXPECT_FALSE(isErrorCode(s.record.samples.temperature[0]));
    // Consistent with the 0.1 step between the first samples (20.0, 20.1): 20.0 + 11 × 0.1 = 21.1,
    // so the faults left the last sample's value intact.
    EXPECT_NEAR(s.record.samples.temperature[11], 21.1, 0.001);
}

TEST(SimFaults, UnpluggedDeviceIsReportedOnceAndTheSimulatorExits) {
    SimLink link(simArgs("K113", {"--samples", "10", "--unplug-after", "3"}));
    ASSERT_TRUE(link.ok());
    link.ask("D\r", 3);
    // After three samples the simulator unplugs; the loss is reported once, no further line
    // arrives, the port is closed and the simulator exits with code 0.
    ASSERT_TRUE(waitFor([&] { return link.lost > 0; }));
    runFor(300);
    EXPECT_EQ(link.lost, 1);
    EXPECT_EQ(link.lines.size(), 3u);
    EXPECT_FALSE(link.line.isOpen(1));
    EXPECT_EQ(link.sim.waitExit(), 0);
}

TEST(SimFaults, UnaskedStreamFollowsTheFirstAnswer) {
    SimLink link(simArgs("K111", {"--stream-unasked", "3"}));
    ASSERT_TRUE(link.ok());
    // Nothing arrives before the first command; the three unasked samples come only after the
    // identity answer.
    runFor(300);
    EXPECT_TRUE(link.lines.empty()) << "nothing before anyone asks";
    const auto got = link.ask("I\r", 4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].rfind("i ", 0), 0u) << got[0];
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].rfind("d ", 0), 0u) << got[i];
    // A sample line outside a download asks the link to stop the stream.
    link.s.link.downloading = false;
    applyLine(linkContext(link.s), got[1]);
    EXPECT_TRUE(link.s.link.stopping);
    EXPECT_EQ(link.ask("Q\r"), std::vector<std::string>{">"});
    // The download proper is the whole record.
    EXPECT_EQ(link.ask("D\r", 4).size(), 4u);
}

TEST(SimFaults, DamagedSampleLines) {
    // The second line lacks its last value; the last line stops one character early, unended.
    SimLink link(simArgs("K111", {"--short-line", "2", "--cut-last"}));
    ASSERT_TRUE(link.ok());
    const auto got = link.ask("D\r", 3);
    runFor(200);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "d 200 165");
    EXPECT_EQ(got[1], "d 201");
    EXPECT_EQ(got[2], "d 202 167");
    char rest[64];
    // The unended last line is read directly; without its CR it would bring no callback, and
    // reading it empties the queue.
    const int n = link.line.ComRdTerm(1, rest, sizeof rest, 13);
    EXPECT_EQ(std::string(rest, static_cast<std::size_t>(n)), "d 203 16");
    EXPECT_EQ(link.line.GetInQLen(1), 0);
}

TEST(SimFaults, PacedStreamDeliversEverySample) {
    // A paced stream still delivers all 20 samples to the wait in ask.
    SimLink link(simArgs("K113", {"--samples", "20", "--pace", "4000"}));
    ASSERT_TRUE(link.ok());
    EXPECT_EQ(link.ask("D\r", 20).size(), 20u);
}

} // namespace

int main(int argc, char** argv) {
    // Built before any test so the Qt serial objects the tests create have an application to
    // deliver their events through.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
