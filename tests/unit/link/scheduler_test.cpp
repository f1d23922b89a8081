// The link scheduler driven tick by tick against a recording serial line: which command goes out
// on which tick, how outstanding commands are judged, and how downloads and stops end.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/link/download.h"
#include "core/link/scheduler.h"
#include "fakes.h"
#include "scopedtz.h"

using namespace yavlo::link;
using namespace yavlo::record;
using namespace yavlo::config;
using namespace yavlo::setup;

using namespace yavlo;
using yavlo::test::SessionFixture;

namespace {

// Sets up the link as if the port were open: the context is built on the session, the link is
// reset, and lines the fake receives on port 1 go straight to `onLineReceived`, so
// `serial.receive` acts at once, between ticks.
class Scheduler : public ::testing::Test, public SessionFixture {
protected:
    // Built in the member initializer, after the SessionFixture base (and its session) exists but
    // before the constructor body runs.
    LinkContext c = linkContext(s);

    Scheduler() {
        yavlo::test::numberTexts(s.texts);
        s.texts.wPoints = "points";
        s.link.portOpen = true;
        resetLink(c);
        // Port 1 is the port the callback is installed on, and the reopen logs below show the link
        // working on it.
        serial.InstallComCallback(1, [this](int p) { onLineReceived(c, p); });
    }

    // Runs one tick and returns what was written during it.
    std::string tick() {
        // One timer tick of the link; whatever it wrote is taken from the fake, so each call
        // returns only that tick's output.
        onTick(c);
        return serial.takeWritten();
    }

    // Ticks until something is written (at most `limit` ticks); returns the tick count used.
    int ticksUntilWrite(std::string& written, int limit = 30) {
        // Counting starts at 1, so a write on the first tick returns 1; -1 means nothing went out
        // within `limit` ticks.
        for (int i = 1; i <= limit; ++i) {
            written = tick();
            if (!written.empty()) return i;
        }
        return -1;
    }

    // A logger that answers identity, schedule and status at once.
    void answer(const std::string& written, const std::string& model = "K1220",
                const std::string& schedule = "m 6 60 C 0 0") {
        // Answers go in at once, so every reply is handled before the next tick runs.
        if (written == "I\r") serial.receive("i 12345 " + model);
        if (written == "M\r") serial.receive(schedule);
        if (written == "t\r") serial.receive("t 0");
    }

    // Brings the link to ready with a prompt logger; returns the ticks used.
    int handshake(const std::string& model = "K1220",
                  const std::string& schedule = "m 6 60 C 0 0") {
        int n = 0;
        // The first loop answers I, M and t until the status has been handled; the cap of 40 keeps
        // a broken link from hanging the test.
        while (!s.link.statusHandled && n < 40) {
            const std::string w = tick();
            ++n;
            answer(w, model, schedule);
        }
        // Let the status command run out its five ticks.
        while (s.link.outstanding != 0 && n < 40) {
            tick();
            ++n;
        }
        return n;
    }
};

// With no answers at all, "I" goes out on ticks 1, 7, 13 and so on. The warning W2 comes on tick
// 19 and again on 35, sixteen ticks apart.
TEST_F(Scheduler, AbsentLoggerIsAskedEverySixTicksAndWarnedEverySixteen) {
    std::vector<int> identityTicks;
    std::vector<int> warnTicks;
    for (int t = 1; t <= 40; ++t) {
        const std::size_t warnsBefore = ui.warnMessages.size();
        if (tick() == "I\r") identityTicks.push_back(t);
        if (ui.warnMessages.size() > warnsBefore) {
            EXPECT_EQ(ui.lastWarn(), "W2");
            warnTicks.push_back(t);
        }
    }
    EXPECT_EQ(identityTicks, (std::vector<int>{1, 7, 13, 19, 25, 31, 37}));
    // Every sixteen ticks, once an identity request has gone unanswered (tick 6).
    EXPECT_EQ(warnTicks, (std::vector<int>{19, 35}));
}

// With a prompt logger the three commands go out on consecutive ticks, because each answer
// acknowledges at once, apart from the status.
TEST_F(Scheduler, PromptLoggerIsAskedIdentityScheduleStatusThenWaitsOutTheStatus) {
    std::vector<std::pair<int, std::string>> sent;
    for (int t = 1; t <= 12; ++t) {
        const std::string w = tick();
        if (!w.empty()) sent.emplace_back(t, w);
        answer(w);
        // By tick 3 "t" has gone out and its answer has arrived, yet it stays outstanding.
        if (t == 3) {
            // The status answer is handled at once but does not acknowledge.
            EXPECT_TRUE(s.link.statusHandled);
            EXPECT_EQ(s.link.outstanding, 't');
        }
    }
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], std::make_pair(1, std::string("I\r")));
    EXPECT_EQ(sent[1], std::make_pair(2, std::string("M\r")));
    EXPECT_EQ(sent[2], std::make_pair(3, std::string("t\r")));
    EXPECT_EQ(sent.size(), 3u) << "nothing else is pending";
    // Type 14 is the device type the link takes for model K1220.
    EXPECT_EQ(s.logger.deviceType, 14);
    ASSERT_FALSE(ui.lockCalls.empty());
    // The UI's lock calls record each lock (true) or unlock (false).
    EXPECT_FALSE(ui.lockCalls.back()) << "a status of 0 unlocks the settings";

    // Once idle again (tick 9), a pending request goes out.
    s.link.requests.push(SetIdentifier{"ROOM1", 0});
    EXPECT_EQ(tick(), "J ROOM1 0\r");
}

