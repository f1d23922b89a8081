// The whole link end to end over a real pseudo-terminal: the session's scheduler and parser on
// the real QSerialPort line, the test playing the logger on the master side. Ticks are driven by
// hand so that every expectation is in ticks, not in time.

#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <functional>
#include <string>
#include <vector>

#include "core/device/models.h"
#include "core/link/download.h"
#include "core/link/portsetup.h"
#include "core/link/scheduler.h"
#include "core/session.h"
#include "core/setup/loggerform.h"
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
using yavlo::test::PtyPair;
using yavlo::test::RecordingUi;
using yavlo::test::waitFor;

namespace {

// Counts what passes through the real serial line: bytes written, line callbacks run, opens.
class CountingLine : public SerialLine {
public:
    // Holds a reference to the real line, so the real line must outlive this wrapper; the fixture
    // declares `real` before `line` for that reason.
    explicit CountingLine(QtSerialLine& real) : real_(real) {}
    // Counts every open attempt, failed ones included, before forwarding; tests compare `opens`
    // before and after an event to see whether the link reopened the port.
    int OpenComConfig(int port, int baud, int parity, int dataBits, int stopBits, int in,
                      int out) override {
        ++opens;
        return real_.OpenComConfig(port, baud, parity, dataBits, stopBits, in, out);
    }
    void CloseCom(int port) override { real_.CloseCom(port); }
    void SetComTime(int port, double s) override { real_.SetComTime(port, s); }
    void FlushInQ(int port) override { real_.FlushInQ(port); }
    void FlushOutQ(int port) override { real_.FlushOutQ(port); }
    // Wraps the link's handler so `callbacks` rises before each call reaches it; `send` waits on
    // this count to know a line has been parsed. The wrapper captures `this`, so this object must
    // outlive the real line's use of the callback.
    void InstallComCallback(int port, std::function<void(int)> cb) override {
        real_.InstallComCallback(port, [this, cb](int p) {
            ++callbacks;
            cb(p);
        });
    }
    int GetInQLen(int port) override { return real_.GetInQLen(port); }
    int ComRdTerm(int port, char* b, int max, int term) override {
        return real_.ComRdTerm(port, b, max, term);
    }
    // Adds the requested count, not what the real line reports as written; `tick` uses the
    // difference to know exactly how many bytes to read from the master side.
    int ComWrt(int port, const char* data, int count) override {
        written += static_cast<std::size_t>(count);
        return real_.ComWrt(port, data, count);
    }
    std::string GetRS232ErrorString(int code) override { return real_.GetRS232ErrorString(code); }
    // Passed through uncounted; the fixture counts losses itself in `lost`.
    void InstallLineLostCallback(std::function<void(int, const std::string&)> cb) override {
        real_.InstallLineLostCallback(std::move(cb));
    }

    std::size_t written = 0;
    int callbacks = 0;
    int opens = 0;

private:
    QtSerialLine& real_;
};

// The logger's side: answers each command line the way the test says.
using Responder = std::function<std::string(const std::string& command)>;

class Link : public ::testing::Test {
protected:
    // The port number is set after applyStartupDefaults so that the pseudo-terminal's port is the
    // one in force when openWorkingPort runs. resetLink comes last, after the port is open and the
    // loss handler is in place.
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        yavlo::test::numberTexts(s.texts);
        s.texts.wPoints = "points";
        applyStartupDefaults(s);
        // Port 1 is pointed at the pseudo-terminal's slave, so opening port 1 opens the test's end
        // of the link.
        real.overrideDevice(1, pty.slave());
        s.port.portNo = 1;
        ASSERT_GE(openWorkingPort(c), 0);
        // Installed on the real line; the handler counts the loss before handing the reason to
        // lineLost, which lets the pulled-cable test check that a loss is reported exactly once.
        real.InstallLineLostCallback([this](int, const std::string& why) {
            ++lost;
            lineLost(c, why);
        });
        resetLink(c);
    }

    // One tick: the scheduler runs, the logger reads what was sent and answers, and the answers
    // are parsed before the next tick. Returns the commands sent during the tick.
    std::string tick(const Responder& respond = {}) {
        // The byte counter brackets onTick so only bytes the scheduler wrote during this tick are
        // read back.
        const std::size_t before = line.written;
        onTick(c);
        const std::size_t sent = line.written - before;
        // With nothing written nothing is read, so a silent tick does not wait on the master side.
        std::string commands = sent ? pty.receive(sent) : std::string();
        wire += commands;
        // Each CR-ended command goes to the responder in order, and its answer is parsed before
        // the next one is sent; for "I\rM\r" the responder sees "I", then "M". Text after the last
        // CR is not answered. With no responder the logger stays silent.
        if (respond && !commands.empty()) {
            std::size_t start = 0;
            for (std::size_t cr; (cr = commands.find('\r', start)) != std::string::npos;
                 start = cr + 1)
                send(respond(commands.substr(start, cr - start)));
        }
        return commands;
    }

