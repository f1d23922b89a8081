/*
 * Checks zone lookup by name and its error texts, the offset and DST flag in force at an instant,
 * how a wall time falls near a clock change, and the list of changes between two instants. Every
 * zone comes from zoneNamed, which fails the test and falls back to UTC when a lookup fails. The
 * cases cover the 2027 changes of several zones, half-hour and quarter-hour offsets, and years
 * past 2037, where offsets must come from the zones' rules.
 */
#include "core/timezone/zone.h"

#include <gtest/gtest.h>

#include "zonetesting.h"

using namespace yavlo::timezone;
using namespace yavlo::timezone::test;

namespace {

// Lookup is exact and case-sensitive. A name that differs only in case gets a suggestion, and the
// error text then carries that suggestion instead of the general hint. Paths, "localtime", an
// empty name and a trailing space are all refused.
TEST(ZoneLookup, NamesThatDoNotExistAreRefusedClearly) {
    const ZoneLookup typo = findZone("Europe/Berln");
    EXPECT_FALSE(typo.zone);
    EXPECT_EQ(typo.error, ZoneError::UnknownName);
    EXPECT_EQ(lookupErrorText(typo),
              "unknown time zone \"Europe/Berln\": give a name of the time-zone database such as "
              "Europe/Berlin, or UTC");

    const ZoneLookup lowerCase = findZone("europe/berlin");
    EXPECT_FALSE(lowerCase.zone);
    EXPECT_EQ(lowerCase.suggestion, "Europe/Berlin");
    EXPECT_EQ(lookupErrorText(lowerCase),
              "unknown time zone \"europe/berlin\" (did you mean \"Europe/Berlin\"?)");

    // Not zone names: the machine's own setting, a path, nothing.
    for (const char* name : {"localtime", "", "../../etc/passwd", "/usr/share/zoneinfo/UTC",
                             "Europe/Berlin ", "Mars/Olympus_Mons"})
        EXPECT_EQ(findZone(name).error, ZoneError::UnknownName) << name;

    EXPECT_EQ(zoneNamed("Asia/Kathmandu").name(), "Asia/Kathmandu");
    // A default Zone is UTC, which is what zoneNamed returns when a lookup fails.
    EXPECT_EQ(Zone().name(), "UTC");
}

TEST(ZoneOffsets, InForceAtAnInstant) {
    const struct {
        const char* zone;
        SysSeconds at;
        seconds offset;
        bool isDst;
    } cases[] = {
        {"Europe/Berlin", utcAt(2027y / January / 15), 1h, false},
        {"Europe/Berlin", utcAt(2027y / July / 15), 2h, true},
        // Berlin's spring change: 2027-03-28 01:00 UTC, to the second.
        {"Europe/Berlin", utcAt(2027y / March / 28, 59min + 59s), 1h, false},
        {"Europe/Berlin", utcAt(2027y / March / 28, 1h), 2h, true},
        {"Europe/Berlin", utcAt(2027y / October / 31, 59min + 59s), 2h, true},
        {"Europe/Berlin", utcAt(2027y / October / 31, 1h), 1h, false},
        {"America/New_York", utcAt(2027y / January / 15), -5h, false},
        {"America/New_York", utcAt(2027y / March / 14, 7h), -4h, true},
        {"America/New_York", utcAt(2027y / November / 7, 6h), -5h, false},
        {"Australia/Lord_Howe", utcAt(2027y / January / 15), 11h, true},
        {"Australia/Lord_Howe", utcAt(2027y / July / 15), 10h + 30min, false},
        {"Asia/Kolkata", utcAt(2027y / July / 15), 5h + 30min, false},
        {"Asia/Kathmandu", utcAt(2027y / January / 15), 5h + 45min, false},
        {"UTC", utcAt(2027y / July / 15), 0s, false},
        // Past the end of the zone files' tables (2037) the zones keep their rules.
        {"Europe/Berlin", utcAt(2050y / July / 1), 2h, true},
        {"Europe/Berlin", utcAt(2050y / January / 1), 1h, false},
        {"Europe/Berlin", sys_days{2045y / March / Sunday[last]} + 1h, 2h, true},
        {"Europe/Berlin", sys_days{2045y / March / Sunday[last]} + 59min, 1h, false},
        {"America/New_York", utcAt(2099y / July / 4), -4h, true},
        {"Australia/Lord_Howe", utcAt(2060y / January / 1), 11h, true},
        {"Australia/Lord_Howe", utcAt(2060y / July / 1), 10h + 30min, false},
        {"Asia/Kathmandu", utcAt(2090y / July / 1), 5h + 45min, false},
    };
    for (const auto& c : cases) {
        const ZoneState state = zoneNamed(c.zone).stateAt(c.at);
        EXPECT_EQ(state.offset, c.offset) << c.zone << " " << c.at.time_since_epoch().count();
        EXPECT_EQ(state.isDst, c.isDst) << c.zone << " " << c.at.time_since_epoch().count();
        // A state covers the half-open interval from begin to end. At Berlin's change, 00:59:59
        // UTC still reads +1h and 01:00:00 already reads +2h, so the change instant belongs to the
        // new state.
        EXPECT_TRUE(state.begin <= c.at && c.at < state.end) << c.zone;
    }
}

// A wall time in a changed hour is reported with both readings, never one picked silently.
TEST(ZoneLocalTimes, RepeatedAndSkippedTimesAreReported) {
    // For a skipped time, first is the offset before the gap and second the one after it. Worked
    // example: Berlin 02:00 on 2027-03-28 at +1h would be 01:00 UTC, already under +2h, so it is
    // skipped. On October 31, 02:00 reads as 00:00 UTC at +2h and as 01:00 UTC at +1h; both are
    // valid, so it is ambiguous. At 03:00 the +2h reading lands on the change, leaving only +1h.
    const struct {
        const char* zone;
        LocalSeconds wall;
        LocalInfo::Result result;
        seconds first, second; // the offsets of `first` and, where there are two, `second`
    } cases[] = {
        {"Europe/Berlin", wallAt(2027y / March / 28, 1h + 59min + 59s), LocalInfo::Unique, 1h, 0s},
        {"Europe/Berlin", wallAt(2027y / March / 28, 2h), LocalInfo::Nonexistent, 1h, 2h},
        {"Europe/Berlin", wallAt(2027y / March / 28, 2h + 30min), LocalInfo::Nonexistent, 1h, 2h},
        {"Europe/Berlin", wallAt(2027y / March / 28, 3h), LocalInfo::Unique, 2h, 0s},
        {"Europe/Berlin", wallAt(2027y / October / 31, 1h + 59min), LocalInfo::Unique, 2h, 0s},
        {"Europe/Berlin", wallAt(2027y / October / 31, 2h), LocalInfo::Ambiguous, 2h, 1h},
        {"Europe/Berlin", wallAt(2027y / October / 31, 2h + 30min), LocalInfo::Ambiguous, 2h, 1h},
        {"Europe/Berlin", wallAt(2027y / October / 31, 3h), LocalInfo::Unique, 1h, 0s},
        {"America/New_York", wallAt(2027y / March / 14, 2h + 30min), LocalInfo::Nonexistent, -5h,
         -4h},
        {"America/New_York", wallAt(2027y / November / 7, 1h + 30min), LocalInfo::Ambiguous, -4h,
         -5h},
        // Lord Howe moves its clocks by half an hour: 02:00 -> 01:30 in April, 02:00 -> 02:30
        // in October.
        {"Australia/Lord_Howe", wallAt(2027y / April / 4, 1h + 45min), LocalInfo::Ambiguous, 11h,
         10h + 30min},
        {"Australia/Lord_Howe", wallAt(2027y / April / 4, 2h), LocalInfo::Unique, 10h + 30min, 0s},
        {"Australia/Lord_Howe", wallAt(2027y / October / 3, 2h + 15min), LocalInfo::Nonexistent,
         10h + 30min, 11h},
        {"Europe/Berlin", local_days{2045y / March / Sunday[last]} + 2h + 30min,
         LocalInfo::Nonexistent, 1h, 2h},
        {"Asia/Kathmandu", wallAt(2027y / March / 28, 2h + 30min), LocalInfo::Unique, 5h + 45min,
         0s},
    };
    for (const auto& c : cases) {
        const LocalInfo info = zoneNamed(c.zone).localInfo(c.wall);
        const auto where =
            std::string(c.zone) + " " + std::to_string(c.wall.time_since_epoch().count());
        EXPECT_EQ(info.result, c.result) << where;
        EXPECT_EQ(info.first.offset, c.first) << where;
        // A unique time has no second reading, so the 0s in those cases is never compared.
        if (c.result != LocalInfo::Unique) {
            EXPECT_EQ(info.second.offset, c.second) << where;
        }
    }
}

// Changes fall in the interval after the start up to and including the end. wallTime is the
// instant read at the offset before the change: 01:00 UTC plus 1h gives 02:00 in March, and plus
// 2h gives 03:00 in October.
TEST(ZoneChanges, BetweenTwoInstantsInTimeOrder) {
    const Zone berlin = zoneNamed("Europe/Berlin");
    const std::vector<OffsetChange> year2027 =
        berlin.changesBetween(utcAt(2027y / January / 1), utcAt(2028y / January / 1));
    ASSERT_EQ(year2027.size(), 2u);
    EXPECT_EQ(year2027[0], (OffsetChange{utcAt(2027y / March / 28, 1h), 1h, 2h}));
    EXPECT_TRUE(year2027[0].isForward());
    EXPECT_EQ(year2027[0].wallTime(), wallAt(2027y / March / 28, 2h));
    EXPECT_EQ(year2027[1], (OffsetChange{utcAt(2027y / October / 31, 1h), 2h, 1h}));
    EXPECT_FALSE(year2027[1].isForward());
    EXPECT_EQ(year2027[1].wallTime(), wallAt(2027y / October / 31, 3h));

    // A change at the start is not between; one at the end is.
    EXPECT_TRUE(
        berlin.changesBetween(utcAt(2027y / March / 28, 1h), utcAt(2027y / May / 1)).empty());
    EXPECT_EQ(berlin.changesBetween(utcAt(2027y / March / 1), utcAt(2027y / March / 28, 1h)).size(),
              1u);

    // Twenty years past the tables' end, two a year.
    EXPECT_EQ(berlin.changesBetween(utcAt(2040y / January / 1), utcAt(2060y / January / 1)).size(),
              40u);
    EXPECT_TRUE(zoneNamed("Asia/Kolkata")
                    .changesBetween(utcAt(2001y / January / 1), utcAt(2099y / January / 1))
                    .empty());
    const std::vector<OffsetChange> lordHowe =
        zoneNamed("Australia/Lord_Howe")
            .changesBetween(utcAt(2027y / January / 1), utcAt(2027y / December / 31));
    ASSERT_EQ(lordHowe.size(), 2u);
    // Lord Howe falls back by half an hour in April, the first change of the year, and springs
    // forward by half an hour in October.
    EXPECT_EQ(lordHowe[0].offsetAfter - lordHowe[0].offsetBefore, -30min);
    EXPECT_EQ(lordHowe[1].offsetAfter - lordHowe[1].offsetBefore, 30min);
}

} // namespace