TEST_F(Scheduler, StartReidentifiesBeforeTheDownloadAndSilenceEndsIt) {
    // K113 takes three values per sample, so 9 readings announce three samples.
    handshake("K113", "m 9 60 C 0 0"); // three values per sample: three samples expected
    ASSERT_TRUE(startDownload(c));
    std::string order;
    // Starting a download sends I, M and t again before "D", so the record is built from the
    // logger as it is now.
    for (int t = 0; t < 40 && order.find('D') == std::string::npos; ++t) {
        const std::string w = tick();
        if (!w.empty()) order += w[0];
        answer(w, "K113", "m 9 60 C 0 0");
    }
    EXPECT_EQ(order, "IMtD");
    for (const char* line : {"d 253 241 455", "d 254 242 456", "d 255 243 457"})
        serial.receive(line);
    EXPECT_EQ(s.record.samples.loggedLength, 3);
    // Each received sample restarts the silence count. The download ends on the sixteenth silent
    // tick and reports M3.
    for (int t = 0; t < 15; ++t) tick();
    EXPECT_TRUE(s.link.downloading) << "fifteen silent ticks count down first";
    tick();
    EXPECT_FALSE(s.link.downloading);
    EXPECT_TRUE(s.record.isCompleteUnsaved());
    EXPECT_EQ(ui.lastUser(), "M3");
}

// A logger whose clock was set here keeps the zone and offset it was set with; its record takes
// them even when its first sample lies in another season. A logger not set here is assumed in the
// PC's zone at its first sample.
TEST_F(Scheduler, TheClockSetHereGivesTheDownloadItsZone) {
    // The zone is set only for this test's scope, so the summer and winter offsets below are
    // Berlin's.
    const test::ScopedTz tz("Europe/Berlin");
    clock.value = 549590400; // 2017-06-01 00:00:00, summer time
    handshake("K1010", "m 3 60 C 0 0");
    // Setting the clock stores the zone and offset under the logger id once the ">" acknowledges
    // it.
    s.link.requests.push(SetClock{clock.value});
    std::string w;
    ASSERT_GT(ticksUntilWrite(w), 0);
    ASSERT_EQ(w[0], 'C');
    serial.receive(">");
    // Summer time in Berlin gives the two-hour offset.
    const yavlo::timezone::TimeBasis setHere{"Europe/Berlin", std::chrono::hours{2}, false};
    EXPECT_EQ(s.clockSettings.byLogger["12345"], setHere);

    // The record begins when "D" goes out; its first sample is 2000-01-01, winter.
    auto downloadedBasis = [&] {
        EXPECT_TRUE(startDownload(c));
        for (int t = 0; t < 40 && w != "D\r"; ++t) {
            w = tick();
            answer(w, "K1010", "m 3 60 C 0 0");
        }
        EXPECT_EQ(w, "D\r");
        // Clearing `w` lets the loop run again when the lambda is called a second time.
        w.clear();
        for (int t = 0; t < 20; ++t) tick();
        return s.record.timeBasis;
    };
    EXPECT_EQ(downloadedBasis(), setHere);
    // Without a stored clock setting, the record's first sample in winter takes Berlin's one-hour
    // offset.
    s.clockSettings.byLogger.clear();
    EXPECT_EQ(downloadedBasis(),
              (yavlo::timezone::TimeBasis{"Europe/Berlin", std::chrono::hours{1}, true}));
}

