/*
 * Tests checkLimits, which counts a store's samples against alarm settings into a LimitVerdict,
 * and durationWords, which turns seconds into words. One ten-sample store is built once and every
 * table case is run against it with a 600-second interval, so each case's expected seconds above
 * and below are 600 times its sample counts. The outcome separates settings with no limit enabled,
 * settings no value could meet, and a record that passed or failed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/analysis/limitverdict.h"
#include "core/record/store.h"

using namespace yavlo::analysis;
using yavlo::record::SampleStore;

namespace yavlo {
namespace {

// With errors not enabled this sample is neither above nor below, which is why 10007 does not
// count as above a high limit of 8.
constexpr double E = 10007.0; // a sample carrying logger error code 7

// As the cases show, condition 0 asks for every enabled limit at once and condition 1 for any of
// them.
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

TEST(LimitVerdict, OutcomesAndWhereTheAlarmSamplesLie) {
    // Ten-minute samples of a cold room kept between 2 and 8 degrees.
    const std::vector<double> room = {5.0, 8.5, 9.0, 5.0, 1.0, 5.0, E, 8.0, 5.0, 5.0};
    // Worked with limits 8 and 2 at condition 1: 8.5 and 9.0 form one run, 1.0 another and 8.0 a
    // third (a value equal to the high limit counts as above), so three events; enabling errors
    // joins E to the run with the 8.0 after it, so events stay three. In the band case the five
    // samples of 5.0 form the runs at indexes 0, 3, 5 and 8..9, four events.
    const struct {
        const char* what;
        AlarmSettings a;
        LimitVerdict::Outcome outcome;
        int events, above, below, errors;
    } cases[] = {
        {"either limit: 8.5, 9.0 and 8.0 above, 1.0 below", limits(1, true, 8.0, true, 2.0),
         LimitVerdict::Outcome::Failed, 3, 3, 1, 0},
        {"errors count as alarms too", limits(1, true, 8.0, true, 2.0, true),
         LimitVerdict::Outcome::Failed, 3, 3, 1, 1},
        {"wide limits pass", limits(1, true, 20.0, true, -5.0), LimitVerdict::Outcome::Passed, 0, 0,
         0, 0},
        {"high alone", limits(0, true, 8.8, false, 0.0), LimitVerdict::Outcome::Failed, 1, 1, 0, 0},
        {"nothing enabled", limits(1, false, 8.0, false, 2.0), LimitVerdict::Outcome::NoLimits, 0,
         0, 0, 0},
        // Above 8 and below 2 at once: no value ever is, so nothing was checked.
        {"both at once, high above low", limits(0, true, 8.0, true, 2.0),
         LimitVerdict::Outcome::NeverMet, 0, 0, 0, 0},
        // A band: alarm between 4 and 6 (high 4 below low 6); such a sample is on both sides.
        {"the band between a high limit below the low", limits(0, true, 4.0, true, 6.0),
         LimitVerdict::Outcome::Failed, 4, 5, 5, 0},
    };
    SampleStore st;
    st.layOut(1);
    st.loggedLength = static_cast<int>(room.size());
    for (std::size_t k = 0; k < room.size(); ++k) {
        st.temperature[k] = room[k];
        st.times[k] = static_cast<uint32_t>(600 * k);
    }
    for (const auto& c : cases) {
        const LimitVerdict v = checkLimits(st, c.a, 600);
        EXPECT_EQ(v.outcome, c.outcome) << c.what;
        EXPECT_EQ(v.alarms.events, c.events) << c.what;
        EXPECT_EQ(v.samplesAbove, c.above) << c.what;
        EXPECT_EQ(v.samplesBelow, c.below) << c.what;
        EXPECT_EQ(v.errorSamples, c.errors) << c.what;
        EXPECT_EQ(v.secondsAbove, 600 * c.above) << c.what;
        EXPECT_EQ(v.secondsBelow, 600 * c.below) << c.what;
    }
    // The first alarm is the table's: sample 2 at its time.
    const LimitVerdict v = checkLimits(st, limits(1, true, 8.0, true, 2.0), 600);
    // firstIndex is zero-based, and firstTime is the store time at that index.
    EXPECT_EQ(v.alarms.firstIndex, 1);
    EXPECT_EQ(v.alarms.firstTime, 600u);
}

TEST(LimitVerdict, DurationsInWords) {
    const struct {
        int64_t seconds;
        const char* words;
    } cases[] = {{0, "0 s"},           {-5, "0 s"},         {45, "45 s"},
                 {4800, "1 h 20 min"}, {3600, "1 h"},       {3605, "1 h"},
                 {125, "2 min 5 s"},   {183600, "2 d 3 h"}, {86400 + 59, "1 d"}};
    // Only the largest unit and the next smaller one are kept, the smaller dropped when zero: 3605
    // seconds is 1 h 0 min 5 s and gives "1 h", 86459 gives "1 d"; zero and negative give "0 s".
    for (const auto& c : cases) EXPECT_EQ(durationWords(c.seconds), c.words) << c.seconds;
}

} // namespace
} // namespace yavlo
