/*
 * Checks the statistics of one channel of a SampleStore: recordStatistics over the whole record,
 * cursorStatistics over the samples between two cursors, and bothBlocks, which fills both blocks
 * in one call and must agree with each alone. The helpers write a synthetic record into the store,
 * with every laid-out channel holding the same values, and read back only the used part of a
 * histogram. Cases cover count, extremes, mean, deviation, histogram bounds and boundary
 * placement, clearing when readings are too few or the channel is absent, and mean kinetic
 * temperature in either unit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "core/analysis/statistics.h"
#include "core/record/store.h"

using namespace yavlo::analysis;
using yavlo::record::SampleStore;

namespace yavlo {
namespace {

// The tests below expect any value of 10000 or more to be left out of the readings, so each E
// lowers the count by one.
constexpr double E = 10003.0; // a sample carrying logger error code 3

// A record of the device type with the first channel's values (and the others equal to them).
void record(SampleStore& st, const std::vector<double>& values, int deviceType = 1) {
    // The layout decides which channel pointers are set; the inner loop writes only the non-null
    // ones, so a device type without a channel leaves it untouched.
    st.layOut(deviceType);
    // One store is filled again within a test, so the length is reset each time to the new number
    // of values.
    st.loggedLength = static_cast<int>(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
        st.times[k] = static_cast<uint32_t>(k) * 60u;
        for (double* ch : {st.temperature, st.temperature2, st.humidity})
            if (ch) ch[k] = values[k];
    }
}

std::vector<double> steps(double first, int n, double step = 1.0) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(first + i * step);
    return v;
}

// Only the first intervals entries are in use, so trailing slots never reach a comparison.
std::vector<int> counts(const Histogram& h) {
    return {h.counts.begin(), h.counts.begin() + h.intervals};
}

// Values 20 to 29 have mean 24.5 and variance over n of 8.25, whose root is the deviation below.
// The histogram runs from one below the minimum to one above the maximum, 19 to 30, so five
// intervals are 2.2 wide and centre j is 19 + 2.2 * (j + 0.5), giving 20.1 first.
TEST(Statistics, TenValuesInFiveIntervals) {
    SampleStore st;
    record(st, steps(20.0, 10));
    const BlockStatistics b = recordStatistics(st, 0, 5, 'C');
    EXPECT_EQ(b.count, 10);
    EXPECT_EQ(b.maximum, 29.0);
    EXPECT_EQ(b.minimum, 20.0);
    EXPECT_DOUBLE_EQ(b.mean, 24.5);
    EXPECT_NEAR(b.deviation, 2.8722813232690143, 1e-12) << "divides by n";
    const Histogram& h = b.histogram;
    EXPECT_EQ(h.base, 19.0);
    EXPECT_EQ(h.top, 30.0);
    EXPECT_DOUBLE_EQ(h.width(), 2.2);
    EXPECT_EQ(counts(h), (std::vector<int>{2, 2, 2, 2, 2}));
    const double centres[] = {20.1, 22.3, 24.5, 26.7, 28.9};
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR(h.centres[static_cast<std::size_t>(j)], centres[j], 1e-12);
    EXPECT_EQ(h.largestCount, 2);
}

TEST(Statistics, BoundaryValuesCountInTheUpperInterval) {
    SampleStore st;
    // Base -1, top 10, eleven intervals of width 1: every value lies on a boundary.
    record(st, steps(0.0, 10));
    // Value 0 lies on the boundary between the first two intervals and is counted in the second,
    // so the first stays empty and 9 ends in the last.
    EXPECT_EQ(counts(recordStatistics(st, 0, 11, 'C').histogram),
              (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    // 21.2 is the boundary 19 + 2.2 as computed, though (21.2 - 19) / 2.2 falls just short of 1.
    std::vector<double> v = steps(20.0, 10);
    v[1] = 21.2;
    record(st, v);
    // The second interval, 21.2 to 23.4, takes 21.2, 22 and 23, hence 1, 3, 2, 2, 2.
    EXPECT_EQ(counts(recordStatistics(st, 0, 5, 'C').histogram), (std::vector<int>{1, 3, 2, 2, 2}));
    // One interval holds everything, the largest value included.
    EXPECT_EQ(counts(recordStatistics(st, 0, 1, 'C').histogram), (std::vector<int>{10}));
}

TEST(Statistics, FewerThanTenReadingsClearTheBlock) {
    SampleStore st;
    std::vector<double> v = steps(20.0, 12);
    v[0] = v[5] = v[11] = E;
    record(st, v);
    // Twelve values with three error codes leave nine readings, one short of the ten needed, so
    // every figure is zeroed.
    const BlockStatistics b = recordStatistics(st, 0, 10, 'C');
    EXPECT_TRUE(b.cleared());
    EXPECT_EQ(b.maximum, 0.0);
    EXPECT_EQ(b.mean, 0.0);
    EXPECT_EQ(b.histogram.intervals, 0);
    EXPECT_FALSE(b.meanKinetic);

    // 10000.0 itself is left out too (the chart draws it as a reading).
    v = steps(20.0, 10);
    v[4] = 10000.0;
    record(st, v);
    EXPECT_TRUE(recordStatistics(st, 0, 10, 'C').cleared());
    // The extra 30 brings the readings to ten, enough for figures, and becomes the maximum.
    v.push_back(30.0);
    record(st, v);
    EXPECT_EQ(recordStatistics(st, 0, 10, 'C').count, 10);
    EXPECT_EQ(recordStatistics(st, 0, 10, 'C').maximum, 30.0);
}

TEST(Statistics, TheCursorBlockRunsFromTheEarlierCursorUpToTheLaterOne) {
    SampleStore st;
    record(st, steps(0.0, 150));
    // In either order the block runs from the smaller cursor up to but not including the larger,
    // held within the 150 samples: 140 to 400 covers 140 to 149, while 145 to 400 has five
    // readings and is cleared, as is an equal pair.
    const struct {
        int c1, c2, count;
        double min, max;
    } cases[] = {
        {100, 40, 60, 40.0, 99.0},    {40, 100, 60, 40.0, 99.0}, {70, 70, 0, 0.0, 0.0},
        {140, 400, 10, 140.0, 149.0}, {145, 400, 0, 0.0, 0.0},   {-20, 10, 10, 0.0, 9.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.c1) + " " + std::to_string(c.c2));
        const BlockStatistics b = cursorStatistics(st, 0, c.c1, c.c2, 7, 'C');
        EXPECT_EQ(b.count, c.count);
        EXPECT_EQ(b.minimum, c.min);
        EXPECT_EQ(b.maximum, c.max);
    }
}

TEST(Statistics, MeanKineticTemperature) {
    SampleStore st;
    // Five samples at 20 and five at 30: 10000 / -ln((e^(-10000/293.15) + e^(-10000/303.15)) / 2)
    // - 273.15 by hand.
    std::vector<double> halves = {20, 30, 20, 30, 20, 30, 20, 30, 20, 30};
    record(st, halves);
    ASSERT_TRUE(recordStatistics(st, 0, 10, 'C').meanKinetic);
    // A lower-case c gives the Celsius result as well.
    EXPECT_NEAR(*recordStatistics(st, 0, 10, 'c').meanKinetic, 26.25988691600344, 1e-9);
    // The same temperatures in Fahrenheit give the same temperature in Fahrenheit.
    for (double& v : halves) v = v * 9.0 / 5.0 + 32.0;
    record(st, halves);
    // 26.2599 * 9 / 5 + 32 is 79.2678, so the unit changes only the scale of the result.
    EXPECT_NEAR(*recordStatistics(st, 0, 10, 'F').meanKinetic, 79.2677964488062, 1e-9);
    // A steady record's is its temperature, however cold or hot.
    for (double t : {-80.0, 25.0, 900.0}) {
        record(st, std::vector<double>(20, t));
        EXPECT_NEAR(*recordStatistics(st, 0, 10, 'C').meanKinetic, t, 1e-9) << t;
    }
    // Not for humidity, nor below absolute zero.
    record(st, steps(40.0, 20), 2);
    // Channel 0 still has a mean kinetic temperature under layout 2; channel 2 has none.
    EXPECT_TRUE(recordStatistics(st, 0, 10, 'C').meanKinetic);
    EXPECT_FALSE(recordStatistics(st, 2, 10, 'C').meanKinetic);
    // Values from -300 still give a full count of 20 but no mean kinetic temperature.
    record(st, steps(-300.0, 20));
    EXPECT_FALSE(recordStatistics(st, 0, 10, 'C').meanKinetic);
    EXPECT_EQ(recordStatistics(st, 0, 10, 'C').count, 20);
}

TEST(Statistics, BothBlocksAtOnceMatchEachAlone) {
    // A warm record with error codes, a cold spell and a NaN, and cursors anywhere.
    std::vector<double> v;
    for (int k = 0; k < 3000; ++k) v.push_back(20.0 + 5.0 * std::sin(k / 40.0) + (k % 7) * 0.1);
    for (int k = 1000; k < 1200; ++k) v[static_cast<std::size_t>(k)] = -60.0 + k % 3;
    for (int k = 5; k < 3000; k += 97) v[static_cast<std::size_t>(k)] = E;
    v[2500] = std::nan("");
    SampleStore st;
    record(st, v);
    const struct {
        int c1, c2;
        char unit;
    } cases[] = {{0, 3000, 'C'},    {2999, 0, 'F'},    {1000, 1200, 'C'}, {1100, 1105, 'C'},
                 {1500, 1500, 'C'}, {2995, 9000, 'C'}, {8000, 9000, 'C'}, {-50, 40, 'C'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.c1) + " " + std::to_string(c.c2));
        BlockStatistics whole, between;
        // Channel 0, the two cursors, 17 intervals for the whole record and 9 for the block
        // between, matching the two single calls below.
        bothBlocks(st, 0, c.c1, c.c2, 17, 9, c.unit, whole, between);
        const BlockStatistics expected[2] = {recordStatistics(st, 0, 17, c.unit),
                                             cursorStatistics(st, 0, c.c1, c.c2, 9, c.unit)};
        const BlockStatistics* got[2] = {&whole, &between};
        for (int b = 0; b < 2; ++b) {
            const BlockStatistics& g = *got[b];
            const BlockStatistics& e = expected[b];
            EXPECT_EQ(g.count, e.count) << b;
            EXPECT_NEAR(g.mean, e.mean, 1e-9) << b;
            EXPECT_NEAR(g.deviation, e.deviation, 1e-9) << b;
            EXPECT_EQ(g.minimum, e.minimum) << b;
            EXPECT_EQ(counts(g.histogram), counts(e.histogram)) << b;
            ASSERT_EQ(g.meanKinetic.has_value(), e.meanKinetic.has_value()) << b;
            if (g.meanKinetic) {
                EXPECT_NEAR(*g.meanKinetic, *e.meanKinetic, 1e-9) << b;
            }
        }
    }
    // The whole record's figures, worked out plainly.
    double sum = 0.0;
    int n = 0;
    // The comparison is false for NaN, so the hand count leaves it out just as the statistics
    // must.
    for (double x : v)
        if (x < 10000.0) sum += x, ++n;
    // 31 error codes fall at 5, 102, up to 2915, and one NaN at 2500, so n is 3000 - 32 = 2968.
    EXPECT_EQ(recordStatistics(st, 0, 10, 'C').count, n);
    EXPECT_NEAR(recordStatistics(st, 0, 10, 'C').mean, sum / n, 1e-9);
}

TEST(Statistics, AChannelTheLayoutLacksIsCleared) {
    SampleStore st;
    record(st, steps(20.0, 30));
    // Device type 1 lays out no channels 1 or 2, so both functions return cleared blocks for them.
    EXPECT_TRUE(recordStatistics(st, 1, 10, 'C').cleared());
    EXPECT_TRUE(cursorStatistics(st, 2, 0, 30, 10, 'C').cleared());
}

} // namespace
} // namespace yavlo