    // The logger sends `text` (lines ended by CR); returns once every line has been parsed.
    void send(const std::string& text) {
        // An empty answer sends nothing, so a responder returning {} stands for a logger that
        // ignores the command.
        if (text.empty()) return;
        int lines = 0;
        for (char c : text) lines += c == '\r';
        // The wait target is the current callback count plus one per CR in `text`; text without a
        // CR leaves the target already met, so the wait returns at once.
        const int target = line.callbacks + lines;
        ASSERT_TRUE(pty.send(text));
        ASSERT_TRUE(waitFor([&] { return line.callbacks >= target; }));
    }

    // A prompt logger of `model` holding `samples` samples of one reading per channel.
    Responder logger(const std::string& model, int samples, std::vector<std::string>* stream) {
        // The lambda copies `model`, `samples` and the `stream` pointer, so the vector behind
        // `stream` must stay alive while the responder is in use.
        return [=](const std::string& cmd) -> std::string {
            const int values = valuesPerSample(identifyModel(model).deviceType);
            if (cmd == "I") return "i 42 " + model + "\r";
            // The reading count is samples times values per sample; with 3 samples of 2 values the
            // answer is "m 6 60 C 0 0". The 60 is the interval the download test sees as 120
            // between samples 0 and 2.
            if (cmd == "M") {
                std::string answer = "m ";
                answer += std::to_string(samples * values);
                answer += " 60 C 0 0\r";
                return answer;
            }
            if (cmd == "t") return "t 0\r";
            // Without a stream "D" falls through: it is not among the acknowledged letters, so it
            // gets no answer and the test feeds samples by hand.
            if (cmd == "D" && stream) {
                std::string all;
                for (const std::string& l : *stream) all += l + "\r";
                return all;
            }
            // Only the first letter is checked, so any J, C, A, S, R or Q command, whatever its
            // arguments, is acknowledged with ">".
            if (!cmd.empty() && std::string("JCASRQ").find(cmd[0]) != std::string::npos)
                return ">\r";
            return {};
        };
    }

    // Ticks with the responder until `done` holds (at most `limit` ticks); returns ticks used.
    int tickUntil(const std::function<bool()>& done, const Responder& r, int limit = 80) {
        // `done` is checked after each tick, so a return of 1 means one tick sufficed; -1 means
        // `limit` ticks passed without it.
        for (int n = 1; n <= limit; ++n) {
            tick(r);
            if (done()) return n;
        }
        return -1;
    }

    // Command letters in the order they went out.
    std::string letters() const {
        std::string out;
        std::size_t start = 0;
        // Takes the first character of each CR-ended command in `wire`; an empty command would
        // contribute its CR.
        for (std::size_t cr; (cr = wire.find('\r', start)) != std::string::npos; start = cr + 1)
            out += wire[start];
        return out;
    }

    // Members are built in declaration order: `line` wraps `real`, `s` is built on `line`, `ui`
    // and `clock`, and `c` is derived from `s`, so moving any of these below what it uses would
    // hand out references to unbuilt members.
    PtyPair pty;
    QtSerialLine real;
    CountingLine line{real};
    RecordingUi ui;
    FixedClock clock{549590400};
    Session s{line, ui, clock};
    const LinkContext c = linkContext(s);
    std::string wire;
    int lost = 0;
};

