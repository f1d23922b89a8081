/*
 * Checks the clock value, a count of seconds from the start of 2000, and its conversions: day
 * counts, date and time texts read and written in three date orders, broken-down fields, the
 * starts of three-year spans, and the correction between PC and logger time for old firmware.
 * Parsing accepts years 2000 to 2099 and reports a bad date as -1 and a bad time as -2, while
 * broken-down fields stop at the end of 2100. The two correction functions must invert each other
 * whenever the time is not after now.
 */
#include "core/clock.h"

#include <gtest/gtest.h>

#include <limits>

using namespace yavlo;

namespace {

constexpr uint32_t k2017Jun01 = 549590400; // 2017-06-01 00:00:00
constexpr uint32_t k2016Dec25_1345 = 535988700;

TEST(ClockDays, CountsFromTheFirstDayOf2000) {
    struct Case {
        int y, m, d, days;
    };
    const Case cases[] = {
        {2000, 1, 1, 1},   {2001, 1, 1, 367},   {1999, 12, 31, 0},    {2000, 3, 1, 61},
        {2001, 3, 1, 426}, {2100, 3, 1, 36585}, {2004, 12, 31, 1827},
    };
    // Day 1 is 2000-01-01, so 2000-03-01 is 31 + 29 + 1 = 61; 2100 is not a leap year, giving
    // 36525 + 31 + 28 + 1 = 36585.
    for (const Case& c : cases)
        EXPECT_EQ(bRtc2Days(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
}

TEST(ClockDays, UncheckedMonthOrHugeYearStaysInBounds) {
    // Months past December count at most the twelve months of the year.
    EXPECT_EQ(bRtc2Days(2001, 40, 1), bRtc2Days(2002, 1, 1));
    EXPECT_EQ(bRtc2Days(2001, -3, 1), bRtc2Days(2001, 1, 1));
    EXPECT_GT(bRtc2Days(std::numeric_limits<int>::max(), 1, 1), 0);
}

TEST(ClockNumStr, DigitsOnlyAndAtMostTen) {
    // Empty text passes; eleven digits, a sign or a space fail.
    EXPECT_TRUE(isDigitField(""));
    EXPECT_TRUE(isDigitField("0123456789"));
    EXPECT_FALSE(isDigitField("01234567890"));
    EXPECT_FALSE(isDigitField("12a"));
    EXPECT_FALSE(isDigitField("-1"));
    EXPECT_FALSE(isDigitField(" 1"));
}

TEST(ClockTexts, ParsesInEachDateOrder) {
    struct Case {
        int order;
        const char* date;
        const char* time;
        int rc;
        uint32_t value;
    };
    // 2-3-2001 1:2:3 is 366 + 31 + 2 = 399 days and 3723 seconds, so 399 * 86400 + 3723 =
    // 34477323; 12-31-2099 23:59:59 is one second before 36525 days.
    const Case cases[] = {
        {kMonthDayYear, "01-01-2000", "00:00:00", 0, 0},
        {kMonthDayYear, "12-25-2016", "13:45:00", 0, k2016Dec25_1345},
        {kDayMonthYear, "25-12-2016", "13:45:00", 0, k2016Dec25_1345},
        {kYearMonthDay, "2016-12-25", "13:45:00", 0, k2016Dec25_1345},
        {7, "12-25-2016", "13:45:00", 0, k2016Dec25_1345}, // unknown order reads month first
        {kMonthDayYear, "02-29-2000", "00:00:00", 0, 59 * 86400u},
        {kMonthDayYear, "12-31-2099", "23:59:59", 0, 3155759999u},
        // Runs of separators count as one and further fields are ignored.
        {kMonthDayYear, "--12--25-2016-99", "13::45:00:77", 0, k2016Dec25_1345},
        {kMonthDayYear, "2-3-2001", "1:2:3", 0, 34477323},
        // Bad dates.
        {kMonthDayYear, "02-29-2001", "00:00:00", -1, 0},
        {kMonthDayYear, "01-01-2100", "00:00:00", -1, 0},
        {kMonthDayYear, "12-31-1999", "00:00:00", -1, 0},
        {kMonthDayYear, "13-01-2016", "00:00:00", -1, 0},
        {kMonthDayYear, "00-01-2016", "00:00:00", -1, 0},
        {kMonthDayYear, "04-31-2016", "00:00:00", -1, 0},
        {kMonthDayYear, "04-00-2016", "00:00:00", -1, 0},
        {kMonthDayYear, "12-25", "00:00:00", -1, 0},
        {kMonthDayYear, "12-2a-2016", "00:00:00", -1, 0},
        {kMonthDayYear, "12-25-20160000000", "00:00:00", -1, 0}, // 11 digits
        {kYearMonthDay, "12-25-2016", "00:00:00", -1, 0},
        {kMonthDayYear, "12-25-2016", "24:00:00", -2, 0}, // a bad date wins over a bad time
        {kMonthDayYear, "12-25-2016", "00:60:00", -2, 0},
        {kMonthDayYear, "12-25-2016", "00:00:60", -2, 0},
        {kMonthDayYear, "12-25-2016", "0a:00:00", -2, 0},
        {kMonthDayYear, "12-25-2016", "00:00", -2, 0},
        {kMonthDayYear, "12-25-2016", "00000000000:00:00", -2, 0},
        {kMonthDayYear, "13-25-2016", "99:99:99", -1, 0},
    };
    for (const Case& c : cases) {
        // No success case expects this value, so a failing call that wrote out would show.
        uint32_t out = 0xDEADBEEF;
        EXPECT_EQ(rtc2CRtc(c.date, c.time, c.order, out), c.rc) << c.date << " " << c.time;
        // The output is written only on success.
        EXPECT_EQ(out, c.rc == 0 ? c.value : 0xDEADBEEF) << c.date << " " << c.time;
    }
}

TEST(ClockTexts, BrokenDownFields) {
    struct Case {
        uint32_t v;
        BRtc b;
    };
    // 94694400 is the 1096 days of 2000 to 2002; 3187295999 adds the 365 days of 2100 to the 36525
    // before it, less one second, and larger values are clamped to it.
    const Case cases[] = {
        {0, {2000, 1, 1, 0, 0, 0}},
        {86399, {2000, 1, 1, 23, 59, 59}},
        {59 * 86400u, {2000, 2, 29, 0, 0, 0}},
        {94694400, {2003, 1, 1, 0, 0, 0}},
        {k2016Dec25_1345, {2016, 12, 25, 13, 45, 0}},
        {3187295999u, {2100, 12, 31, 23, 59, 59}},
        // Beyond 2100 there is no form: the last second of 2100 is shown.
        {3187296000u, {2100, 12, 31, 23, 59, 59}},
        {std::numeric_limits<uint32_t>::max(), {2100, 12, 31, 23, 59, 59}},
    };
    for (const Case& c : cases) {
        BRtc b;
        cRtc2BRtc(c.v, b);
        EXPECT_EQ(b.year, c.b.year) << c.v;
        EXPECT_EQ(b.month, c.b.month) << c.v;
        EXPECT_EQ(b.day, c.b.day) << c.v;
        EXPECT_EQ(b.hour, c.b.hour) << c.v;
        EXPECT_EQ(b.minute, c.b.minute) << c.v;
        EXPECT_EQ(b.second, c.b.second) << c.v;
    }
}

TEST(ClockTexts, WritesInEachDateOrder) {
    struct Case {
        int order;
        const char* date;
    };
    const Case cases[] = {{kMonthDayYear, "12-25-2016"},
                          {kDayMonthYear, "25-12-2016"},
                          {kYearMonthDay, "2016-12-25"}};
    for (const Case& c : cases) {
        std::string date, time;
        cRtc2Rtc(k2016Dec25_1345, c.order, date, time);
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(time, "13:45:00");
        EXPECT_EQ(dateStr(k2016Dec25_1345, c.order), c.date);
    }
    // 3661 seconds is one hour, one minute and one second.
    EXPECT_EQ(timeText(3661), "01:01:01");
    EXPECT_EQ(dateText(0, kYearMonthDay), "2000-01-01");
}

TEST(ClockTexts, TextRoundTripAcrossTheCentury) {
    // Every written form reads back to the same value, in every date order.
    for (int order : {kMonthDayYear, kDayMonthYear, kYearMonthDay}) {
        // Steps of 7777777 seconds cover the whole parsable range, up to the start of 2100.
        for (uint32_t v = 0; v < 3155760000u; v += 7777777u) {
            std::string date, time;
            cRtc2Rtc(v, order, date, time);
            uint32_t back = 0;
            ASSERT_EQ(rtc2CRtc(date, time, order, back), 0) << date << " " << time;
            EXPECT_EQ(back, v) << date << " " << time;
        }
    }
}

// Entry i is the start of year 2000 + 3i, which the loop proves by parsing; entry 22 is 2066.
TEST(ClockSpans, StartsOfThreeYearSpans) {
    EXPECT_EQ(cRtc_Limit[0], 0u);
    EXPECT_EQ(cRtc_Limit[1], 94694400u);
    EXPECT_EQ(cRtc_Limit[5], 473385600u);
    EXPECT_EQ(cRtc_Limit[6], 568080000u);
    EXPECT_EQ(cRtc_Limit[22], 2082844800u);
    for (std::size_t i = 0; i < cRtc_Limit.size(); ++i) {
        uint32_t v = 0;
        const std::string date = "01-01-" + std::to_string(2000 + 3 * i);
        ASSERT_EQ(rtc2CRtc(date, "00:00:00", kMonthDayYear, v), 0);
        EXPECT_EQ(cRtc_Limit[i], v) << date;
    }
}

TEST(ClockCorrection, PcToLogger) {
    struct Case {
        uint32_t t;
        float version;
        uint32_t sent;
    };
    // The correction subtracts the start of the time's three-year span: 549590400 - 473385600 =
    // 76204800 for a time in the span from 2015. Here 2.21 and below are corrected, 2.3 and 2.4
    // are not, and times before 2003 pass unchanged.
    const Case cases[] = {
        {k2017Jun01, 2.2f, 76204800},
        {k2017Jun01, 2.4f, k2017Jun01},
        {k2017Jun01, 2.3f, k2017Jun01},
        {k2017Jun01, 2.21f, 76204800}, // the limit itself is corrected
        {k2017Jun01, 1.0f, 76204800},
        {473385600, 2.2f, 0},            // a span start
        {473385599, 2.2f, 94694399},     // the last second of the previous span
        {20, 2.2f, 20},                  // a start-mode code is left alone
        {2082844800u + 5, 2.2f, 5},      // the last span
        {4000000000u, 2.2f, 1917155200}, // far beyond it: still counted from 2066
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc2Log(c.t, c.version), c.sent) << c.t << " v" << c.version;
        // An already corrected value stays as it is.
        if (c.version <= kOldFirmwareVersion && c.sent < 94694400u) {
            EXPECT_EQ(pc2Log(c.sent, c.version), c.sent);
        }
    }
}

TEST(ClockCorrection, LoggerToPc) {
    constexpr uint32_t jul01 = 551750400; // 2017-07-01
    constexpr uint32_t may01 = 546825600; // 2017-05-01
    struct Case {
        uint32_t v;
        float version;
        uint32_t now;
        uint32_t pc;
    };
    // The logger value plus the start of now's span is 549590400, not after July 1, and is kept;
    // by May 1 it would be, so the span from 2012 is used: 76204800 + 378691200 = 454896000. For
    // 0xFFFFFFFF the sum wraps to 473385599, not after now.
    const Case cases[] = {
        {76204800, 2.2f, jul01, k2017Jun01},
        {76204800, 2.2f, may01, 454896000}, // would be in the future: previous span
        {76204800, 2.4f, may01, 76204800},
        {5, 2.2f, 100, 5},                     // the first span has no previous span
        {500, 2.2f, 100, 500},                 // so a future time stays in it
        {0xFFFFFFFFu, 2.2f, jul01, 473385599}, // unsigned wrap, no trap
    };
    for (const Case& c : cases)
        EXPECT_EQ(log2Pc(c.v, c.version, c.now), c.pc) << c.v << " now " << c.now;
}

TEST(ClockCorrection, OldFirmwareRoundTripWhenNotInTheFuture) {
    // Any t no later than now and less than 94608000 seconds before it must survive the trip from
    // PC to logger and back.
    for (uint32_t now = 94694400u; now < 2100000000u; now += 123456789u) {
        for (uint32_t back : {0u, 3600u, 86400u * 200, 94608000u - 1}) {
            const uint32_t t = now - back;
            EXPECT_EQ(log2Pc(pc2Log(t, 2.2f), 2.2f, now), t) << "now " << now << " t " << t;
        }
    }
}

} // namespace
