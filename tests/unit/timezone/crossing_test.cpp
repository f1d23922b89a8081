/*
 * Tests which clock changes of the record's zone fall within a record, and the sentence that
 * reports them. changesCrossed turns the first and last clock codes into UTC with the basis offset
 * and lists each change between them as its UTC instant with the offsets before and after.
 * crossingText then words that list with the view's caption and a date order, in default or given
 * words.
 */
#include "core/timezone/crossing.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "zonetesting.h"

using namespace yavlo;
using namespace yavlo::timezone;
using namespace yavlo::timezone::test;

namespace {

TEST(ClockChangesCrossed, TheSentenceFlagsEachChange) {
    const TimeBasis berlinWinter{"Europe/Berlin", 1h, false};
    const ViewCaption loggerClock{TimeView::LoggerClock, "", 1h};

    const std::vector<OffsetChange> spring = changesCrossed(
        berlinWinter, clockAt(2027y / March / 27, 12h), clockAt(2027y / March / 29, 12h));
    ASSERT_EQ(spring.size(), 1u);
    EXPECT_EQ(spring[0], (OffsetChange{utcAt(2027y / March / 28, 1h), 1h, 2h}));
    // A change is written as the wall time at the offset before it: 01:00 UTC at +01:00 reads
    // 02:00.
    EXPECT_EQ(crossingText(spring, loggerClock, kYearMonthDay),
              "crosses the change to summer time on 2027-03-28 at 02:00; times shown as logger "
              "clock (+01:00)");

    const std::vector<OffsetChange> both =
        changesCrossed(berlinWinter, clockAt(2027y / March / 1), clockAt(2027y / December / 1));
    // The view changes only the caption, not the change times: Berlin's autumn change at 01:00 UTC
    // still reads 03:00, the wall time at +02:00.
    EXPECT_EQ(crossingText(both, {TimeView::Utc, "", 1h}, kDayMonthYear),
              "crosses the change to summer time on 28-03-2027 at 02:00 and the change to "
              "standard time on 31-10-2027 at 03:00; times shown as UTC");

    const std::vector<OffsetChange> lordHowe =
        changesCrossed({"Australia/Lord_Howe", 11h, true}, clockAt(2027y / March / 1),
                       clockAt(2027y / December / 1));
    // Changes come in time order, and the month-first order writes October 3 as 10-03.
    EXPECT_EQ(
        crossingText(lordHowe, {TimeView::LocalTime, "Australia/Lord_Howe", 11h}, kMonthDayYear),
        "crosses the change to standard time on 04-04-2027 at 02:00 and the change to "
        "summer time on 10-03-2027 at 02:00; times shown as local time "
        "(Australia/Lord_Howe)");

    // In the user's language: the words' own order, the dates and times where they put them.
    CrossingWords german;
    german.crosses = "%1 \xc3\xbc" "berschritten; Zeiten als %2";
    german.toSummerTime = "Sommerzeit ab %1 %2";
    german.toStandardTime = "Normalzeit ab %1 %2";
    german.andWord = "und";
    german.utc = "UTC";
    // In crosses, %1 takes the joined changes and %2 the view; in each change text %1 is the date
    // and %2 the time.
    EXPECT_EQ(crossingText(both, {TimeView::Utc, "", 1h}, kDayMonthYear, german),
              "Sommerzeit ab 28-03-2027 02:00 und Normalzeit ab 31-10-2027 03:00 "
              "\xc3\xbc" "berschritten; Zeiten als UTC");
}

TEST(ClockChangesCrossed, OnlyChangesBetweenTheFirstAndTheLastSample) {
    const TimeBasis newYork{"America/New_York", -5h, false};
    // The change is at 2027-03-14 07:00 UTC, 02:00 on a clock at -05:00.
    const uint32_t atChange = clockAt(2027y / March / 14, 2h);
    // A change counts when it lies after the first sample and at or before the last, both read at
    // -05:00; a reversed span gives nothing, and 2027 through 2028 holds two changes a year.
    const struct {
        uint32_t first, last;
        std::size_t changes;
    } cases[] = {
        {clockAt(2027y / March / 13), atChange - 1, 0},
        {clockAt(2027y / March / 13), atChange, 1}, // the last sample already in summer time
        {atChange, clockAt(2027y / March / 20), 0},
        {clockAt(2027y / March / 20), clockAt(2027y / March / 13), 0}, // no span
        {clockAt(2027y / January / 1), clockAt(2029y / January / 1), 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(changesCrossed(newYork, c.first, c.last).size(), c.changes)
            << c.first << ".." << c.last;

    EXPECT_TRUE(changesCrossed({"Asia/Kolkata", 5h + 30min, false}, clockAt(2027y / January / 1),
                               clockAt(2028y / January / 1))
                    .empty());
    // A zone the database does not know flags nothing rather than guessing.
    EXPECT_TRUE(changesCrossed({"Mars/Olympus_Mons", 1h, false}, clockAt(2027y / January / 1),
                               clockAt(2028y / January / 1))
                    .empty());
    // No changes gives an empty sentence whatever the caption.
    EXPECT_EQ(crossingText({}, {}, kYearMonthDay), "");
}

} // namespace