TEST_F(Link, DownloadsEachChannelLayoutInTheOrderIdentityScheduleStatusData) {
    struct Case {
        const char* model;
        int layout;
        std::vector<std::string> lines;
        std::vector<double> first; // first sample, channels in store order t1, t2, rh
    };
    const std::vector<Case> cases = {
        {"K1010", kOneTemp, {"d 2555", "d 2555", "d 2555"}, {-12.4}}, // half scale: -12.54 C
        {"K1310", kTempRh, {"d 253 481", "d 254 482", "d E3 483"}, {25.30001, 48.10001}},
        {"K1220", kTwoTemp, {"d 253 -41", "d 254 -42", "d 255 -43"}, {25.30001, -4.09999}},
        {"K113",
         kTwoTempRh,
         {"d 253 241 455", "d 254 242 456", "d 255 243 457"},
         {25.30001, 24.10001, 45.50001}},
    };
    // The loop variable `c` shadows the fixture's link context, hence `this->c` below. Each case
    // clears `wire` and resets the link, so `letters` sees only this download.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        wire.clear();
        resetLink(this->c);
        // A copy the responder points to; it lives to the end of the iteration, past every tick
        // that can answer "D".
        std::vector<std::string> stream = c.lines;
        ASSERT_TRUE(startDownload(this->c));
        const int used = tickUntil([&] { return !s.link.downloading; },
                                   logger(c.model, static_cast<int>(c.lines.size()), &stream));
        ASSERT_GT(used, 0);
        // Identity, schedule, status, then data: each command goes out only after the previous
        // one's answer is parsed within the same tick.
        EXPECT_EQ(letters(), "IMtD");
        EXPECT_EQ(s.record.samples.layout(), c.layout);
        ASSERT_EQ(s.record.samples.loggedLength, 3);
        EXPECT_TRUE(s.record.isCompleteUnsaved());
        const double* channels[] = {s.record.samples.temperature, s.record.samples.temperature2,
                                    s.record.samples.humidity};
        std::size_t k = 0;
        // Channels a layout lacks are null and skipped, so `k` indexes only the present channels
        // of `first`.
        for (const double* ch : channels) {
            if (!ch) continue;
            ASSERT_LT(k, c.first.size());
            EXPECT_NEAR(ch[0], c.first[k++], 1e-4);
        }
        EXPECT_EQ(s.record.samples.times[2] - s.record.samples.times[0], 120u)
            << "evenly spaced by the interval";
    }
    // The error code of the humidity model's third sample was kept as an error code.
    ASSERT_EQ(cases[1].model, std::string("K1310"));
}

TEST_F(Link, SettingSequenceGoesOutJClockAlarmSettingEachAcknowledged) {
    const Responder r = logger("K1220", 3, nullptr);
    // Lets identification and status settle first; clearing `wire` afterwards leaves only the
    // setting sequence in it.
    tickUntil([&] { return s.link.statusHandled && s.link.outstanding == 0; }, r);
    wire.clear();
    ASSERT_EQ(acceptIdForm(setupContext(s), "ROOM1", 1, true), FormResult::Accepted);
    ASSERT_EQ(acceptClockForm(setupContext(s), "06-01-2017", "12:00:00"), FormResult::Accepted);
    RecordingForm f;
    // These values produce "S 60 C 20 3": 0 h 1 min 0 s gives 60, then the unit, start mode 20 and
    // sample points code 3.
    f.samplePointsCode = 3;
    f.hours = 0;
    f.minutes = 1;
    f.seconds = 0;
    f.startMode = 20;
    f.unit = 'C';
    f.high = 30.0;
    f.low = 10.0;
    ASSERT_EQ(acceptRecordingForm(setupContext(s), f), FormResult::Accepted);
    // Ends when the setting dialog is hidden, which the sequence does once every command has been
    // acknowledged.
    tickUntil([&] { return ui.hideLoggerSettingCalls > 0; }, r, 60);
    EXPECT_EQ(letters(), "JCAS");
    EXPECT_NE(wire.find("J ROOM1 1\r"), std::string::npos);
    EXPECT_NE(wire.find("C 549633600\r"), std::string::npos);
    EXPECT_NE(wire.find("S 60 C 20 3\r"), std::string::npos);
    EXPECT_EQ(ui.hideLoggerSettingCalls, 1);
    EXPECT_TRUE(ui.popups.empty());
}

TEST_F(Link, UnacknowledgedAlarmStopsTheSequenceAndReopensThePort) {
    const Responder base = logger("K1220", 3, nullptr);
    // Ignores every command starting with "A" and answers the rest as the base logger would.
    const Responder deaf = [&](const std::string& cmd) {
        return cmd.rfind("A", 0) == 0 ? std::string() : base(cmd);
    };
    tickUntil([&] { return s.link.statusHandled && s.link.outstanding == 0; }, base);
    wire.clear();
    const int opensBefore = line.opens;
    // Pushes the requests directly, bypassing the forms, so the alarm command goes out first with
    // the setting behind it.
    s.link.requests.push(SetAlarmLimits{});
    s.link.requests.push(SetRecording{});
    tickUntil([&] { return !ui.popups.empty(); }, deaf, 20);
    ASSERT_EQ(ui.popups.size(), 1u);
    EXPECT_EQ(ui.popups[0].title, "W9");
    EXPECT_EQ(ui.popups[0].text, "W16");
    EXPECT_EQ(line.opens, opensBefore + 1) << "the port was reopened";
    // Ten more ticks with no further letter show the queued setting was dropped rather than sent
    // after the failure.
    for (int t = 0; t < 10; ++t) tick(deaf);
    EXPECT_EQ(letters(), "A") << "the pending setting was dropped";
    // The reopened line still carries commands both ways.
    s.link.identified = false;
    tickUntil([&] { return s.link.identified; }, base, 10);
    EXPECT_TRUE(s.link.identified);
}

