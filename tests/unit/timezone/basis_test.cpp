/*
 * Checks the conversions between the logger's 32-bit clock codes, wall times and UTC instants,
 * then how a record's time basis (zone, offset, assumed flag) is fixed and how far a logger clock
 * has drifted from the PC. Clock codes count seconds of wall time from 2000-01-01 00:00, and UTC
 * is found by subtracting the basis offset, so every instant comparison needs the offset first.
 */
#include "core/timezone/basis.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "zonetesting.h"

using namespace yavlo;
using namespace yavlo::timezone;
using namespace yavlo::timezone::test;

namespace {

// 535988700 is 6203 days (16 years holding 4 leap days, plus 359 days into 2016) times 86400, plus
// 49500 s for 13:45. Every 32-bit code has a wall time, also past kLastDatedClock, but wall times
// before 2000 or past code 0xFFFFFFFF have no code.
TEST(ClockCodes, AreWallTimesFrom2000) {
    EXPECT_EQ(localTimeOfClock(0), wallAt(2000y / January / 1));
    EXPECT_EQ(localTimeOfClock(535988700u), wallAt(2016y / December / 25, 13h + 45min));
    EXPECT_EQ(localTimeOfClock(kLastDatedClock), wallAt(2100y / December / 31, 23h + 59min + 59s));
    EXPECT_EQ(clockOfLocalTime(wallAt(2016y / December / 25, 13h + 45min)), 535988700u);
    EXPECT_EQ(clockOfLocalTime(localTimeOfClock(0xFFFFFFFFu)), 0xFFFFFFFFu);
    EXPECT_EQ(clockOfLocalTime(localTimeOfClock(0xFFFFFFFFu) + 1s), std::nullopt);
    EXPECT_EQ(clockOfLocalTime(wallAt(2000y / January / 1) - 1s), std::nullopt);
}

// UTC = logger clock time - the record's offset.
TEST(ClockCodes, BecomeInstantsThroughTheLoggerClocksOffset) {
    // The offset is subtracted: 10:00 at +05:45 is 04:15 UTC, and adding it back gives the same
    // code.
    const uint32_t january = clockAt(2027y / January / 15, 10h);
    EXPECT_EQ(utcOfClock(january, 1h), utcAt(2027y / January / 15, 9h));
    EXPECT_EQ(utcOfClock(january, -5h), utcAt(2027y / January / 15, 15h));
    EXPECT_EQ(utcOfClock(january, 5h + 45min), utcAt(2027y / January / 15, 4h + 15min));
    EXPECT_EQ(clockOfUtc(utcAt(2027y / January / 15, 4h + 15min), 5h + 45min), january);
    // The first second of 2000 on a clock east of Greenwich was still 1999 in UTC.
    EXPECT_EQ(utcOfClock(0, 1h), utcAt(1999y / December / 31, 23h));
    // 22:00 UTC plus 1 h is 23:00 on 1999-12-31, before code 0, so there is no code.
    EXPECT_EQ(clockOfUtc(utcAt(1999y / December / 31, 22h), 1h), std::nullopt);
}

// Setting the clock records the zone's offset at that instant, not assumed; assumedBasis reads the
// first sample as a wall time in the zone and marks the basis assumed.
TEST(TimeBasis, RecordedWhenTheClockIsSetAssumedOtherwise) {
    const Zone berlin = zoneNamed("Europe/Berlin");
    EXPECT_EQ(clockSettingBasis(berlin, utcAt(2027y / July / 1)),
              (TimeBasis{"Europe/Berlin", 2h, false}));

    const struct {
        const char* zone;
        uint32_t firstSample;
        seconds offset;
    } cases[] = {
        {"Europe/Berlin", clockAt(2027y / January / 15, 10h), 1h},
        {"Europe/Berlin", clockAt(2027y / July / 15, 10h), 2h},
        // A first sample in a changed hour takes the offset from before the change.
        {"Europe/Berlin", clockAt(2027y / March / 28, 2h + 30min), 1h},
        {"Europe/Berlin", clockAt(2027y / October / 31, 2h + 30min), 2h},
        {"America/New_York", clockAt(2027y / March / 14, 2h + 30min), -5h},
        {"America/New_York", clockAt(2027y / November / 7, 1h + 30min), -4h},
        {"Australia/Lord_Howe", clockAt(2027y / April / 4, 1h + 45min), 11h},
        {"Asia/Kathmandu", clockAt(2027y / January / 15, 10h), 5h + 45min},
    };
    // A wall time skipped or repeated by a change takes the earlier offset: Berlin 02:30 on March
    // 28 gets +01:00, on October 31 +02:00.
    for (const auto& c : cases)
        EXPECT_EQ(assumedBasis(zoneNamed(c.zone), c.firstSample),
                  (TimeBasis{c.zone, c.offset, true}))
            << c.zone << " " << c.firstSample;
}

TEST(ClockDrift, ComparesInstantsWithTheLimitAt60Seconds) {
    const SysSeconds pcNow = utcAt(2027y / July / 15, 8h);
    const struct {
        uint32_t loggerClock;
        seconds loggerOffset;
        seconds ahead;
        bool isAboveLimit;
    } cases[] = {
        {clockAt(2027y / July / 15, 10h), 2h, 0s, false},
        {clockAt(2027y / July / 15, 10h + 1min), 2h, 60s, false},
        {clockAt(2027y / July / 15, 10h + 1min + 1s), 2h, 61s, true},
        {clockAt(2027y / July / 15, 9h + 58min + 59s), 2h, -61s, true},
        // A clock set in winter reads an hour "behind" in summer without having drifted.
        {clockAt(2027y / July / 15, 9h), 1h, 0s, false},
    };
    for (const auto& c : cases) {
        // Both sides become UTC first: 10:01 at +02:00 is 08:01 UTC, 60 s ahead of the PC; only
        // more than 60 s either way passes the limit, so 61 s and -61 s warn.
        const ClockDrift drift = clockDrift(c.loggerClock, c.loggerOffset, pcNow);
        EXPECT_EQ(drift.loggerAhead, c.ahead);
        EXPECT_EQ(drift.isAboveWarningLimit(), c.isAboveLimit) << c.ahead.count();
    }
}

} // namespace
