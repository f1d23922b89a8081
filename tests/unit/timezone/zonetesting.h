#pragma once
// Shorthands of the time-zone tests: zones by name and instants by calendar date.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string_view>

#include "core/timezone/basis.h"
#include "core/timezone/zone.h"

namespace yavlo::timezone::test {

using namespace std::chrono;
using namespace std::chrono_literals;

// A zone the tests rely on; a missing one fails the test that asked.
inline Zone zoneNamed(std::string_view name) {
    const ZoneLookup lookup = findZone(name);
    EXPECT_TRUE(lookup.zone) << lookupErrorText(lookup);
    return lookup.zone.value_or(Zone());
}

inline SysSeconds utcAt(year_month_day date, seconds timeOfDay = 0s) {
    return sys_days{date} + timeOfDay;
}

inline LocalSeconds wallAt(year_month_day date, seconds timeOfDay = 0s) {
    return local_days{date} + timeOfDay;
}

// The clock code of a wall time.
inline uint32_t clockAt(year_month_day date, seconds timeOfDay = 0s) {
    return clockOfLocalTime(wallAt(date, timeOfDay)).value();
}

} // namespace yavlo::timezone::test