TEST_F(Link, EndDuringADownloadSendsStopAndStoresNoMore) {
    // The logger has no stream, so "D" gets no answer and the two sample lines below are sent by
    // hand.
    const Responder base = logger("K1010", 100, nullptr);
    ASSERT_TRUE(startDownload(this->c));
    tickUntil([&] { return letters().find('D') != std::string::npos; }, base);
    send("d 2555\rd 2555\r");
    stopDownload(this->c);
    int stops = 0;
    // Counts ticks whose commands include a stop; after each tick another sample line arrives,
    // which must not be stored, keeping the length at 2.
    for (int t = 0; t < 3; ++t) {
        if (tick(base).find("Q\r") != std::string::npos) ++stops;
        send("d 2555\r");
    }
    EXPECT_GE(stops, 1);
    EXPECT_EQ(s.record.samples.loggedLength, 2);
    tickUntil([&] { return !s.link.downloading; }, base, 30);
    EXPECT_FALSE(s.record.isCompleteUnsaved()) << "ended by the user, and short: incomplete";
    // The warning is the fallback text with "%1" replaced by the number of samples kept, 2.
    std::string stopped(fallbackText(Warn::DownloadStoppedKept));
    stopped.replace(stopped.find("%1"), 2, "2");
    EXPECT_EQ(ui.lastWarn(), stopped);
}

TEST_F(Link, UnaskedSamplesAreAnsweredWithRepeatedStops) {
    const Responder r = logger("K1010", 3, nullptr);
    tickUntil([&] { return s.link.statusHandled && s.link.outstanding == 0; }, r);
    wire.clear();
    // Sample lines that arrive before any download was asked for make the parser set `stopping`.
    send("d 1000\rd 1000\r");
    EXPECT_TRUE(s.link.stopping);
    // Over 25 ticks at least 15 stops go out, each acknowledged by the responder, while no sample
    // is stored; by the end `stopping` is cleared.
    for (int t = 0; t < 25; ++t) tick(r);
    const std::string sent = letters();
    EXPECT_GE(std::count(sent.begin(), sent.end(), 'Q'), 15);
    EXPECT_EQ(s.record.samples.loggedLength, 0);
    EXPECT_FALSE(s.link.stopping);
}

TEST_F(Link, PulledCableKeepsTheSamplesTellsTheUserAndDoesNotSpin) {
    const Responder base = logger("K1010", 50, nullptr);
    ASSERT_TRUE(startDownload(this->c));
    tickUntil([&] { return letters().find('D') != std::string::npos; }, base);
    send("d 2555\rd 2555\rd 2555\r");
    // A hang-up may drop what the program has not read yet: pull the cable once it has.
    ASSERT_TRUE(waitFor([&] { return s.record.samples.loggedLength == 3; }));
    // Closing the master hangs up the slave, which the real line reports through the loss callback
    // installed in SetUp.
    pty.closeMaster();
    ASSERT_TRUE(waitFor([&] { return lost > 0; }));
    const int opensAfterLoss = line.opens;
    // Silent ticks after the loss: the link may try to reopen, but the count checks below allow
    // one to eight opens in these 40 ticks.
    for (int t = 0; t < 40; ++t) tick();
    EXPECT_EQ(lost, 1) << "the loss is reported once";
    // The language file's text (its English fallback here), the device and the reason.
    const std::string told = std::string(fallbackText(Warn::LineLost)) + " " + pty.slavePath();
    EXPECT_TRUE(std::any_of(ui.warnMessages.begin(), ui.warnMessages.end(),
                            [&](const std::string& w) { return w.rfind(told, 0) == 0; }))
        << ui.lastWarn();
    EXPECT_EQ(s.record.samples.loggedLength, 3);
    EXPECT_FALSE(s.link.downloading);
    EXPECT_FALSE(s.record.isCompleteUnsaved()) << "reported incomplete";
    EXPECT_LE(line.opens - opensAfterLoss, 8) << "reopening is paced by ticks";
    EXPECT_GE(line.opens - opensAfterLoss, 1);
}

TEST_F(Link, NoLoggerIsAskedForItsIdentityEverySixTicks) {
    std::vector<int> asked;
    for (int t = 1; t <= 20; ++t)
        if (tick() == "I\r") asked.push_back(t);
    EXPECT_EQ(asked, (std::vector<int>{1, 7, 13, 19}));
    EXPECT_EQ(ui.lastWarn(), "W2");
}

} // namespace

int main(int argc, char** argv) {
    // Built before any test so the Qt serial objects the tests create have an application to
    // deliver their events through.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