TEST_F(Scheduler, EndOfDownloadDrainsLinesStillQueued) {
    handshake("K1010", "m 3 60 C 0 0");
    ASSERT_TRUE(startDownload(c));
    std::string w;
    for (int t = 0; t < 40 && w != "D\r"; ++t) {
        w = tick();
        answer(w, "K1010", "m 3 60 C 0 0");
    }
    ASSERT_EQ(w, "D\r");
    serial.receive("d 2555");
    // Two lines arrive but their callbacks have not run yet.
    serial.inQueue += "d 2555\rd 2555\r";
    for (int t = 0; t < 16; ++t) tick();
    EXPECT_EQ(s.record.samples.loggedLength, 3);
    EXPECT_TRUE(s.record.isCompleteUnsaved());
}

// "A" and "S" go out one after the other, and the ">" to "S" brings M9. Once "S" has run out its
// five ticks, the setting window is hidden once and sending ends.
TEST_F(Scheduler, AlarmAndSettingAreSentInTurnAndAnAcknowledgedSettingHidesTheWindow) {
    handshake();
    s.link.requests.push(SetAlarmLimits{});
    s.link.requests.push(SetRecording{});
    std::string w;
    ASSERT_GT(ticksUntilWrite(w), 0);
    EXPECT_EQ(w[0], 'A');
    serial.receive(">");
    int waited = 0;
    do {
        w = tick();
        ++waited;
    } while (w.empty() && waited < 10);
    // "A" is held five ticks even though it was acknowledged; "S" goes out on the sixth tick.
    EXPECT_EQ(waited, 6) << "A is held five ticks, S goes out on the next idle tick";
    EXPECT_EQ(w[0], 'S');
    serial.receive(">");
    EXPECT_EQ(ui.lastUser(), "M9");
    for (int t = 0; t < 5; ++t) tick();
    EXPECT_EQ(ui.hideLoggerSettingCalls, 1);
    EXPECT_FALSE(s.link.sendingSettings);
    EXPECT_TRUE(ui.popups.empty());
}

// "A" goes unanswered for five ticks. The failure popup W9 with W16 appears, the queued setting is
// dropped, sending ends, and the port is closed and reopened.
TEST_F(Scheduler, UnacknowledgedAlarmStopsTheSequenceDropsTheSettingAndReopensThePort) {
    handshake();
    s.link.requests.push(SetAlarmLimits{});
    s.link.requests.push(SetRecording{});
    std::string w;
    ASSERT_GT(ticksUntilWrite(w), 0);
    ASSERT_EQ(w[0], 'A');
    // Clearing the log leaves only what the failure does to the port.
    serial.log.clear();
    for (int t = 0; t < 5; ++t) tick();
    ASSERT_EQ(ui.popups.size(), 1u);
    EXPECT_EQ(ui.popups[0].title, "W9");
    EXPECT_EQ(ui.popups[0].text, "W16");
    EXPECT_EQ(ui.lastWarn(), "W16");
    EXPECT_FALSE(s.link.requests.has<SetRecording>());
    EXPECT_FALSE(s.link.sendingSettings);
    EXPECT_EQ(serial.log, (std::vector<std::string>{"close 1", "open 1", "time 1", "flushin 1",
                                                    "flushout 1", "callback 1"}));
    // The dropped setting never goes out later.
    for (int t = 0; t < 10; ++t) EXPECT_NE(tick(), "S\r");
    EXPECT_EQ(ui.hideLoggerSettingCalls, 0);
}

