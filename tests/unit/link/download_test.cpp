/*
 * Tests how a download turns logger lines into a record: scaled and thermistor sample decoding,
 * time stamps, running extremes, store capacity, identity and schedule display, the completeness
 * verdict at the end, and the Start, End and title-clear actions. The Decode fixture fills every
 * message and warning slot with a placeholder ("MSG3", "WARN10") so each test can tell which text
 * the code chose. Most tests call the link functions directly through a LinkContext built from the
 * fixture's session. They then read back the session's record and link state and what the
 * recording UI captured. A few feed whole lines through applyLine or the serial fake, so the
 * parser, store and callback are exercised together.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/clock.h"
#include "core/device/models.h"
#include "core/link/download.h"
#include "core/link/parser.h"
#include "core/link/scheduler.h"
#include "core/linkstate.h"
#include "fakes.h"

using namespace yavlo::device;
using namespace yavlo::link;
using namespace yavlo::record;
using namespace yavlo::config;
using namespace yavlo::setup;

namespace yavlo {
namespace {

struct Decode : ::testing::Test, test::SessionFixture {
    // Built from the base fixture's session, which is already constructed because base classes
    // initialise before members.
    const LinkContext lc = linkContext(s);
    Decode() {
        s.texts.wPoints = "points";
        s.texts.wRecords = "records";
        s.texts.wRate = "rate";
        s.texts.wUnit = "unit";
        // Slots 1 to 16 become "MSG1".."MSG16", so a check such as lastUser() == "MSG2" pins the
        // exact message index chosen.
        for (int i = 1; i <= 16; ++i)
            s.texts.msg[static_cast<std::size_t>(i)] = "MSG" + std::to_string(i);
        for (int i = 1; i <= 31; ++i)
            s.texts.warn[static_cast<std::size_t>(i)] = "WARN" + std::to_string(i);
    }
    // The record being downloaded is of this model and unit.
    void setType(int type, char unit = 'C') {
        s.record.deviceType = type;
        s.record.unit = unit;
        // Laying out the store for the type decides which channel arrays exist; an absent channel
        // stays a null pointer, which the tests check.
        s.record.samples.layOut(type);
    }
    // Returns storeSample's verdict, which is false once the layout is full and nothing was
    // stored.
    bool sample(int32_t v1, int32_t v2 = 0, int32_t v3 = 0) {
        return storeSample(lc, {v1, v2, v3});
    }
    double thermistor(int32_t count) {
        // The last accepted count lives in the link state; decodeThermistor reads it to replace
        // glitches and updates it when a count is accepted.
        return decodeThermistor(count, s.record.unit, s.link.lastThermistorCount);
    }
};

constexpr double kNone = -1.0; // a channel the type does not have

struct TypeCase {
    int type;
    char unit;
    int32_t v1, v2, v3;
    // Expected stored values; tenths carry +0.00001, and Fahrenheit conversion scales that to
    // +0.000018, e.g. 253 in F gives 25.3 * 1.8 + 32 = 77.54, plus 0.000018.
    double t1, t2, rh;
};

// Every scaled type, with raw 253 / -41 / 481 (and error readings), in both units.
const TypeCase kTypeCases[] = {
    {3, 'C', 253, 0, 0, 25.30001, kNone, kNone},
    {3, 'F', 253, 0, 0, 77.540018, kNone, kNone},
    {3, 'f', 253, 0, 0, 77.540018, kNone, kNone},
    {3, 'F', 100030, 0, 0, 10003.00001, kNone, kNone}, // E3 keeps its code
    {4, 'F', 253, 481, 0, 77.540018, kNone, 48.10001},
    {4, 'F', 100030, 100070, 0, 10003.00001, kNone, 10007.00001},
    {24, 'F', -41, 481, 0, 24.620018, kNone, 48.10001},
    {24, 'F', 100120, 481, 0, 10012.00001, kNone, 48.10001},
    {24, 'C', 253, 481, 0, 25.30001, kNone, 48.10001},
    {5, 'F', 253, 0, 0, 25.30001, kNone, kNone}, // the logger converts these itself
    {6, 'F', -41, 0, 0, -4.09999, kNone, kNone},
    {7, 'C', 0, 0, 0, 0.00001, kNone, kNone},
    {8, 'C', 253, 0, 0, 25.30001, kNone, kNone},
    {15, 'C', -400, 0, 0, -39.99999, kNone, kNone},
    {18, 'F', 253, 481, 0, 25.30001, kNone, 48.10001},
    {19, 'C', 253, 100050, 0, 25.30001, kNone, 10005.00001},
    {20, 'C', 253, 481, 0, 25.30001, kNone, 48.10001},
    {9, 'C', 253, -41, 0, 25.30001, -4.09999, kNone},
    {11, 'F', 253, -41, 0, 25.30001, -4.09999, kNone},
    {12, 'C', 253, -41, 0, 25.30001, -4.09999, kNone},
    {14, 'C', 32767, -32768, 0, 3276.70001, -3276.79999, kNone},
    {16, 'C', 253, -41, 0, 25.30001, -4.09999, kNone},
    {21, 'C', 253, -41, 0, 25.30001, -4.09999, kNone},
    {10, 'C', 253, -41, 481, 25.30001, -4.09999, 48.10001},
    {13, 'F', 253, -41, 481, 25.30001, -4.09999, 48.10001},
    {17, 'C', 253, -41, 481, 25.30001, -4.09999, 48.10001},
    {22, 'C', 253, -41, 100990, 25.30001, -4.09999, 10099.00001},
    {23, 'C', 253, -41, 481, 25.30001, -4.09999, 48.10001},
};

// Types 3, 4 and 24 convert to Fahrenheit for 'F' or 'f' (type 24's -41 gives -4.1 * 1.8 + 32 =
// 24.62), while codes of 100000 and up are only divided by ten. All other listed types store
// tenths as sent in either unit.
TEST_F(Decode, EachDeviceTypeFillsItsChannels) {
    for (const TypeCase& c : kTypeCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " unit " << c.unit);
        s.record.samples.clearLoggedData();
        // Both resets are needed: clearing the arrays does not reset the count, and a stale count
        // would push the one sample past index 0.
        s.record.samples.loggedLength = 0;
        setType(c.type, c.unit);
        ASSERT_TRUE(sample(c.v1, c.v2, c.v3));
        const SampleStore& st = s.record.samples;
        ASSERT_EQ(st.loggedLength, 1);
        EXPECT_NEAR(st.temperature[0], c.t1, 1e-9);
        // A channel array must exist exactly when the table expects a value for it, so layouts
        // neither miss nor add channels.
        ASSERT_EQ(st.temperature2 != nullptr, c.t2 != kNone);
        ASSERT_EQ(st.humidity != nullptr, c.rh != kNone);
        if (st.temperature2) {
            EXPECT_NEAR(st.temperature2[0], c.t2, 1e-9);
        }
        if (st.humidity) {
            EXPECT_NEAR(st.humidity[0], c.rh, 1e-9);
        }
    }
}

TEST_F(Decode, EveryIdentifiableTypeWritesEveryChannelOfItsLayout) {
    for (int type = 1; type <= kDeviceTypes; ++type) {
        if (type == 2) continue; // identification never yields it
        SCOPED_TRACE(type);
        s.record.samples.clearLoggedData();
        s.record.samples.loggedLength = 0;
        setType(type);
        // A raw 1000 on every channel must land in each array the layout has, so none may keep the
        // cleared marker.
        ASSERT_TRUE(sample(1000, 1000, 1000));
        for (double* ch : {s.record.samples.temperature, s.record.samples.temperature2,
                           s.record.samples.humidity})
            if (ch) {
                EXPECT_NE(ch[0], kClearedValue);
            }
    }
}

TEST_F(Decode, ThermistorCounts) {
    setType(1);
    // Before any accepted count, an out-of-range count is stored as error code 99.
    EXPECT_NEAR(thermistor(5200), 10099.00001, 1e-9);
    EXPECT_NEAR(thermistor(74), 10099.00001, 1e-9);
    // Half scale: R100 = 5110, 511000 ohms, -12.53 C; tenths are rounded by +0.05 and
    // truncation toward zero, which gives -12.4 for negative temperatures.
    EXPECT_DOUBLE_EQ(thermistor(2555), -12.4);
    // Only an in-range count becomes the last accepted one; the glitches below leave it at 2555.
    EXPECT_EQ(s.link.lastThermistorCount, 2555);
    // A glitch repeats the last accepted count.
    EXPECT_DOUBLE_EQ(thermistor(5200), -12.4);
    EXPECT_DOUBLE_EQ(thermistor(5110), -12.4);
    EXPECT_DOUBLE_EQ(thermistor(74), -12.4);
    EXPECT_DOUBLE_EQ(thermistor(100030), -12.4); // an E reading is a glitch too
    EXPECT_EQ(s.link.lastThermistorCount, 2555);
    // The range ends are accepted; near full scale the resistance exceeds 32 bits and must not
    // wrap into a negative (NaN) resistance.
    const double low = thermistor(75);
    EXPECT_GT(low, 85.0); // 7600 ohms
    EXPECT_LT(low, 90.0);
    // 5109 * 5110 / 1 = 26106990, times 100 is about 2.61e9 ohms, above the largest signed 32-bit
    // value.
    const double high = thermistor(5109);
    EXPECT_FALSE(std::isnan(high));
    EXPECT_LT(high, -40.0);
    EXPECT_GT(high, -273.15);
    // 25 C is 81514 ohms: count x with x*5110/(5110-x) = 815 -> x = 703.
    const double c25 = thermistor(703);
    EXPECT_NEAR(c25, 25.0, 0.15);
    EXPECT_DOUBLE_EQ(std::round(c25 * 10.0) / 10.0, c25); // tenths
    s.record.unit = 'F';
    // The same count in Fahrenheit; the tolerance lets the two results, each rounded to tenths,
    // differ by about a tenth.
    EXPECT_NEAR(thermistor(703), c25 * 1.8 + 32.0, 0.11);
}

TEST_F(Decode, SamplesAreTimeStampedCountedAndReported) {
    // Type 9 has two temperature channels and no humidity, so only two extremes pairs move.
    setType(9);
    s.record.firstSampleTime = 549590400;
    s.record.interval = 60;
    // The announced total does not cap these three samples or change the progress text.
    s.record.readings = 6;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sample(253 + i, -41));
    EXPECT_EQ(s.record.samples.loggedLength, 3);
    EXPECT_EQ(s.record.samples.times[0], 549590400u);
    // Each sample is stamped start + k * interval: 549590400 + 2 * 60 = 549590520.
    EXPECT_EQ(s.record.samples.times[2], 549590520u);
    ASSERT_EQ(ui.userMessages.size(), 3u);
    // The progress line is the count right-aligned in four places followed by the "points" text.
    EXPECT_EQ(ui.userMessages[0], "   1 points.");
    EXPECT_EQ(ui.userMessages[2], "   3 points.");
    // Extremes: the first sample set both, humidity untouched.
    EXPECT_FLOAT_EQ(s.record.samples.maxima[0], 25.50001f);
    EXPECT_FLOAT_EQ(s.record.samples.minima[0], 25.30001f);
    EXPECT_FLOAT_EQ(s.record.samples.maxima[1], -4.09999f);
    EXPECT_FLOAT_EQ(s.record.samples.minima[1], -4.09999f);
    // The humidity extremes keep their starting values of -10000 for the maximum and 10000 for the
    // minimum, since this layout has no humidity.
    EXPECT_FLOAT_EQ(s.record.samples.maxima[2], -10000.0f);
    EXPECT_FLOAT_EQ(s.record.samples.minima[2], 10000.0f);
}

// A start late in the clock's range with a long interval: the time stamps run up to the last
// dated second and stay there, never round to the year 2000 (what a logger with a broken clock
// sends must still give times that can be shown and saved).
TEST_F(Decode, TimeStampsStopAtTheLastDatedSecond) {
    struct Case {
        uint32_t start;
        int32_t interval;
    };
    const Case cases[] = {
        {kLastDatedClock - 150, 60}, // the last dated minutes
        {4000000000u, 65535},        // k x interval passes 2^32
        {0xFFFFFFFFu, 1},            // a start beyond every date
        {3000000000u, 65535},        // runs past 2100 within the record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        s.record.samples.loggedLength = 0;
        setType(1);
        s.record.firstSampleTime = c.start;
        s.record.interval = c.interval;
        // 16000 is the most samples the single-temperature layout holds, so every case fills the
        // whole store.
        const int n = 16000;
        for (int k = 0; k < n; ++k) ASSERT_TRUE(sample(2555));
        for (int k = 0; k < n; ++k) {
            // The expected stamp is built in 64 bits so k * interval cannot wrap, then clamped to
            // the last dated second.
            const int64_t expected =
                std::min<int64_t>(int64_t{c.start} + int64_t{c.interval} * k, kLastDatedClock);
            ASSERT_EQ(s.record.samples.times[k], expected) << "sample " << k;
        }
        // Every case, wrapping or not, ends on the final dated day.
        EXPECT_EQ(dateText(s.record.samples.times[n - 1], kYearMonthDay), "2100-12-31");
    }
}

TEST_F(Decode, ExtremesSkipErrorCodesAndTenThousand) {
    // 10003 (an error code) and 10000 are skipped, so the first two maxima keep -10000; 9999.9
    // still counts.
    s.record.samples.updateExtremes(10003.0f, 10000.0f, 9999.9f);
    EXPECT_FLOAT_EQ(s.record.samples.maxima[0], -10000.0f);
    EXPECT_FLOAT_EQ(s.record.samples.maxima[1], -10000.0f);
    EXPECT_FLOAT_EQ(s.record.samples.maxima[2], 9999.9f);
    s.record.samples.updateExtremes(-5.0f, -9999.0f, 10.0f);
    // Here 10000 is again ignored for channel 1, so its minimum stays -9999 from the previous
    // call.
    s.record.samples.updateExtremes(7.0f, 10000.0f, 20.0f);
    EXPECT_FLOAT_EQ(s.record.samples.maxima[0], 7.0f);
    EXPECT_FLOAT_EQ(s.record.samples.minima[0], -5.0f);
    EXPECT_FLOAT_EQ(s.record.samples.minima[1], -9999.0f);
    // The humidity minimum is the lowest of 9999.9, 10 and 20.
    EXPECT_FLOAT_EQ(s.record.samples.minima[2], 10.0f);
}

TEST_F(Decode, NothingIsStoredBeyondTheLayoutsCapacity) {
    // One layout each for one, two and three channels, chosen by type.
    for (int type : {1, 4, 10}) {
        SCOPED_TRACE(type);
        s.record.samples.clearLoggedData();
        s.record.samples.loggedLength = 0;
        setType(type);
        const int cap = s.record.samples.capacity();
        // Starting one short of full lets exactly one sample fit before the refusal.
        s.record.samples.loggedLength = cap - 1;
        EXPECT_TRUE(sample(703, 481, 481));
        EXPECT_EQ(s.record.samples.loggedLength, cap);
        const auto before = ui.userMessages.size();
        // A refused sample is neither counted nor reported as progress.
        EXPECT_FALSE(sample(703, 481, 481));
        EXPECT_EQ(s.record.samples.loggedLength, cap);
        EXPECT_EQ(ui.userMessages.size(), before);
    }
    // The block's last humidity slot of layout 3 stays untouched.
    EXPECT_EQ(s.record.samples.humidity[5333], kClearedValue);
}

TEST_F(Decode, IdentityAndSchedule) {
    s.logger.id = "12345";
    showIdentified(lc);
    // The identity box shows "ID=" followed by the logger's identifier.
    EXPECT_EQ(ui.id, "ID=12345");
    EXPECT_EQ(ui.lastUser(), "MSG1");
    EXPECT_TRUE(s.link.identified);

    struct Case {
        int32_t length, rate;
        char unit;
        const char* text;
        int32_t lengthAfter;
        char unitAfter;
    } cases[] = {
        {3000, 60, 'c', "3000 records, rate=00:01:00, unit=c", 3000, 'C'},
        {20000, 43200, 'F', "20000 records, rate=12:00:00, unit=F", 16000, 'F'},
        {16000, 65535, 'f', "16000 records, rate=18:12:15, unit=f", 16000, 'F'},
        {0, 5, 'C', "0 records, rate=00:00:05, unit=C", 0, 'C'},
    };
    for (const Case& c : cases) {
        // Clears every link flag, so the check below proves showSchedule sets scheduleRead and
        // nothing else.
        test::setLinkFlags(s.link, "");
        s.logger.readings = c.length;
        s.logger.interval = c.rate;
        s.logger.unit = c.unit;
        showSchedule(lc);
        EXPECT_EQ(ui.schedule, c.text);
        EXPECT_EQ(s.logger.readings, c.lengthAfter);
        EXPECT_EQ(s.logger.unit, c.unitAfter);
        EXPECT_EQ(test::linkFlags(s.link), "scheduleRead");
        EXPECT_EQ(ui.lastUser(), "MSG2");
    }
}

TEST_F(Decode, CompletenessCheck) {
    struct Case {
        int type;
        int32_t length;
        int received;
        bool requested; // "D" went out
        bool stopping;
        int cutOff, shortLines;
        bool complete;
        Warn said;        // what the text begins with when incomplete
        const char* lost; // what it says of lines that were no samples
    } cases[] = {
        {10, 3000, 1000, true, 0, 0, 0, true, {}, ""},
        {10, 3000, 999, true, 0, 0, 0, false, Warn::DownloadIncomplete, ""},
        // Stopped by an unasked stream: judged like any other.
        {10, 3000, 999, true, 1, 0, 0, false, Warn::DownloadIncomplete, ""},
        {10, 3000, 1000, true, 1, 0, 0, true, {}, ""},
        {10, 3001, 1000, true, 0, 0, 0, true, {}, ""},
        {1, 16000, 16000, true, 0, 0, 0, true, {}, ""},
        {9, 16000, 7999, true, 0, 0, 0, false, Warn::DownloadIncomplete, ""},
        {9, 0, 0, true, 0, 0, 0, true, {}, ""}, // the logger holds nothing, and said so
        // No schedule, no "D": never complete, and the text says no download started.
        {9, 0, 0, false, 0, 0, 0, false, Warn::NoDownloadStarted, ""},
        // Every place accounted for, some by lines that were no samples: damaged, not short.
        {9, 6, 2, true, 0, 1, 0, false, Warn::RecordNotComplete, "1 W40"},
        {9, 6, 3, true, 0, 0, 2, false, Warn::RecordNotComplete, "2 W41"},
        {9, 6, 1, true, 0, 1, 1, false, Warn::RecordNotComplete, "1 W40 1 W41"},
        {9, 8, 1, true, 0, 1, 1, false, Warn::DownloadIncomplete, "1 W40 1 W41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.length << " " << c.received << " "
                                        << c.requested << " " << c.cutOff << " " << c.shortLines);
        // A fresh session and UI per case, so the captured messages and popups come from this one
        // finishDownload call.
        test::RecordingUi fresh;
        Session t(serial, fresh, clock);
        applyStartupDefaults(t);
        // The placeholder texts are copied in, then the two lost-line warnings get short names to
        // match in the expected text.
        t.texts = s.texts;
        t.texts.warn[static_cast<std::size_t>(Warn::SampleLinesCutOff)] = "W40";
        t.texts.warn[static_cast<std::size_t>(Warn::SampleLinesShort)] = "W41";
        t.record.deviceType = c.type;
        t.record.readings = c.length;
        t.record.source.kind = record::RecordSource::Kind::Download;
        t.record.samples.loggedLength = c.received;
        t.link.scheduleRead = c.requested;
        // Both flags follow "requested", so the no-download case has neither a schedule read nor a
        // data request.
        t.link.dataRequested = c.requested;
        t.link.stopping = c.stopping;
        t.link.cutOffLines = c.cutOff;
        t.link.shortLines = c.shortLines;
        EXPECT_EQ(finishDownload(linkContext(t)), c.complete);
        // The record's completeness mirrors the returned verdict.
        EXPECT_EQ(t.record.isCompleteUnsaved(), c.complete);
        // The samples received are shown either way.
        EXPECT_EQ(fresh.recordChanges, std::vector<RecordChange>{RecordChange::Changed});
        if (c.complete) {
            EXPECT_EQ(fresh.lastUser(), "MSG3");
            EXPECT_TRUE(fresh.popups.empty());
            EXPECT_TRUE(fresh.warnMessages.empty());
        } else {
            // One text, each reason once, on the status line and in a box titled for the
            // download.
            const std::string text = t.texts[c.said] + (*c.lost ? " " : "") + c.lost;
            EXPECT_EQ(fresh.warnMessages, std::vector<std::string>{text});
            ASSERT_EQ(fresh.popups.size(), 1u);
            EXPECT_EQ(fresh.popups[0].title, t.texts[Warn::DownloadTitle]);
            EXPECT_EQ(fresh.popups[0].text, text);
        }
    }
}

TEST_F(Decode, StartButton) {
    // Ending a download: nothing happens.
    s.link.stopping = true;
    EXPECT_FALSE(startDownload(lc));
    // While stopping, Start writes nothing to the port.
    EXPECT_TRUE(serial.log.empty());
    s.link.stopping = false;

    // Data held and the question answered no: nothing changes.
    s.record.samples.loggedLength = 5;
    s.record.source.kind = record::RecordSource::Kind::Download;
    s.record.complete = true;
    // With data held, a complete downloaded record and these flags set, Start must ask before
    // discarding anything.
    test::setLinkFlags(s.link, "identified scheduleRead clockLive statusAsked statusHandled");
    ui.answers = {false};
    EXPECT_FALSE(startDownload(lc));
    ASSERT_EQ(ui.confirms.size(), 1u);
    EXPECT_EQ(ui.confirms[0].title, "WARN9");
    EXPECT_EQ(ui.confirms[0].text, "WARN10");
    EXPECT_EQ(s.record.samples.loggedLength, 5);
    EXPECT_TRUE(s.record.isCompleteUnsaved());
    // Answering no leaves the record whole and queues no StartDownload request.
    EXPECT_FALSE(s.link.requests.has<StartDownload>());

    // Yes: everything is reset for the download.
    s.record.samples.temperature[0] = 21.0;
    s.link.dataRequested = true;
    s.link.cutOffLines = 1;
    s.link.shortLines = 2;
    s.record.id = "OLD";
    s.port.portNo = 3;
    EXPECT_TRUE(startDownload(lc));
    // The port's input is flushed before the line callback is installed, both on the configured
    // port 3.
    EXPECT_EQ(serial.log, (std::vector<std::string>{"flushin 3", "callback 3"}));
    // Of the link flags only clockLive survives a new download.
    EXPECT_EQ(test::linkFlags(s.link), "clockLive");
    EXPECT_EQ(ui.lockCalls, std::vector<bool>{true});
    EXPECT_TRUE(s.link.requests.has<StartDownload>());
    EXPECT_TRUE(s.link.downloading);
    // Start arms a silence countdown of 15 ticks and clears every counter left from the previous
    // download.
    EXPECT_EQ(s.link.silentTicksLeft, 15);
    EXPECT_FALSE(s.link.dataRequested);
    EXPECT_EQ(s.link.cutOffLines + s.link.shortLines, 0);
    EXPECT_EQ(s.record.id, "");
    EXPECT_EQ(s.record.samples.loggedLength, 0);
    // Unlike a title clear, Start also wipes the channel arrays back to the cleared marker.
    EXPECT_EQ(s.record.samples.temperature[0], kClearedValue);
    EXPECT_FALSE(s.record.isCompleteUnsaved());
    EXPECT_EQ(ui.recordChanges, std::vector<RecordChange>{RecordChange::Replaced});
    EXPECT_EQ(ui.lastUser(), "WARN4");

    // No data held: no question.
    ui.confirms.clear();
    s.link.stopping = false;
    EXPECT_TRUE(startDownload(lc));
    EXPECT_TRUE(ui.confirms.empty());
}

TEST_F(Decode, SampleLinesReachTheStoreThroughTheInstalledCallback) {
    setType(3, 'F');
    // Starting installs the line callback, so received lines reach the parser and the store
    // without direct calls.
    ASSERT_TRUE(startDownload(lc));
    s.link.dataRequested = true; // "D" went out
    s.record.readings = 2;       // of the two samples the logger announced
    serial.receive("d 253");
    serial.receive("d E3");
    ASSERT_EQ(s.record.samples.loggedLength, 2);
    EXPECT_NEAR(s.record.samples.temperature[0], 77.540018, 1e-9);
    // "E3" is stored as error code 3, i.e. 10003 plus the tenths marker, and is not converted to
    // Fahrenheit.
    EXPECT_NEAR(s.record.samples.temperature[1], 10003.00001, 1e-9);
}

TEST_F(Decode, EndButton) {
    stopDownload(lc); // no silence counted: the stream is already silent
    EXPECT_FALSE(s.link.stopping);
    EXPECT_TRUE(ui.recordChanges.empty());
    EXPECT_TRUE(ui.userMessages.empty());

    s.link.silentTicksLeft = 7;
    // A queued StartDownload stands for a "D" still waiting to go out.
    s.link.requests.push(StartDownload{}); // "D" not sent yet: a stop cancels it
    stopDownload(lc);
    EXPECT_FALSE(s.link.requests.has<StartDownload>());
    EXPECT_TRUE(s.link.stopping);
    // The stop arms a 20-tick countdown, shows the record as changed and reports WARN5.
    EXPECT_EQ(s.link.stopTicksLeft, 20);
    EXPECT_EQ(ui.recordChanges, std::vector<RecordChange>{RecordChange::Changed});
    EXPECT_EQ(ui.lastUser(), "WARN5");
}

TEST_F(Decode, ClearingFromTheTitle) {
    s.record.samples.loggedLength = 4;
    s.record.source.kind = record::RecordSource::Kind::Download;
    s.record.complete = true;
    test::setLinkFlags(s.link, "identified scheduleRead clockLive statusAsked statusHandled");
    ui.answers = {false};
    // Answering no leaves the samples, completeness and every link flag as they were.
    EXPECT_FALSE(clearRecord(lc));
    EXPECT_EQ(s.record.samples.loggedLength, 4);
    EXPECT_TRUE(s.record.isCompleteUnsaved());
    EXPECT_EQ(test::linkFlags(s.link),
              "identified scheduleRead clockLive statusAsked statusHandled");

    s.record.samples.temperature[0] = 21.0;
    ui.schedule = "old";
    s.record.id = "OLD";
    EXPECT_TRUE(clearRecord(lc));
    EXPECT_EQ(s.record.id, "");
    EXPECT_EQ(test::linkFlags(s.link), "clockLive");
    EXPECT_EQ(s.record.samples.loggedLength, 0);
    // Clearing from the title zeroes the count but keeps the array contents, unlike Start.
    EXPECT_EQ(s.record.samples.temperature[0], 21.0); // arrays left as they are
    EXPECT_EQ(ui.id, "ID=");
    // The identity and schedule boxes are emptied along with the record.
    EXPECT_EQ(ui.schedule, "");
    EXPECT_EQ(ui.lockCalls, std::vector<bool>{true});
    EXPECT_FALSE(s.record.isCompleteUnsaved());
    EXPECT_EQ(ui.recordChanges, std::vector<RecordChange>{RecordChange::Replaced});
    // The second call was asked again, so two questions were put in all.
    EXPECT_EQ(ui.confirms.size(), 2u);

    // Nothing is held now, so this call returns true without asking.
    EXPECT_TRUE(clearRecord(lc)); // nothing held: no question
    EXPECT_EQ(ui.confirms.size(), 2u);
}

TEST_F(Decode, TheQuestionBeforeDroppingARecordSpeaksOfUnsavedDataOnlyWhenUnsaved) {
    // The ClearData slot gets the short name the saved-file cases expect.
    s.texts.warn[static_cast<std::size_t>(Warn::ClearData)] = "WARN37";
    struct Case {
        bool start; // Start, else the title click
        const char* file;
        const char* question;
    };
    const Case cases[] = {{false, "", "WARN10"},
                          {false, "/data/saved.txt", "WARN37"},
                          {true, "", "WARN10"},
                          {true, "/data/saved.txt", "WARN37"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " file " << c.file);
        // A default link state per case, so stopping or queued requests from an earlier case
        // cannot block Start.
        s.link = LinkState{};
        s.record.samples.loggedLength = 4;
        s.record.file = c.file;
        // Samples count as unsaved exactly when the record names no file.
        EXPECT_EQ(s.record.hasUnsavedSamples(), std::string(c.file).empty());
        ui.confirms.clear();
        ui.answers = {true};
        EXPECT_TRUE(c.start ? startDownload(lc) : clearRecord(lc));
        ASSERT_EQ(ui.confirms.size(), 1u);
        EXPECT_EQ(ui.confirms[0].title, "WARN9");
        // With no file the question warns of unsaved data (WARN10); with a file the ClearData text
        // (WARN37) is used instead.
        EXPECT_EQ(ui.confirms[0].text, c.question);
        EXPECT_EQ(s.record.file, "") << "the record that follows is in no file";
        EXPECT_FALSE(s.record.hasUnsavedSamples()) << "nothing held";
    }
}

} // namespace
// The record on screen is the one downloaded: an identity line amid its samples is no answer and
// changes nothing, and a logger identified or scheduled later changes the logger's state only.
TEST_F(Decode, AnotherModelOrScheduleNeverChangesTheRecord) {
    struct Case {
        const char* name;
        bool downloading;
        const char* line;
        int loggerType; // afterwards
    };
    const Case cases[] = {
        {"amid a download", true, "i YS000002 K113", 1},
        {"after it, other channels", false, "i YS000002 K113", 10},
        {"after it, the same channels", false, "i YS000002 K102", 1},
        {"after it, a new schedule", false, "m 500 300 F 0 0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // K1010 identifies device type 1, which the record takes when it begins.
        applyLine(lc, "i YS000001 K1010");
        applyLine(lc, "m 12002 600 C 0486 D0E0");
        // Copies the identity and schedule answered so far into a new record.
        beginRecord(lc); // "D" went out
        s.link.downloading = true;
        s.link.dataRequested = true;
        // 6001 samples, so later lines arrive well into a partly filled record.
        for (int k = 0; k < 6001; ++k) applyLine(lc, "d 2555");
        ASSERT_EQ(s.record.samples.loggedLength, 6001);
        s.link.downloading = c.downloading;
        // Amid a download the identity line is ignored, so even the logger's type stays 1.
        applyLine(lc, c.line);
        EXPECT_EQ(s.logger.deviceType, c.loggerType);
        const record::Record& r = s.record;
        EXPECT_EQ(r.deviceType, 1);
        EXPECT_EQ(r.model, "K1010");
        EXPECT_EQ(r.id, "YS000001");
        EXPECT_EQ(r.interval, 600);
        EXPECT_EQ(r.readings, 12002);
        EXPECT_EQ(r.unit, 'C');
        EXPECT_EQ(r.firstSampleTime, 75944160u);
        // The layout stays that of type 1 even when the logger now reports type 10.
        EXPECT_EQ(r.samples.layout(), layoutOf(1));
        EXPECT_EQ(r.sampleCount(), 6001);
        EXPECT_EQ(r.source.kind, record::RecordSource::Kind::Download);
    }
}

TEST(Identification, ChangesTheLoggerStateOnly) {
    test::SessionFixture f;
    Session& s = f.s;

    // The model keeps the text before "V", and the digits after it become the firmware version.
    identifyModel(linkContext(s), "K1210V2.2");
    EXPECT_EQ(s.logger.model, "K1210"); // the version cut off
    EXPECT_FLOAT_EQ(s.logger.firmwareVersion, 2.2f);
    // The type known before this identification is kept as the previous one.
    EXPECT_EQ(s.logger.previousDeviceType, 1);
    EXPECT_EQ(s.logger.deviceType, 13);

    identifyModel(linkContext(s), "K1310");
    EXPECT_EQ(s.logger.previousDeviceType, 13);
    EXPECT_EQ(s.logger.deviceType, 18);
    // With no version in the answer, the firmware version becomes 2.4.
    EXPECT_FLOAT_EQ(s.logger.firmwareVersion, 2.4f);
    EXPECT_EQ(s.record.deviceType, 1);
    EXPECT_EQ(s.record.samples.layout(), kOneTemp);
    // Identification updates only the logger: the record keeps type 1 and its layout, and no
    // change is reported.
    EXPECT_TRUE(f.ui.recordChanges.empty());
}

TEST(Identification, TheRecordBeginsWithWhatTheLoggerAnsweredWhenTheDataAreAsked) {
    test::SessionFixture f;
    Session& s = f.s;
    s.port.portNo = 2;
    const LinkContext lc = linkContext(s);
    applyLine(lc, "i ROOM7 K1310V2.2");
    // The interval field -5536 is taken as the unsigned 16-bit value 60000 (-5536 + 65536), and
    // unit 'c' becomes 'C'.
    applyLine(lc, "m 4000 -5536 c 0486 D0E0");
    beginRecord(lc);
    const record::Record& r = s.record;
    EXPECT_EQ(r.deviceType, 18);
    EXPECT_EQ(r.model, "K1310");
    EXPECT_EQ(r.id, "ROOM7");
    EXPECT_EQ(r.interval, 60000);
    EXPECT_EQ(r.readings, 4000);
    EXPECT_EQ(r.unit, 'C');
    EXPECT_EQ(r.firstSampleTime, s.logger.firstSampleTime);
    EXPECT_EQ(r.samples.layout(), kTempRh);
    EXPECT_EQ(r.source.kind, record::RecordSource::Kind::Download);
    // Port number 2 is named COM2 in the record's source.
    EXPECT_EQ(r.source.port, "COM2"); // the fake line names no device
    // The download time is the fake clock's value when the record began.
    EXPECT_EQ(r.source.downloadedAt, f.clock.value);
    EXPECT_FALSE(r.isSaved());
    EXPECT_EQ(f.ui.recordChanges, std::vector<RecordChange>{RecordChange::Replaced});
}

} // namespace yavlo
