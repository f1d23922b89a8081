/*
 * Checks the time-zone text helpers: writing a UTC offset as signed hours and minutes, reading
 * back only the strict ±HH:MM form, the ISO texts of UTC and local instants, and the date and time
 * texts of a logger clock code. The round-trip test ties offsetText and parseOffset together
 * across the whole offset range. The last test compares each clock code's text against the buffer
 * writers writeDate and writeTimeOfDay.
 */
#include "core/timezone/timetext.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "zonetesting.h"

using namespace yavlo;
using namespace yavlo::timezone;
using namespace yavlo::timezone::test;

namespace {

// Hours and minutes always have two digits and a sign, even for zero. In these cases only the
// offset that is not a whole number of minutes gains a third field.
TEST(OffsetText, WritesSignHoursAndMinutes) {
    const struct {
        seconds offset;
        const char* text;
    } cases[] = {
        {0s, "+00:00"},
        {1h, "+01:00"},
        {-5h, "-05:00"},
        {5h + 30min, "+05:30"},
        {5h + 45min, "+05:45"},
        {-(2h + 30min), "-02:30"},
        {14h, "+14:00"},
        {53min + 28s, "+00:53:28"}, // a local mean time of the past keeps its seconds
    };
    for (const auto& c : cases) EXPECT_EQ(offsetText(c.offset), c.text);
}

// Every refused form must give an empty optional rather than a best guess. That covers a missing
// sign, one-digit fields, a missing colon, minutes of 60, more than 18 hours, and any text before
// or after. "-00:00" is accepted as zero.
TEST(OffsetText, ReadsOnlyTheStrictForm) {
    const struct {
        const char* text;
        std::optional<seconds> offset;
    } cases[] = {
        {"+01:00", 1h},
        {"-05:00", -5h},
        {"+05:45", 5h + 45min},
        {"-09:30", -(9h + 30min)},
        {"+14:00", 14h},
        {"-00:00", 0s},
        {"+18:00", 18h},
        {"", {}},
        {"01:00", {}},
        {"+1:00", {}},
        {"+01:0", {}},
        {"+0100", {}},
        {"+01:60", {}},
        {"+18:01", {}},
        {"+24:00", {}},
        {" +01:00", {}},
        {"+01:00 ", {}},
        {"+01:00Z", {}},
        {"Z", {}},
        {"+0a:00", {}},
        {"\xe2\x88\x92"
         "01:00",
         {}}, // a typographic minus
    };
    for (const auto& c : cases) EXPECT_EQ(parseOffset(c.text), c.offset) << '"' << c.text << '"';
}

TEST(OffsetText, EveryMinuteOffsetReadsBackAsWritten) {
    // ASSERT stops at the first mismatch, so a broken writer reports one offset instead of tens of
    // thousands. Both ends of the range are included.
    for (seconds s = -kLargestOffset; s <= kLargestOffset; s += 1min)
        ASSERT_EQ(parseOffset(offsetText(s)), s) << offsetText(s);
}

// isoLocalText appends the offset it is given in offsetText form. It does not look the offset up,
// so any wall time and offset pair can be written, as with the leap day.
TEST(IsoText, UtcEndsInZAndLocalTimesCarryTheirOffset) {
    EXPECT_EQ(isoUtcText(utcAt(2027y / March / 28, 1h)), "2027-03-28T01:00:00Z");
    EXPECT_EQ(isoUtcText(utcAt(1999y / December / 31, 23h + 59min + 59s)), "1999-12-31T23:59:59Z");
    EXPECT_EQ(isoLocalText(wallAt(2027y / March / 28, 3h), 2h), "2027-03-28T03:00:00+02:00");
    EXPECT_EQ(isoLocalText(wallAt(2027y / November / 7, 1h + 30min), -5h),
              "2027-11-07T01:30:00-05:00");
    EXPECT_EQ(isoLocalText(wallAt(2024y / February / 29, 12h + 15min), 5h + 45min),
              "2024-02-29T12:15:00+05:45");
}

// The views show the logger's clock exactly as the clock texts always have.
TEST(DateText, AgreesWithTheClockTextsInEveryDateOrder) {
    // Each code is checked in three known date orders and in order 7, which no order names.
    const uint32_t codes[] = {0,           59 * 86400u,     535988700u, 549590400u,
                              3155759999u, kLastDatedClock, 86399u};
    // Month, day and year first, and an unknown order (read month first).
    for (uint32_t code : codes)
        for (int order : {0, 1, 2, 7}) {
            // The buffers hold no terminating null. The texts are compared over their full fixed
            // widths, so every byte, padding included, must match.
            char date[kDateTextSize], time[8];
            writeDate(date, localTimeOfClock(code), order);
            writeTimeOfDay(time, localTimeOfClock(code));
            EXPECT_EQ(std::string(date, sizeof date), dateText(code, order))
                << code << " " << order;
            EXPECT_EQ(std::string(time, sizeof time), timeText(code)) << code;
        }
}

} // namespace