// Stopping sends "Q". Samples that arrive during the stop are not stored. The short record ends
// incomplete, with one warning that gives the number of samples kept.
TEST_F(Scheduler, EndDuringDownloadSendsStopAndLaterSamplesOnlyKeepTheLineAlive) {
    handshake("K1010", "m 100 60 C 0 0");
    ASSERT_TRUE(startDownload(c));
    std::string w;
    for (int t = 0; t < 40 && w != "D\r"; ++t) {
        w = tick();
        answer(w, "K1010", "m 100 60 C 0 0");
    }
    serial.receive("d 2555");
    serial.receive("d 2555");
    stopDownload(c);
    EXPECT_TRUE(s.link.stopping);
    std::string sent;
    for (int t = 0; t < 3; ++t) {
        sent += tick();
        // These samples only keep the line counted as alive; the stored count stays at 2.
        serial.receive("d 2555");
    }
    EXPECT_NE(sent.find("Q\r"), std::string::npos);
    EXPECT_EQ(s.record.samples.loggedLength, 2) << "samples after End are not stored";
    // The stop and the silence afterwards run out within these ticks.
    for (int t = 0; t < 17; ++t) tick();
    EXPECT_FALSE(s.link.downloading);
    EXPECT_FALSE(s.record.isCompleteUnsaved()) << "a short record is incomplete, stopped or not";
    // Said once, for the download: stopped, and how many samples were kept.
    std::string stopped(fallbackText(Warn::DownloadStoppedKept));
    // "%1" in the text is replaced by the number of samples kept, here 2.
    stopped.replace(stopped.find("%1"), 2, "2");
    EXPECT_EQ(ui.lastWarn(), stopped);
    ASSERT_EQ(ui.popups.size(), 1u);
    EXPECT_EQ(ui.popups[0].title, fallbackText(Warn::DownloadTitle));
    EXPECT_EQ(ui.popups[0].text, stopped);
}

TEST_F(Scheduler, UnaskedSamplesStartATwentyTickStopWithRepeatedQ) {
    handshake();
    // Samples arriving with no download asked start a stop of 20 ticks and store nothing.
    serial.receive("d 1 2");
    EXPECT_TRUE(s.link.stopping);
    EXPECT_EQ(s.link.stopTicksLeft, 20);
    EXPECT_EQ(s.record.samples.loggedLength, 0);
    int stops = 0;
    for (int t = 0; t < 30; ++t) {
        const std::string w = tick();
        if (w == "Q\r") {
            ++stops;
            // A prompt answers every "Q", and "Q" keeps being sent while the stop lasts.
            serial.receive(">");
        }
    }
    EXPECT_GE(stops, 15);
    EXPECT_FALSE(s.link.stopping) << "the stop lasts twenty ticks at most";
}

// Samples that arrive after the download starts but before "D" went out are not part of the
// record. They are stopped, the stop does not end the download, and the real record is taken after
// "D".
TEST_F(Scheduler, SamplesBeforeTheRequestAreStoppedAndNeverStored) {
    handshake("K1220", "m 6 60 C 0 0");
    ASSERT_TRUE(startDownload(c));
    ASSERT_EQ(tick(), "I\r");
    answer("I\r");
    // An old stream arrives before "D" went out: stopped, not stored, and the download waits
    // for the stop instead of ending in the silence it ordered.
    for (const char* line : {"d 900 901", "d 902 903"}) serial.receive(line);
    EXPECT_EQ(s.record.samples.loggedLength, 0);
    EXPECT_TRUE(s.link.stopping);
    std::string order;
    for (int t = 0; t < 40 && order.find('D') == std::string::npos; ++t) {
        const std::string w = tick();
        if (!w.empty()) order += w[0];
        if (w == "Q\r") serial.receive(">");
        answer(w, "K1220", "m 6 60 C 0 0");
        // The silence that follows the stop must not end the download before "D" has been sent.
        ASSERT_TRUE(s.link.downloading) << "ended during the stop, tick " << t;
    }
    // "I" went out before the stop; after the run of "Q"s the handshake goes on with M and t, and
    // then "D".
    EXPECT_EQ(order.substr(order.find_first_not_of('Q')), "MtD");
    EXPECT_GE(std::count(order.begin(), order.end(), 'Q'), 15);
    // The answer to "D" is the record, from its first sample on.
    s.record.firstSampleTime = 1000;
    for (const char* line : {"d 253 -41", "d 254 -42", "d 255 -43"}) serial.receive(line);
    for (int t = 0; t < 16; ++t) tick();
    EXPECT_FALSE(s.link.downloading);
    ASSERT_EQ(s.record.samples.loggedLength, 3);
    EXPECT_NEAR(s.record.samples.temperature[0], 25.3, 1e-4);
    EXPECT_EQ(s.record.samples.times[0], 1000u);
    EXPECT_TRUE(s.record.isCompleteUnsaved());
    EXPECT_EQ(ui.lastUser(), "M3");
}

