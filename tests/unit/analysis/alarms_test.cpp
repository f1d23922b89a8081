/*
 * Checks the alarm analysis on hand-made records: how typed limits are rounded, when one sample is
 * in alarm for each mix of high limit, low limit and error samples, how samples, events, runs and
 * time in alarm are counted over a record, which table rows of a page are marked, and how
 * durations are written. Each record is laid out for one temperature channel with stamps a minute
 * apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/analysis/alarms.h"
#include "core/record/store.h"

using namespace yavlo::analysis;
using yavlo::record::SampleStore;

namespace yavlo {
namespace {

constexpr double E = 10007.0; // a sample carrying logger error code 7

TEST(Alarms, LimitsRoundToOneDecimalWithHalvesAwayFromZero) {
    const struct {
        double typed, acts;
    } cases[] = {{2.25, 2.3},   {-2.25, -2.3}, {30.05, 30.1}, {-0.05, -0.1}, {2.24, 2.2},
                 {-2.24, -2.2}, {0.0, 0.0},    {29.99, 30.0}, {100.0, 100.0}};
    // Halves go away from zero on both sides, e.g. 2.25 gives 2.3 and -0.05 gives -0.1, while
    // 29.99 rounds up to 30.0.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(roundLimit(c.typed), c.acts) << c.typed;
}

// The cases below show condition 0 asks for both enabled limits at once and condition 1 for
// either; with only one limit enabled the condition makes no difference.
AlarmSettings limits(int condition, bool high, double hi, bool low, double lo,
                     bool errors = false) {
    AlarmSettings a;
    a.condition = condition;
    a.highEnabled = high;
    a.high = hi;
    a.lowEnabled = low;
    a.low = lo;
    a.errorsEnabled = errors;
    return a;
}

// Limits count as reached at equality and within about a ten-thousandth: 29.99995 reaches 30 but
// 29.9998 does not, 10.00009 reaches a low of 10 but 10.0002 does not. With both limits and
// condition 0, high 30 over low 10 can never hold, while high 10 under low 30 means the band
// between them. Error samples are never in alarm unless errors are enabled, and then always,
// whatever the limits; 10000.0 itself still counts as a reading.
TEST(Alarms, TheRuleAtItsEdges) {
    const struct {
        const char* what;
        AlarmSettings a;
        std::vector<double> inAlarm, notInAlarm;
    } cases[] = {
        {"high 30 alone", limits(0, true, 30.0, false, 10.0), {30.0, 29.99995, 45.0}, {29.9998}},
        {"low 10 alone", limits(1, false, 30.0, true, 10.0), {10.0, 10.00009, -4.0}, {10.0002}},
        {"either limit", limits(1, true, 30.0, true, 10.0), {35.0, 5.0, 30.0, 10.0}, {20.0}},
        {"both limits: nothing above 30 and below 10",
         limits(0, true, 30.0, true, 10.0),
         {},
         {35.0, 5.0, 20.0}},
        {"both limits: the band between 10 and 30",
         limits(0, true, 10.0, true, 30.0),
         {20.0, 10.0, 30.0},
         {35.0, 5.0, 9.9998}},
        {"no limit", limits(1, false, 30.0, false, 10.0), {}, {35.0, 5.0, E}},
        {"10000.0 is a reading", limits(1, true, 30.0, false, 10.0), {10000.0}, {}},
        {"errors off: never", limits(1, true, 0.0, true, 1.0e9), {}, {E}},
        {"errors on, limits aside", limits(0, true, 30.0, true, 10.0, true), {E, 10000.01}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (double v : c.inAlarm) EXPECT_TRUE(isInAlarm(v, c.a)) << v;
        for (double v : c.notInAlarm) EXPECT_FALSE(isInAlarm(v, c.a)) << v;
    }
}

// A one-temperature record of the values, a minute apart.
void record(SampleStore& st, const std::vector<double>& values) {
    // Layout 1 has only the first temperature channel, which the missing-channel test below relies
    // on.
    st.layOut(1);
    st.loggedLength = static_cast<int>(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
        // Sample k is stamped 5000 + 60·k seconds, which the check of firstTime below recomputes.
        st.times[k] = 5000u + static_cast<uint32_t>(k) * 60u;
        st.temperature[k] = values[k];
    }
}

// Traced for "two events" {5, 35, 36, 20, 37}: 35, 36 and 37 are in alarm (3 samples), 35–36 and
// 37 form two events, the first is at index 1 and the longest run has 2 samples. An error sample
// breaks a run and is not counted unless errors are enabled, when it joins the run.
TEST(Alarms, CountingSamplesEventsRunsAndTime) {
    const AlarmSettings high30 = limits(1, true, 30.0, false, 0.0);
    const AlarmSettings high30Errors = limits(1, true, 30.0, false, 0.0, true);
    const struct {
        const char* what;
        std::vector<double> values;
        AlarmSettings a;
        int samples, events, first, longest;
    } cases[] = {
        {"two events", {5, 35, 36, 20, 37}, high30, 3, 2, 1, 2},
        {"the first sample starts an event", {31, 20, 20, 20}, high30, 1, 1, 0, 1},
        {"a run up to the end", {20, 31, 32, 33}, high30, 3, 1, 1, 3},
        {"error samples break a run", {31, E, 32, 33}, high30, 3, 2, 0, 2},
        {"or continue it", {31, E, 32, 33}, high30Errors, 4, 1, 0, 4},
        {"no alarm", {1, 2, 3}, high30, 0, 0, -1, 0},
        {"no record", {}, high30, 0, 0, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SampleStore st;
        record(st, c.values);
        // The 90 is the seconds credited per alarm sample, so time in alarm is samples × 90 and
        // ignores the 60 seconds between stamps.
        const AlarmSummary s = countAlarms(st, c.a, 90);
        EXPECT_EQ(s.samples, c.samples);
        EXPECT_EQ(s.events, c.events);
        EXPECT_EQ(s.firstIndex, c.first);
        // A first index of -1 means there was no alarm, and then firstTime is not checked.
        if (c.first >= 0) {
            EXPECT_EQ(s.firstTime, 5000u + static_cast<uint32_t>(c.first) * 60u);
        }
        EXPECT_EQ(s.longestRun, c.longest);
        EXPECT_EQ(s.timeInAlarmSeconds, c.samples * 90);
    }
}

// Channel 2 is absent from layout 1, so the values of 40 give no alarm, and markAlarmRows clears
// every row bit the test set beforehand.
TEST(Alarms, AChannelTheLayoutLacksHasNoAlarms) {
    SampleStore st;
    record(st, {40, 40, 40});
    AlarmSettings a = limits(1, true, 30.0, false, 0.0);
    a.channel = 2;
    EXPECT_EQ(countAlarms(st, a, 60).samples, 0);
    std::bitset<kTableRows> rows;
    rows.set();
    markAlarmRows(st, a, 0, rows);
    EXPECT_TRUE(rows.none());
}

// For a page starting at sample 1000, bit k stands for sample 1000 + k: sample 1005 gives bit 5
// and sample 1149 bit 149, sample 3 lies before the page, and samples 1150 to 1199 lie past
// loggedLength.
TEST(Alarms, PageRowsAreMarkedOnlyWithinTheRecord) {
    SampleStore st;
    std::vector<double> values(1150, 20.0);
    values[1005] = 40.0;
    values[1149] = 40.0;
    values[3] = 40.0;
    record(st, values);
    // These stored values lie beyond loggedLength, so they must not mark rows even though they
    // exceed the limit.
    for (int k = 1150; k < 1200; ++k) st.temperature[k] = 40.0; // left over from a longer record
    const AlarmSettings a = limits(1, true, 30.0, false, 0.0);
    std::bitset<kTableRows> rows;
    markAlarmRows(st, a, 1000, rows);
    EXPECT_EQ(rows.count(), 2u);
    EXPECT_TRUE(rows[5]);
    EXPECT_TRUE(rows[149]);
}

// After the largest unit, each field has two digits (125 gives "2m 05s"), and a negative duration
// gives "0s".
TEST(Alarms, DurationsReadAsDaysHoursMinutesSeconds) {
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "0s"}, {45, "45s"}, {125, "2m 05s"}, {3600, "1h 00m 00s"}, {86410, "1d 00h 00m 10s"},
        {-5, "0s"}};
    for (const auto& c : cases) EXPECT_EQ(durationText(c.seconds), c.text);
}

} // namespace
} // namespace yavlo
