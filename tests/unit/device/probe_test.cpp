#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/device/probe.h"

using namespace yavlo::device;

namespace yavlo {
namespace {

TEST(Probe, EveryTableRowConvertsBothWays) {
    for (std::size_t i = 0; i < resTable.size(); ++i) {
        const float rowC = -40.0f + 5.0f * static_cast<float>(i);
        // The probe curve and the table agree to a few hundredths of a degree.
        EXPECT_NEAR(res2Temp(resTable[i], 'C'), rowC, 0.06) << "row " << i;
        EXPECT_EQ(temp2Res(rowC, 'C'), resTable[i]) << "row " << i;
        EXPECT_EQ(temp2Res(rowC * 1.8f + 32.0f, 'F'), resTable[i]) << "row " << i;
    }
}

TEST(Probe, ResistanceToTemperatureUnits) {
    struct Case {
        int32_t ohms;
        float celsius;
    } cases[] = {{81514, 25.0f}, {264480, 0.0f}, {511000, -12.53f}, {7286, 90.0f}};
    for (const Case& c : cases) {
        const float t = res2Temp(c.ohms, 'C');
        EXPECT_NEAR(t, c.celsius, 0.03) << c.ohms;
        EXPECT_NEAR(res2Temp(c.ohms, 'F'), t * 1.8f + 32.0f, 1e-3) << c.ohms;
        EXPECT_NEAR(res2Temp(c.ohms, 'K'), t + 273.15f, 1e-3) << c.ohms;
    }
    // No logarithm for a non-positive resistance: a number, not NaN.
    EXPECT_FALSE(std::isnan(res2Temp(0, 'C')));
    EXPECT_FALSE(std::isnan(res2Temp(-5, 'C')));
}

TEST(Probe, TemperatureToResistance) {
    struct Case {
        float t;
        char unit;
        int32_t ohms;
    } cases[] = {
        {25.0f, 'C', 81514},
        {22.5f, 'C', 91630}, // midway, rounded
        {24.98f, 'C', 81514},
        {24.9f, 'C', 81919}, // within 0.05 of a row / interpolated
        {77.0f, 'F', 81514},
        {77.0f, 'f', 81514},
        {-40.0f, 'C', 2616314},
        {-37.5f, 'C', 2257357},
        {89.99f, 'C', 7286}, // last interval snaps to the end
        {-40.01f, 'C', 2616314},
        {-273.0f, 'C', 2616314}, // clamped below
        {90.0f, 'C', 7286},
        {500.0f, 'C', 7286},
        {194.0f, 'F', 7286}, // clamped above
        {std::numeric_limits<float>::quiet_NaN(), 'C', 2616314},
        {std::numeric_limits<float>::infinity(), 'C', 7286},
    };
    for (const Case& c : cases) EXPECT_EQ(temp2Res(c.t, c.unit), c.ohms) << c.t << c.unit;
}

} // namespace
} // namespace yavlo