TEST_F(Scheduler, ALineTheLoggerNeverFinishedIsCountedNotStored) {
    handshake("K1220", "m 6 60 C 0 0");
    ASSERT_TRUE(startDownload(c));
    std::string w;
    for (int t = 0; t < 40 && w != "D\r"; ++t) {
        w = tick();
        answer(w, "K1220", "m 6 60 C 0 0");
    }
    ASSERT_EQ(w, "D\r");
    serial.receive("d 201 166");
    serial.receive("d 202 167");
    // The last line has no carriage return, so it is never handed over as a line. At the end it is
    // counted as cut off, not stored.
    serial.inQueue += "d 203 16"; // "d 203 168" cut off, then silence
    for (int t = 0; t < 16; ++t) tick();
    EXPECT_FALSE(s.link.downloading);
    EXPECT_EQ(s.record.samples.loggedLength, 2);
    EXPECT_EQ(s.link.cutOffLines, 1);
    EXPECT_FALSE(s.record.isCompleteUnsaved());
    // All three places are accounted for, so no sample is missing: the record is damaged.
    EXPECT_EQ(ui.lastWarn(), std::string(fallbackText(Warn::RecordNotComplete)) + " 1 " +
                                 std::string(fallbackText(Warn::SampleLinesCutOff)));
}

TEST_F(Scheduler, WithoutAScheduleOrAfterAStopBeforeDNoDataAreAskedAndNothingIsComplete) {
    struct Case {
        const char* what;
        bool stopEarly;
        bool answersM;
    };
    const std::string notStarted(fallbackText(Warn::NoDownloadStarted));
    std::string stopped(fallbackText(Warn::DownloadStoppedKept));
    stopped.replace(stopped.find("%1"), 2, "0");
    // Both ways, no "D" ever goes out: either M is never answered, or the user stops before "D".
    for (const Case& c : {Case{"silent M", false, false}, Case{"stop before D", true, true}}) {
        SCOPED_TRACE(c.what);
        test::RecordingUi fresh;
        // A separate session on the same serial fake and clock but with its own UI, so only this
        // case's messages are counted.
        Session t(serial, fresh, clock);
        applyStartupDefaults(t);
        yavlo::test::numberTexts(t.texts);
        t.link.portOpen = true;
        const LinkContext tc = linkContext(t);
        // The callback is bound again to this session's context; `tc` outlives every receive in
        // the loop.
        serial.InstallComCallback(1, [&tc](int p) { onLineReceived(tc, p); });
        ASSERT_TRUE(startDownload(tc));
        std::string sent;
        for (int n = 0; n < 40; ++n) {
            onTick(tc);
            const std::string w = serial.takeWritten();
            sent += w;
            if (w == "I\r") serial.receive("i 12345 K1220");
            if (w == "M\r" && c.answersM) serial.receive("m 6 60 C 0 0");
            // The stop comes right after the first tick, while the handshake is still running.
            if (c.stopEarly && n == 0) stopDownload(tc);
        }
        EXPECT_FALSE(t.link.downloading);
        EXPECT_EQ(sent.find('D'), std::string::npos) << sent;
        EXPECT_FALSE(t.record.isCompleteUnsaved());
        EXPECT_EQ(std::count(fresh.userMessages.begin(), fresh.userMessages.end(), "M3"), 0);
        // Said once, and it says that no download started (or that the user stopped it).
        const std::string& said = c.stopEarly ? stopped : notStarted;
        // Exactly one warning: "no download started" for the silent M, or "stopped with 0 kept"
        // for the early stop.
        EXPECT_EQ(std::count(fresh.warnMessages.begin(), fresh.warnMessages.end(), said), 1);
    }
}

// No "t" answer ever comes for K117, yet the status ends up handled and the last lock call still
// locks the settings.
TEST_F(Scheduler, ModelFifteenStaysLockedWithoutAStatusAnswer) {
    std::string w;
    for (int t = 0; t < 20; ++t) {
        w = tick();
        if (w == "I\r") serial.receive("i 1 K117");
        if (w == "M\r") serial.receive("m 6 60 C 0 0");
    }
    EXPECT_TRUE(s.link.statusHandled);
    ASSERT_FALSE(ui.lockCalls.empty());
    EXPECT_TRUE(ui.lockCalls.back());
}

