/*
 * Tests SampleTimeFormatter, which shows logger clock codes in one of three views: the logger
 * clock as recorded, UTC, or local time in a chosen zone. A formatter is built from the record's
 * basis, the view, a date order and a first and last code. It shows a code as a ShownTime with
 * date, time, offset and repeated-hour flag, or as ISO text, and names its view in a caption. A
 * replaced global operator new counts allocations so formatting a record can be checked to
 * allocate nothing per sample.
 */
#include "core/timezone/display.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/clock.h"
#include "zonetesting.h"

// Counts the allocations of this test program, for the test that a view allocates nothing per
// sample.
namespace {
// Atomic so that an allocation from any thread is counted; tests read it before and after a loop.
std::atomic<long> allocations{0};
}
void* operator new(std::size_t size) {
    ++allocations;
    // A zero-size request asks malloc for one byte, since malloc(0) may return null and be taken
    // for a failure; a real failure throws std::bad_alloc as operator new must.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// GCC takes the replaced pair for a mismatch once it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Both deletes free with std::free to match the malloc above; the sized form ignores the size.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

using namespace yavlo;
using namespace yavlo::timezone;
using namespace yavlo::timezone::test;

namespace {

struct Expected {
    seconds loggerTime;    // on the record's day
    const char* localTime; // time and offset in the local-time view
    bool isRepeatedHour;
};

// Shows each sample in the local-time view twice: with the offsets prepared for the record's span,
// and from a formatter prepared for another span, which looks each time up afresh.
void expectLocalTimes(const TimeBasis& basis, const char* zone, year_month_day day,
                      const std::vector<Expected>& samples) {
    const TimeViewChoice local{TimeView::LocalTime, zoneNamed(zone)};
    const uint32_t first = clockAt(day, samples.front().loggerTime);
    const uint32_t last = clockAt(day, samples.back().loggerTime);
    // The elsewhere formatter spans codes 0 to 86400, the first day of 2000, so none of the 2027
    // samples fall inside it; both formatters must give the same text and flag.
    const SampleTimeFormatter prepared(basis, local, kYearMonthDay, first, last);
    const SampleTimeFormatter elsewhere(basis, local, kYearMonthDay, 0, 86400);
    for (const SampleTimeFormatter* f : {&prepared, &elsewhere}) {
        for (const Expected& s : samples) {
            const ShownTime shown = f->show(clockAt(day, s.loggerTime));
            EXPECT_EQ(shown.timeAndOffset(), s.localTime)
                << zone << " logger " << s.loggerTime.count();
            EXPECT_EQ(shown.isRepeatedHour(), s.isRepeatedHour) << zone << " " << s.localTime;
        }
    }
}

// A logger set in winter (+01:00) records across Berlin's spring change.
TEST(LocalTimeView, SpringForwardSkipsNoSample) {
    // At +01:00 throughout, logger 02:00 is 01:00 UTC, the moment Berlin moves to +02:00, so it
    // shows 03:00; no local time from 02:00 to 02:59 appears.
    expectLocalTimes({"Europe/Berlin", 1h, false}, "Europe/Berlin", 2027y / March / 28,
                     {{0h, "00:00:00+01:00", false},
                      {1h + 30min, "01:30:00+01:00", false},
                      {2h, "03:00:00+02:00", false}, // logger time + 1 h after the change
                      {2h + 30min, "03:30:00+02:00", false},
                      {4h, "05:00:00+02:00", false}});
}

// A logger set in summer (+02:00) records across Berlin's autumn change: the hour from 02:00
// shows twice, told apart by its offsets.
TEST(LocalTimeView, FallBackShowsTheRepeatedHourWithItsOffsets) {
    // Logger 03:00 at +02:00 is 01:00 UTC, when Berlin returns to +01:00, so it shows 02:00 again;
    // every local time from 02:00 to 02:59 is flagged on both sides of the change.
    expectLocalTimes({"Europe/Berlin", 2h, false}, "Europe/Berlin", 2027y / October / 31,
                     {{1h, "01:00:00+02:00", false},
                      {1h + 30min, "01:30:00+02:00", false},
                      {2h, "02:00:00+02:00", true},
                      {2h + 30min, "02:30:00+02:00", true},
                      {3h, "02:00:00+01:00", true},
                      {3h + 30min, "02:30:00+01:00", true},
                      {4h, "03:00:00+01:00", false}});
}

// Lord Howe falls back only 30 minutes: logger 02:00 at +11:00 is 15:00 UTC, shown as 01:30+10:30,
// and only 01:30 to 01:59 repeats and is flagged.
TEST(LocalTimeView, HalfHourChangeOfLordHowe) {
    expectLocalTimes({"Australia/Lord_Howe", 11h, false}, "Australia/Lord_Howe", 2027y / April / 4,
                     {{1h, "01:00:00+11:00", false},
                      {1h + 15min, "01:15:00+11:00", false},
                      {1h + 30min, "01:30:00+11:00", true},
                      {1h + 45min, "01:45:00+11:00", true},
                      {2h, "01:30:00+10:30", true},
                      {2h + 15min, "01:45:00+10:30", true},
                      {2h + 30min, "02:00:00+10:30", false}});
}

TEST(LocalTimeView, AnotherZoneThanTheRecords) {
    // A Kathmandu record shown in New York: 12:00+05:45 is 06:15 UTC, 01:15 in New York.
    expectLocalTimes({"Asia/Kathmandu", 5h + 45min, false}, "America/New_York",
                     2027y / January / 15, {{12h, "01:15:00-05:00", false}});
}

TEST(TimeViews, EachViewShowsItsTimeAndIsoText) {
    const TimeBasis berlinWinter{"Europe/Berlin", 1h, false};
    const uint32_t january = clockAt(2027y / January / 15, 10h);
    const uint32_t beforeChange = clockAt(2027y / March / 28, 1h + 30min);
    const uint32_t afterChange = clockAt(2027y / March / 28, 2h);
    const auto formatter = [&](TimeViewChoice choice, int order = kYearMonthDay) {
        return SampleTimeFormatter(berlinWinter, choice, order, january, afterChange);
    };
    const SampleTimeFormatter logger = formatter({});
    const SampleTimeFormatter utc = formatter({TimeView::Utc, Zone()});
    const SampleTimeFormatter berlin = formatter({TimeView::LocalTime, zoneNamed("Europe/Berlin")});

    EXPECT_EQ(utc.show(january).time(), "09:00:00"); // one hour earlier
    EXPECT_EQ(utc.show(january).offset(), "");
    EXPECT_EQ(utc.iso(january).text(), "2027-01-15T09:00:00Z");
    EXPECT_EQ(utc.iso(afterChange).text(), "2027-03-28T01:00:00Z");
    // Berlin's ISO text takes the zone's offset at each instant, while the logger view keeps the
    // basis offset +01:00 after the change, so its 02:00 is Berlin's 03:00.
    EXPECT_EQ(berlin.iso(beforeChange).text(), "2027-03-28T01:30:00+01:00");
    EXPECT_EQ(berlin.iso(afterChange).text(), "2027-03-28T03:00:00+02:00");
    EXPECT_EQ(logger.iso(afterChange).text(), "2027-03-28T02:00:00+01:00");

    // The date crosses midnight where the offset takes it.
    const uint32_t justAfterMidnight = clockAt(2027y / January / 1, 30min);
    // 00:30 at +01:00 is 23:30 UTC the day before, so the date follows the shifted time, not the
    // clock code's day.
    EXPECT_EQ(formatter({TimeView::Utc, Zone()}, kDayMonthYear).show(justAfterMidnight).date(),
              "31-12-2026");
    EXPECT_EQ(utc.iso(justAfterMidnight).text(), "2026-12-31T23:30:00Z");
}

// The default view changes nothing: the clock texts as always, past the last dated second too.
TEST(TimeViews, LoggerClockViewShowsTheClockTexts) {
    // Whatever the basis, this view must match dateText and timeText for each date order, with no
    // offset and no repeated hour, also for codes past kLastDatedClock.
    const TimeBasis basis{"America/New_York", -5h, true};
    for (int order : {kMonthDayYear, kDayMonthYear, kYearMonthDay}) {
        const SampleTimeFormatter logger(basis, {}, order, 0, kLastDatedClock);
        for (uint32_t code : {0u, 535988700u, clockAt(2027y / March / 14, 2h + 30min),
                              kLastDatedClock, kLastDatedClock + 1000u}) {
            const ShownTime shown = logger.show(code);
            EXPECT_EQ(shown.date(), dateText(code, order)) << code;
            EXPECT_EQ(shown.time(), timeText(code)) << code;
            EXPECT_EQ(shown.offset(), "");
            EXPECT_FALSE(shown.isRepeatedHour());
        }
    }
}

TEST(TimeViews, ShowingARecordAllocatesNothingPerSample) {
    const TimeBasis basis{"Europe/Berlin", 2h, false};
    const uint32_t first = clockAt(2027y / September / 1);
    // 16000 samples 600 s apart, the same span each formatter is built for, so every sample lies
    // within its prepared span.
    const uint32_t last = first + 15999u * 600u;
    const TimeViewChoice choices[] = {
        {}, {TimeView::LocalTime, zoneNamed("Europe/Berlin")}, {TimeView::Utc, Zone()}};
    for (const TimeViewChoice& choice : choices) {
        const SampleTimeFormatter f(basis, choice, kDayMonthYear, first, last);
        // Counting starts after the formatter is built, so setup may allocate; only the per-sample
        // show and iso calls are measured, and sum keeps their results in use.
        const long before = allocations;
        std::size_t sum = 0;
        for (uint32_t t = first; t <= last; t += 600u)
            sum += f.show(t).timeAndOffset().size() + f.iso(t).text().size();
        EXPECT_EQ(allocations - before, 0) << static_cast<int>(choice.view);
        EXPECT_GT(sum, 0u);
    }
}

TEST(TimeViews, CaptionsSayWhichTimeIsShown) {
    const TimeBasis basis{"Europe/Berlin", 1h, false};
    const auto captionOf = [&](TimeViewChoice choice) {
        // The logger clock caption carries the basis offset, the UTC caption none, and the
        // local-time caption names the zone.
        return captionText(SampleTimeFormatter(basis, choice, kYearMonthDay, 0, 0).caption());
    };
    EXPECT_EQ(captionOf({}), "logger clock (+01:00)");
    EXPECT_EQ(captionOf({TimeView::Utc, Zone()}), "UTC");
    EXPECT_EQ(captionOf({TimeView::LocalTime, zoneNamed("Asia/Kolkata")}),
              "local time (Asia/Kolkata)");
}

TEST(TimeViews, TheZoneArgumentChoosesTheView) {
    const ZoneArgument utc = readZoneArgument("UTC");
    ASSERT_TRUE(utc.choice);
    EXPECT_EQ(utc.choice->view, TimeView::Utc);

    const ZoneArgument kathmandu = readZoneArgument("Asia/Kathmandu");
    ASSERT_TRUE(kathmandu.choice);
    EXPECT_EQ(kathmandu.choice->view, TimeView::LocalTime);
    EXPECT_EQ(kathmandu.choice->zone.name(), "Asia/Kathmandu");

    const ZoneArgument typo = readZoneArgument("Europe/Berln");
    EXPECT_FALSE(typo.choice);
    EXPECT_EQ(typo.lookup.error, ZoneError::UnknownName);
    // An unknown name gives no view and an UnknownName error whose text quotes the name as typed.
    EXPECT_NE(lookupErrorText(typo.lookup).find("\"Europe/Berln\""), std::string::npos);
}

} // namespace
