/*
 * Checks the chart-view functions of the record module: how a chart window is capped, how missing
 * samples are filled and flagged for drawing, how time-axis ticks and labels are chosen, how
 * sample times read in each time view, and how cursor positions turn into readout texts. The
 * ViewTest fixture owns one session per test, and record() or timedRecord() fill its record. Each
 * test then calls setChartWindow before buildDisplayValues, xLabelString, cursorReadouts or
 * updateCursorLocation, because those read the window from s.view rather than take it as an
 * argument. The value-text cases run twice, once under a decimal-comma locale, so the output must
 * not depend on the process locale.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/device/models.h"
#include "core/record/chartview.h"
#include "core/timezone/zone.h"
#include "decimalcomma.h"
#include "fakes.h"

using namespace yavlo::device;
using namespace yavlo::link;
using namespace yavlo::record;
using namespace yavlo::config;
using namespace yavlo::setup;

namespace yavlo {
namespace {

// Readings above 10000.0 count as missing in buildDisplayValues, and valueText prints them as E
// followed by the excess (10003.0 gives E03), so E stands for a missing sample everywhere below.
constexpr double E = 10005.0; // a sample carrying logger error code 5

// Device types with each channel layout.
constexpr int kOneTempType = 1;    // 16000 samples
constexpr int kTempRhType = 2;     // 8000
constexpr int kTwoTempType = 9;    // 8000
// The capacities match 16000 divided by the channel count with integer division: 16000/2 = 8000
// and 16000/3 = 5333.
constexpr int kTwoTempRhType = 10; // 5333

// Fixture that gives each test a fresh session with fixed unit texts and a fixed date format, so
// the expected strings below do not depend on user settings.
class ViewTest : public ::testing::Test {
protected:
    test::SessionFixture f;
    // Declared after f because members are initialised in declaration order, and s must bind to a
    // session that already exists.
    Session& s = f.s;

    // Index 0 of wDegree is the Celsius text and index 1 the Fahrenheit text, as
    // TemperatureUnitFollowsTheUnitLetter reads them.
    void SetUp() override {
        s.texts.wDegree = {"\xC2\xB0"
                           "C",
                           "\xC2\xB0"
                           "F"};
        s.texts.wRhUnit = "%RH";
        // Every expected date string below is written year-month-day, which relies on this
        // setting.
        s.local.dateFormat = kYearMonthDay;
    }

    // A record on the device type: one time stamp a minute from 2000-01-01 00:00:00.
    void record(int deviceType, int length, const std::vector<double>& t = {},
                const std::vector<double>& t2 = {}, const std::vector<double>& rh = {}) {
        // The device type is set before layOut, and layOut runs before any writes, because the
        // layout decides which channel pointers exist and how many samples fit.
        s.record.deviceType = deviceType;
        s.record.samples.layOut(deviceType);
        s.record.samples.clearLoggedData();
        s.record.samples.loggedLength = length;
        // Sample i sits i*60 s after clock zero, so index 100 reads 01:40 and index 499 reads
        // 08:19 in the readout tests.
        for (int i = 0; i < length; ++i) s.record.samples.times[i] = static_cast<uint32_t>(i) * 60u;
        // Writes v.size() values with no bound check, so a vector must not exceed the layout's
        // capacity; samples it does not reach keep what clearLoggedData left.
        auto fill = [](double* p, const std::vector<double>& v) {
            for (std::size_t i = 0; i < v.size(); ++i) p[i] = v[i];
        };
        fill(s.record.samples.temperature, t);
        // temperature2 and humidity are null in layouts without those channels, so values passed
        // for them are dropped there.
        if (s.record.samples.temperature2) fill(s.record.samples.temperature2, t2);
        if (s.record.samples.humidity) fill(s.record.samples.humidity, rh);
    }
};

// ----- Chart window --------------------------------------------------------------------------

struct WindowCase {
    // start and span are what the user chose; chartGain and disLength are the expected capped gain
    // and drawn point count.
    int deviceType, start, span, loggedLength;
    int chartGain, disLength;
};

// Lets gtest name each case by its inputs instead of dumping the struct's bytes.
void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << "type " << c.deviceType << " start " << c.start << " span " << c.span << " length "
        << c.loggedLength;
}

class ChartWindow : public ViewTest, public ::testing::WithParamInterface<WindowCase> {};

// Every case agrees with gain = min(span, capacity − start) and drawn length = min(gain,
// loggedLength − start). For example, 15500 + 1000 on a 16000 capacity gives a gain of 500.
// Neither value is clamped at zero.
TEST_P(ChartWindow, GainIsCappedByTheCapacityAndLengthByTheRecord) {
    const WindowCase& c = GetParam();
    record(c.deviceType, c.loggedLength);
    setChartWindow(s.view, s.record.deviceType, c.start, c.span);
    EXPECT_EQ(s.view.chartOffset, c.start);
    EXPECT_EQ(s.view.chartGain, c.chartGain);
    EXPECT_EQ(disLength(s.view, s.record.samples), c.disLength);
    // The controls keep what the user chose.
    EXPECT_EQ(s.view.startFieldValue, c.start);
    EXPECT_EQ(s.view.spanRingValue, c.span);
}

// Trace of the first case: the gain is min(1000, 16000 − 100) = 1000, and the drawn length is
// min(1000, 500 − 100) = 400. In the last case, 500 − 600 gives −100.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChartWindow,
    ::testing::Values(
        // The window reaches past the end of the record: 400 points drawn.
        WindowCase{kOneTempType, 100, 1000, 500, 1000, 400},
        WindowCase{kOneTempType, 0, 1000, 16000, 1000, 1000},
        // Reaching the capacity exactly caps too (to the same value).
        WindowCase{kOneTempType, 15000, 1000, 16000, 1000, 1000},
        WindowCase{kOneTempType, 15500, 1000, 16000, 500, 500},
        WindowCase{kTempRhType, 7500, 1000, 8000, 500, 500},
        WindowCase{kTwoTempType, 7000, 2000, 8000, 1000, 1000},
        // Three channels: capacity 5333.
        WindowCase{kTwoTempRhType, 5000, 1000, 5333, 333, 333},
        // The start field allows more than the capacity: the span turns negative.
        WindowCase{kTwoTempRhType, 6000, 1000, 5333, -667, -667},
        // No record: nothing to draw.
        WindowCase{kOneTempType, 0, 1000, 0, 1000, 0},
        WindowCase{kOneTempType, 600, 100, 500, 100, -100}));

// ----- Display values ------------------------------------------------------------------------

struct ValuesCase {
    // Names the case in failure messages and in gtest's parameter listing.
    const char* what;
    std::vector<double> in;
    std::vector<double> shown;
    // The expected chartFlag per sample: 1 marks a missing sample that was drawn at a borrowed
    // height.
    std::vector<int> missing;
    // The expected return of buildDisplayValues, false when no sample in the window is valid.
    bool drawn;
};

void PrintTo(const ValuesCase& c, std::ostream* os) {
    *os << c.what;
}

class DisplayValues : public ViewTest, public ::testing::WithParamInterface<ValuesCase> {};

// Leading missing samples take the value after the first valid one, or the first valid one itself
// when that later sample is also missing. Missing samples after a valid one repeat the last valid
// height.
TEST_P(DisplayValues, MissingSamplesTakeANeighboursValueAndAreFlagged) {
    const ValuesCase& c = GetParam();
    record(kOneTempType, static_cast<int>(c.in.size()), c.in);
    // Left-overs of an earlier trace must not show through.
    s.view.tmpValArray.fill(-99.0);
    s.view.chartFlag.fill(7);
    setChartWindow(s.view, s.record.deviceType, 0, 1000);

    // A −1 sentinel: even the case with nothing drawn must leave it at the first shown value, 0.0.
    float nameHeight = -1.0f;
    // Channel 0 is the first temperature in every layout.
    EXPECT_EQ(buildDisplayValues(s.view, s.chartContext(), 0, nameHeight), c.drawn) << c.what;
    for (std::size_t j = 0; j < c.in.size(); ++j) {
        EXPECT_DOUBLE_EQ(s.view.tmpValArray[j], c.shown[j]) << c.what << " at " << j;
        EXPECT_EQ(s.view.chartFlag[j], c.missing[j]) << c.what << " at " << j;
    }
    // The name label height is the first shown value narrowed to float, so it follows any borrowed
    // leading value.
    EXPECT_FLOAT_EQ(nameHeight, static_cast<float>(c.shown[0])) << c.what;
}

// In the threshold case, 10000.0 itself is a reading, while 10000.001 is missing and repeats the
// 10000.0 before it with flag 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayValues,
    ::testing::Values(ValuesCase{"first three missing: the value after the first valid one",
                                 {E, E, E, 20.0, 21.0},
                                 {21.0, 21.0, 21.0, 20.0, 21.0},
                                 {1, 1, 1, 0, 0},
                                 true},
                      ValuesCase{"a missing middle sample keeps the last valid height",
                                 {20.0, 20.5, E, E, 22.0},
                                 {20.0, 20.5, 20.5, 20.5, 22.0},
                                 {0, 0, 1, 1, 0},
                                 true},
                      ValuesCase{"10000.0 is a reading, just above is not",
                                 {10000.0, 10000.001, 3.0},
                                 {10000.0, 10000.0, 3.0},
                                 {0, 1, 0},
                                 true},
                      ValuesCase{"only the last sample valid: the leading ones take it",
                                 {E, E, 25.0},
                                 {25.0, 25.0, 25.0},
                                 {1, 1, 0},
                                 true},
                      ValuesCase{"the sample after the first valid one is missing too",
                                 {E, 19.0, E, 23.0},
                                 {19.0, 19.0, 19.0, 23.0},
                                 {1, 0, 1, 0},
                                 true},
                      ValuesCase{
                          "no valid sample: nothing drawn", {E, E}, {0.0, 0.0}, {1, 1}, false}));

// The window start shifts which sample counts as first. Starting at 3 shows 21 directly. Starting
// at 1 puts a missing sample first, so it borrows from the sample after the first valid one (20),
// which is again 21.
TEST_F(ViewTest, NameHeightIsTheFirstShownValueOfTheWindow) {
    record(kOneTempType, 6, {E, E, 20.0, 21.0, 22.0, 23.0});
    setChartWindow(s.view, s.record.deviceType, 3, 100);
    float h = 0.0f;
    ASSERT_TRUE(buildDisplayValues(s.view, s.chartContext(), 0, h));
    EXPECT_FLOAT_EQ(h, 21.0f);
    setChartWindow(s.view, s.record.deviceType, 1, 100);
    ASSERT_TRUE(buildDisplayValues(s.view, s.chartContext(), 0, h));
    EXPECT_FLOAT_EQ(h, 21.0f); // a leading missing sample, drawn at the sample after
}

// Channel 1 is the second temperature and channel 2 the humidity. A channel absent from the layout
// makes buildDisplayValues return false.
TEST_F(ViewTest, ChannelsFollowTheLayout) {
    record(kTwoTempRhType, 3, {1, 2, 3}, {4, 5, 6}, {40, 50, E});
    setChartWindow(s.view, s.record.deviceType, 0, 100);
    float h = 0.0f;
    // The window set just above stays in s.view, because record() changes only the record, not the
    // view.
    ASSERT_TRUE(buildDisplayValues(s.view, s.chartContext(), 1, h));
    EXPECT_EQ(s.view.tmpValArray[2], 6.0);
    // The humidity at index 2 is missing, so it repeats 50 and is flagged.
    ASSERT_TRUE(buildDisplayValues(s.view, s.chartContext(), 2, h));
    EXPECT_EQ(s.view.tmpValArray[2], 50.0);
    EXPECT_EQ(s.view.chartFlag[2], 1);

    // One temperature: neither a second temperature nor humidity to draw.
    record(kOneTempType, 3, {1, 2, 3});
    // A channel index past the layout's channels (3 here) also returns false.
    EXPECT_FALSE(buildDisplayValues(s.view, s.chartContext(), 1, h));
    EXPECT_FALSE(buildDisplayValues(s.view, s.chartContext(), 2, h));
    EXPECT_FALSE(buildDisplayValues(s.view, s.chartContext(), 3, h));
    record(kTempRhType, 3, {1, 2, 3}, {}, {40, 41, 42});
    // In the temperature-plus-humidity layout, humidity is channel 2, not 1.
    EXPECT_FALSE(buildDisplayValues(s.view, s.chartContext(), 1, h));
    ASSERT_TRUE(buildDisplayValues(s.view, s.chartContext(), 2, h));
    EXPECT_EQ(s.view.tmpValArray[1], 41.0);
}

// ----- X-axis labels -------------------------------------------------------------------------

// A record of `length` samples `interval` seconds apart from a logger clock time.
void timedRecord(Session& s, const char* date, const char* time, int length, uint32_t interval) {
    // rtc2CRtc turns the date and time strings into logger-clock seconds in first; its return
    // value is not checked here.
    uint32_t first = 0;
    rtc2CRtc(date, time, kYearMonthDay, first);
    // Always the one-temperature layout, since only the time stamps matter to the axis tests.
    s.record.deviceType = kOneTempType;
    s.record.samples.layOut(kOneTempType);
    s.record.samples.clearLoggedData();
    s.record.samples.loggedLength = length;
    for (int i = 0; i < length; ++i)
        s.record.samples.times[i] = first + static_cast<uint32_t>(i) * interval;
}

// Copies only the first count entries; slots past count in the label arrays are not part of the
// result.
std::vector<std::string> texts(const AxisLabels& l) {
    return {l.text.begin(), l.text.begin() + l.count};
}
std::vector<double> positions(const AxisLabels& l) {
    return {l.position.begin(), l.position.begin() + l.count};
}

// A step of 0 marks calendar-month ticks, as the year-long record below shows. A zero span still
// gets the smallest step, 1 s.
TEST(TimeTicks, StepsAreRoundAndGiveNoMoreTicksThanAsked) {
    const struct {
        int64_t span;
        int maxTicks;
        int64_t step;
    } cases[] = {
        {7 * 60, 8, 60},
        {8 * 60, 8, 2 * 60},
        {45 * 60, 8, 10 * 60},
        {100 * 60, 8, 15 * 60},
        {3 * 3600, 8, 30 * 60},
        {20 * 3600, 8, 3 * 3600},
        {30 * 3600, 8, 6 * 3600},
        {4 * 86400, 8, 86400},
        {20 * 86400, 8, 7 * 86400},
        {200 * 86400, 8, 0},
        {90, 8, 15},
        {0, 8, 1},
    };
    // The cases agree with taking the first round step whose tick count, counting both ends, stays
    // within maxTicks. 480 s at 60 s would need 9 ticks, so 8 minutes moves up to 120 s.
    for (const auto& c : cases)
        EXPECT_EQ(timeTickStep(c.span, c.maxTicks), c.step) << c.span << " s";
}

// 40 samples 420 s apart span 39 × 420 = 16380 s, which ends at 22:51:45 and allows hourly ticks
// from 19:00 to 22:00.
TEST_F(ViewTest, TicksFallOnRoundTimesEvenBetweenSamples) {
    // Samples every 7 minutes from 18:18:45: no sample lies on a round time.
    timedRecord(s, "2027-01-05", "18:18:45", 40, 7 * 60);
    setChartWindow(s.view, s.record.deviceType, 0, 100);
    // With 8 ticks, the 16380 s span selects a one-hour step.
    const AxisLabels l = xLabelString(s.view, s.chartContext(), 8);
    EXPECT_EQ(l.stepSeconds, 3600);
    EXPECT_EQ(texts(l), (std::vector<std::string>{"19:00", "20:00", "21:00", "22:00"}));
    // 19:00 is 41:15 after the first sample: 5.89 intervals, so at sample number 6.89.
    ASSERT_EQ(l.count, 4);
    EXPECT_NEAR(l.position[0], 1.0 + (41 * 60 + 15) / 420.0, 1e-9);
    // Ticks stay 3600/420 ≈ 8.57 sample numbers apart, since positions interpolate between
    // samples.
    EXPECT_NEAR(l.position[1] - l.position[0], 3600.0 / 420.0, 1e-9);
}

// 72 hourly samples span 71 h, giving a 12-hour step; labels at midnight add the date in the
// session's date format.
TEST_F(ViewTest, MidnightTicksCarryTheDateAndLongWindowsShowDatesOnly) {
    // One sample an hour over three days from 2027-01-05 06:00.
    timedRecord(s, "2027-01-05", "06:00:00", 72, 3600);
    setChartWindow(s.view, s.record.deviceType, 0, 1000);
    AxisLabels l = xLabelString(s.view, s.chartContext(), 8);
    EXPECT_EQ(l.stepSeconds, 12 * 3600);
    EXPECT_EQ(texts(l),
              (std::vector<std::string>{"12:00", "2027-01-06 00:00", "12:00", "2027-01-07 00:00",
                                        "12:00", "2027-01-08 00:00"}));
    // Months: a sample a day over a year.
    timedRecord(s, "2027-01-20", "00:00:00", 365, 86400);
    setChartWindow(s.view, s.record.deviceType, 0, 1000);
    l = xLabelString(s.view, s.chartContext(), 8);
    // Step 0: ticks fall on the first day of each month rather than at a fixed number of seconds.
    EXPECT_EQ(l.stepSeconds, 0);
    ASSERT_GE(l.count, 11);
    EXPECT_EQ(l.text[0], "2027-02-01");
    EXPECT_EQ(l.text[1], "2027-03-01");
    // With one sample a day, a tick 12 days after the first sample lands on sample number 13.
    // Positions count samples from 1.
    EXPECT_EQ(l.position[0], 1.0 + 12); // 2027-02-01 is sample index 12
}

// A start beyond the record makes the drawn length negative, and an empty record makes it zero;
// either gives no ticks. This also uses xLabelString's default tick count.
TEST_F(ViewTest, AWindowPastTheEndOrNoRecordHasNoTicks) {
    record(kOneTempType, 500);
    setChartWindow(s.view, s.record.deviceType, 600, 100);
    EXPECT_EQ(xLabelString(s.view, s.chartContext()).count, 0);
    record(kOneTempType, 0);
    setChartWindow(s.view, s.record.deviceType, 0, 100);
    EXPECT_EQ(xLabelString(s.view, s.chartContext()).count, 0);
}

// ----- Time views ----------------------------------------------------------------------------

// A Berlin logger set in summer (+02:00) recording every 30 minutes across the night the clocks
// go back (2027-10-31 03:00 CEST -> 02:00 CET).
class TimeViewTest : public ViewTest {
protected:
    // The logger clock runs at a fixed +02:00 while the zone's local time falls back by one hour
    // partway through the eight half-hourly samples.
    void SetUp() override {
        ViewTest::SetUp();
        timedRecord(s, "2027-10-31", "01:00:00", 8, 1800);
        // The basis names the zone and the logger's fixed two-hour offset.
        s.record.timeBasis = {"Europe/Berlin", std::chrono::hours{2}, false};
    }
    void view(timezone::TimeView v) {
        s.view.timeView.view = v;
        // Each call sets both the view kind and the zone used to convert, so the formatter and
        // captions must be taken after it.
        s.view.timeView.zone = *timezone::findZone("Europe/Berlin").zone;
    }
    std::vector<std::string> sampleTimes() {
        std::vector<std::string> out;
        // The formatter is built once from the current context, so sampleTimes reflects the view
        // set before the call.
        const timezone::SampleTimeFormatter f = timeFormatterOf(s.chartContext());
        for (int k = 0; k < s.record.sampleCount(); ++k)
            out.emplace_back(f.show(s.record.samples.times[k]).timeAndOffset());
        return out;
    }
};

// The logger-clock view prints no offset, while the local view prints one on every time, so the
// repeated 02:00 hour shows +02:00 first and then +01:00. The UTC view moves the first sample back
// to the previous evening.
TEST_F(TimeViewTest, TheRepeatedHourShowsItsOffsetsInOrder) {
    view(timezone::TimeView::LoggerClock);
    EXPECT_EQ(timeViewCaption(s.chartContext()), "logger clock (+02:00)");
    EXPECT_EQ(sampleTimes()[3], "02:30:00");
    view(timezone::TimeView::LocalTime);
    EXPECT_EQ(timeViewCaption(s.chartContext()), "local time (Europe/Berlin)");
    EXPECT_EQ(sampleTimes(),
              (std::vector<std::string>{"01:00:00+02:00", "01:30:00+02:00", "02:00:00+02:00",
                                        "02:30:00+02:00", "02:00:00+01:00", "02:30:00+01:00",
                                        "03:00:00+01:00", "03:30:00+01:00"}));
    view(timezone::TimeView::Utc);
    EXPECT_EQ(timeViewCaption(s.chartContext()), "UTC");
    EXPECT_EQ(sampleTimes()[0], "23:00:00");
}

// Cursor 1 sits on sample 5 and cursor 2 on sample 3, which fall in the same wall-clock half-hour
// on either side of the change, so only the offset tells them apart.
TEST_F(TimeViewTest, ReadoutsAndTicksFollowTheView) {
    view(timezone::TimeView::LocalTime);
    setChartWindow(s.view, s.record.deviceType, 0, 100);
    s.view.cursor1X = 5;
    s.view.cursor2X = 3;
    CursorReadouts r;
    ASSERT_TRUE(cursorReadouts(s.view, s.chartContext(), r));
    EXPECT_EQ(r.windowStart, "[2027-10-31 01:00:00+02:00");
    EXPECT_EQ(r.windowEnd, "2027-10-31 03:30:00+01:00]");
    EXPECT_NE(r.cursor1.find("02:30:00+01:00"), std::string::npos) << r.cursor1;
    EXPECT_NE(r.cursor2.find("02:30:00+02:00"), std::string::npos) << r.cursor2;
    // Hourly ticks: 02:00 twice, each with its offset, in time order.
    const AxisLabels l = xLabelString(s.view, s.chartContext(), 5);
    // Tick positions 1, 3, 5 and 7 are the sample numbers of indices 0, 2, 4 and 6, so the
    // repeated 02:00 ticks fall on samples 2 and 4.
    EXPECT_EQ(texts(l), (std::vector<std::string>{"01:00", "02:00+02:00", "02:00+01:00", "03:00"}));
    EXPECT_EQ(positions(l), (std::vector<double>{1, 3, 5, 7}));
}

// wall is the logger-clock reading of sample 4 as a local time without a zone; each view reads a
// typed time in its own terms.
TEST_F(TimeViewTest, ATypedTimeIsReadInTheView) {
    const timezone::LocalSeconds wall =
        timezone::localTimeOfClock(s.record.samples.times[4]); // 02:00 on the logger's clock
    view(timezone::TimeView::LoggerClock);
    EXPECT_EQ(clockOfShownTime(s.chartContext(), wall), s.record.samples.times[4]);
    // 02:00 in Berlin first happens at 02:00+02:00, sample index 2.
    view(timezone::TimeView::LocalTime);
    // One hour earlier in local time falls in the repeated hour, and the earlier occurrence
    // (+02:00) is chosen, which is sample 2.
    EXPECT_EQ(clockOfShownTime(s.chartContext(), wall - std::chrono::hours{1}),
              s.record.samples.times[2]);
    // 00:00 UTC is 02:00 on the logger's clock.
    view(timezone::TimeView::Utc);
    // Taking off the logger's fixed two-hour offset gives the UTC reading of the same instant, so
    // it maps back to sample 4.
    EXPECT_EQ(clockOfShownTime(s.chartContext(), wall - std::chrono::hours{2}),
              s.record.samples.times[4]);
}

// ----- Cursors on samples --------------------------------------------------------------------

TEST_F(ViewTest, CursorsArePlacedOnANewRecordAndThenKeptOnTheirSamples) {
    record(kOneTempType, 500);
    setChartWindow(s.view, s.record.deviceType, 100, 300);
    // Clearing cursorsPlaced makes keepCursorsOnRecord place both cursors inside the current
    // window again.
    s.view.cursorsPlaced = false;
    keepCursorsOnRecord(s.view, 500);
    EXPECT_EQ(s.view.cursor1X, 200); // a third and two thirds into samples 100..399
    EXPECT_EQ(s.view.cursor2X, 299);
    // Zoom and pan leave them on their samples, inside the window or not.
    setChartWindow(s.view, s.record.deviceType, 0, 100);
    // Once placed, the cursors keep their sample indices after the window changes, even when they
    // fall outside the new window.
    keepCursorsOnRecord(s.view, 500);
    EXPECT_EQ(s.view.cursor1X, 200);
    CursorReadouts r;
    ASSERT_TRUE(cursorReadouts(s.view, s.chartContext(), r));
    // Readouts number samples from 1, so index 200 prints as 201, right-aligned.
    EXPECT_EQ(r.cursor1.substr(0, 6), "#  201");
    // A shorter record: the cursors are held inside it, so the readouts stay filled.
    record(kOneTempType, 250);
    // With only 250 samples, cursor 2 at 299 is pulled back to the last index, 249, while cursor 1
    // at 200 already fits and stays.
    keepCursorsOnRecord(s.view, 250);
    EXPECT_EQ(s.view.cursor1X, 200);
    EXPECT_EQ(s.view.cursor2X, 249);
    ASSERT_TRUE(cursorReadouts(s.view, s.chartContext(), r));
    EXPECT_EQ(r.cursor2.substr(0, 6), "#  250");
}

// ----- Value texts ---------------------------------------------------------------------------

struct ValStrCase {
    double value;
    const char* unit;
    std::string text;
};

class ValueText : public ::testing::TestWithParam<ValStrCase> {};

// The same text is expected under both locales, so valueText must always write a decimal point.
TEST_P(ValueText, FormatsReadingsAndErrorCodes) {
    const ValStrCase& c = GetParam();
    EXPECT_EQ(valueText(c.value, c.unit), c.text);
    // The locale change lasts until the end of the test body, so only the second call runs under
    // it.
    test::DecimalCommaLocale comma;
    EXPECT_EQ(valueText(c.value, c.unit), c.text) << "under de_DE";
}

// Readings get one decimal and are right-aligned to five characters before the unit and a trailing
// blank. Error values print E plus the integer excess, padded to two digits with no unit, so
// 10000.5 gives E00.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueText,
    ::testing::Values(ValStrCase{23.46, "C", " 23.5C "}, ValStrCase{-5.26, "C", " -5.3C "},
                      ValStrCase{10000.0, "C", "10000.0C "}, ValStrCase{10003.0, "C", "E03 "},
                      ValStrCase{10012.0, "%RH", "E12 "}, ValStrCase{10000.5, "C", "E00 "},
                      // Codes above 99 keep every digit.
                      ValStrCase{10123.0, "C", "E123 "}));

// Values and units far wider than the usual field are printed in full: 1e80 in fixed notation has
// 81 digits.
TEST(ValueTextLimits, LongTextsAreNeverCut) {
    const std::string big = valueText(-1.0e80, "C");
    EXPECT_EQ(big.size(), 1u + 81u + 2u + 2u); // sign, 81 digits, ".0", unit and blank
    EXPECT_EQ(big.substr(big.size() - 4), ".0C ");
    const std::string unit(150, 'u');
    // A 1.0 reading is still padded to five characters before the long unit.
    EXPECT_EQ(valueText(1.0, unit), "  1.0" + unit + " ");
}

// ----- Sample lines --------------------------------------------------------------------------

struct LineCase {
    int deviceType;
    // A lowercase f also selects the Fahrenheit text, as the unit-letter test shows.
    char unit;
    std::string line;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << "type " << c.deviceType << " unit " << c.unit;
}

class SampleLine : public ViewTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SampleLine, ListsTheChannelsOfTheLayout) {
    const LineCase& c = GetParam();
    // Only index 2 is read. Its second temperature 10012.0 prints as E12, and its time is 2 × 60 s
    // after clock zero.
    record(c.deviceType, 3, {0, 0, 23.46}, {0, 0, 10012.0}, {0, 0, 45.0});
    s.record.unit = c.unit;
    // The readout lists T or T1/T2 and RH according to the layout, not according to which arrays
    // hold data.
    EXPECT_EQ(sampleReadout(s.chartContext(), layoutOf(c.deviceType), 2), c.line);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SampleLine,
                         ::testing::Values(LineCase{kOneTempType, 'C',
                                                    "#    3 T= 23.5\xC2\xB0"
                                                    "C  2000-01-01 00:02:00"},
                                           LineCase{kOneTempType, 'f',
                                                    "#    3 T= 23.5\xC2\xB0"
                                                    "F  2000-01-01 00:02:00"},
                                           LineCase{kTempRhType, 'C',
                                                    "#    3 T= 23.5\xC2\xB0"
                                                    "C  RH= 45.0%RH  2000-01-01 00:02:00"},
                                           LineCase{kTwoTempType, 'F',
                                                    "#    3 T1= 23.5\xC2\xB0"
                                                    "F  T2=E12  2000-01-01 00:02:00"},
                                           LineCase{
                                               kTwoTempRhType, 'C',
                                               "#    3 T1= 23.5\xC2\xB0"
                                               "C  T2=E12  RH= 45.0%RH  2000-01-01 00:02:00"}));

// Each 60-character unit appears in the line, and the line still ends with the full time stamp, so
// nothing in it was cut.
TEST_F(ViewTest, AThreeChannelLineWithLongUnitsIsNotCut) {
    s.texts.wDegree[0] = std::string(60, 'c');
    s.texts.wRhUnit = std::string(60, 'r');
    record(kTwoTempRhType, 1, {1.0}, {2.0}, {3.0});
    const std::string line = sampleReadout(s.chartContext(), kTwoTempRh, 0);
    EXPECT_GT(line.size(), 200u);
    EXPECT_EQ(line.substr(line.size() - 19), "2000-01-01 00:00:00");
}

// ----- Cursor readouts -----------------------------------------------------------------------

TEST_F(ViewTest, ReadoutsFollowTheCursorsAndTheWindow) {
    std::vector<double> t(500, 20.0);
    t[499] = 23.46;
    record(kOneTempType, 500, t);
    setChartWindow(s.view, s.record.deviceType, 100, 1000);
    CursorReadouts r;
    // Cursor x values are offsets into the window: 100 + 399 = 499, the last sample, and 100 + 400
    // = 500, one past it.
    ASSERT_TRUE(updateCursorLocation(s.view, s.chartContext(), 399.0, 400.0, r));
    // Sample index 100 at 01:40, the last sample (index 499) at 08:19.
    EXPECT_EQ(r.windowStart, "[2000-01-01 01:40:00");
    // The window end is the last recorded sample, not start + span, because the record ends inside
    // the window.
    EXPECT_EQ(r.windowEnd, "2000-01-01 08:19:00]");
    EXPECT_EQ(s.view.cursor1X, 499);
    EXPECT_EQ(r.cursor1, "#  500 T= 23.5\xC2\xB0"
                         "C  2000-01-01 08:19:00");
    // Past the last sample: an empty readout.
    EXPECT_EQ(s.view.cursor2X, 500);
    EXPECT_EQ(r.cursor2, "");
}

struct CursorCase {
    double x;
    int index;
};

class CursorIndex : public ViewTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorIndex, PositionIsTruncatedAfterASmallNudge) {
    record(kOneTempType, 100);
    setChartWindow(s.view, s.record.deviceType, 10, 50);
    CursorReadouts r;
    ASSERT_TRUE(updateCursorLocation(s.view, s.chartContext(), GetParam().x, 0.0, r));
    EXPECT_EQ(s.view.cursor1X, GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Cases, CursorIndex,
                         ::testing::Values(CursorCase{2.0, 12}, CursorCase{2.9995, 13},
                                           CursorCase{2.998, 12}, CursorCase{0.0, 10},
                                           CursorCase{-0.0005, 10}));

// With no samples, updateCursorLocation returns false and leaves both the readout texts and
// cursor1X unchanged.
TEST_F(ViewTest, WithoutARecordTheReadoutsKeepTheirTexts) {
    record(kOneTempType, 0);
    s.view.cursor1X = 7;
    CursorReadouts r{"start", "end", "one", "two"};
    EXPECT_FALSE(updateCursorLocation(s.view, s.chartContext(), 3.0, 4.0, r));
    EXPECT_EQ(r.windowStart, "start");
    EXPECT_EQ(r.cursor2, "two");
    EXPECT_EQ(s.view.cursor1X, 7);
}

// Only F and f select the Fahrenheit text. Every other letter, including the null character, falls
// back to the Celsius text.
TEST_F(ViewTest, TemperatureUnitFollowsTheUnitLetter) {
    for (char u : {'F', 'f'}) {
        s.record.unit = u;
        EXPECT_EQ(temperatureUnitText(s.chartContext()), s.texts.wDegree[1]);
    }
    for (char u : {'C', 'c', 'K', '\0'}) {
        s.record.unit = u;
        EXPECT_EQ(temperatureUnitText(s.chartContext()), s.texts.wDegree[0]);
    }
}

} // namespace
} // namespace yavlo