// The read goes out for the window. When it goes unanswered for five ticks, the window flag is
// cleared, nothing is left queued, and the window gets no answer. The NoCalibrationAnswer warning
// is the last one shown.
TEST_F(Scheduler, CalibrationReadWithoutAnswerDoesNotWaitForever) {
    handshake("K1200");
    s.link.requests.push(ReadCalibration{true});
    std::string w;
    ASSERT_GT(ticksUntilWrite(w), 0);
    EXPECT_EQ(w, "r\r");
    EXPECT_TRUE(s.link.calibrationForWindow);
    for (int t = 0; t < 5; ++t) tick();
    EXPECT_FALSE(s.link.calibrationForWindow);
    EXPECT_TRUE(s.link.requests.empty());
    EXPECT_TRUE(ui.calibrationAnswers.empty());
    EXPECT_EQ(ui.lastWarn(), s.warn(Warn::NoCalibrationAnswer)) << "the user is told, last";
}

TEST_F(Scheduler, AnsweredCalibrationReadsAndWritesEndQuietly) {
    handshake("K1310");
    struct Step {
        std::optional<Command> request; // none: the read-back follows the write by itself
        const char* command;
        const char* answer; // nullptr: the logger only prompts
    };
    WriteCalibration write; // what the window's Set asks for
    write.zero = "-1";
    write.slope = "12";
    // A read for the window, a write answered only by a prompt, and the read-back that the write
    // queues by itself.
    const Step steps[] = {
        {ReadCalibration{true}, "r\r", "r -3.5 10.0"},
        {write, "R -1 12\r", nullptr},
        {std::nullopt, "r\r", "r -1 12"},
    };
    for (const Step& st : steps) {
        if (st.request) s.link.requests.push(*st.request);
        std::string w;
        ASSERT_GT(ticksUntilWrite(w), 0);
        EXPECT_EQ(w, st.command);
        // A step with no answer text gets a plain prompt.
        serial.receive(st.answer ? st.answer : ">");
        for (int t = 0; t < 5; ++t) tick();
        if (st.request && std::holds_alternative<WriteCalibration>(*st.request)) {
            // After the write, the read-back waits in the queue marked as not for the window.
            const ReadCalibration* readBack = s.link.requests.find<ReadCalibration>();
            ASSERT_NE(readBack, nullptr);
            EXPECT_FALSE(readBack->forWindow);
        }
    }
    // The window sees one answer per read, flagged by whether that read was for it: the first read
    // was, the read-back was not.
    EXPECT_EQ(ui.calibrationAnswers, (std::vector<bool>{true, false}));
    EXPECT_TRUE(ui.popups.empty()) << "no failure is reported for answered commands";
    EXPECT_TRUE(ui.warnMessages.empty());
    EXPECT_EQ(std::count(serial.log.begin(), serial.log.end(), "close 1"), 0) << "no reopen";
}

TEST_F(Scheduler, LostLineKeepsSamplesAndIsReopenedWithoutSpinning) {
    handshake("K1010", "m 10 60 C 0 0");
    ASSERT_TRUE(startDownload(c));
    std::string w;
    for (int t = 0; t < 40 && w != "D\r"; ++t) {
        w = tick();
        answer(w, "K1010", "m 10 60 C 0 0");
    }
    serial.receive("d 2555");
    serial.receive("d 2555");
    int failingOpens = 0;
    // From here every open fails, and each attempt is counted.
    serial.openFor = [&](int) {
        ++failingOpens;
        return -1;
    };
    s.texts.warn[static_cast<std::size_t>(Warn::LineLost)] = "Lost:";
    // The reason is appended to the LineLost text after a space.
    lineLost(c, "/dev/ttyUSB0 (gone)");
    EXPECT_EQ(ui.lastWarn(), "Lost: /dev/ttyUSB0 (gone)");
    // The lost line ends the download with the two samples kept, reported as incomplete. The test
    // requires between 2 and 8 failed reopen attempts over thirty ticks, so reopening is paced
    // rather than tried on every tick.
    for (int t = 0; t < 30; ++t) tick();
    EXPECT_EQ(s.record.samples.loggedLength, 2);
    EXPECT_FALSE(s.link.downloading);
    EXPECT_FALSE(s.record.isCompleteUnsaved()) << "a short record is reported incomplete";
    EXPECT_GE(failingOpens, 2);
    EXPECT_LE(failingOpens, 8) << "reopening is paced, not a busy loop";
    // With the open override removed, the next reopen succeeds and clears the lost state.
    serial.openFor = nullptr;
    for (int t = 0; t < 8; ++t) tick();
    EXPECT_FALSE(s.link.portLost);
    EXPECT_TRUE(s.link.portOpen);
}

} // namespace
