/*
 * Converts clock values, counted in seconds from 2000-01-01 00:00:00, to and from broken-down
 * dates and times and their text in three field orders. Parsing splits the text, checks each field
 * and builds the seconds from a day count. Formatting goes through cRtc2BRtc, which walks years,
 * then months, then days. For firmware at or below kOldFirmwareVersion, pc2Log and log2Pc move
 * values to and from offsets within three-year spans whose starts are in cRtc_Limit.
 */
#include "core/clock.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace yavlo {

namespace {

constexpr uint32_t kDaySeconds = 86400u;
// 2101-01-01 00:00:00: the first value without a broken-down form; later values are shown as
// the last second of 2100.
constexpr uint32_t kFirstUnshown = kLastDatedClock + 1;

constexpr bool isLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr uint32_t yearSeconds(int year) {
    return (isLeap(year) ? 366u : 365u) * kDaySeconds;
}

// The table holds twelve common-year lengths followed by twelve leap-year lengths; month runs from
// 1 to 12.
constexpr uint8_t monthLength(int year, int month) {
    return mMonthTab[static_cast<std::size_t>((month - 1) + (isLeap(year) ? 12 : 0))];
}

// Entry i is the start of the three-year span beginning in year 2000 + 3i, e.g. entry 1 = (366 +
// 365 + 365) * 86400 = 94694400.
constexpr std::array<uint32_t, 23> makeSpanStarts() {
    std::array<uint32_t, 23> limits{};
    uint32_t t = 0;
    int year = 2000;
    for (std::size_t i = 0; i < limits.size(); ++i) {
        limits[i] = t;
        for (int k = 0; k < 3; ++k) t += yearSeconds(year++);
    }
    return limits;
}

// The first three non-empty fields of `text` split at `sep`; false when there are fewer.
bool splitThree(std::string_view text, char sep, std::array<std::string_view, 3>& fields) {
    std::size_t found = 0, pos = 0;
    while (found < 3 && pos <= text.size()) {
        std::size_t end = text.find(sep, pos);
        if (end == std::string_view::npos) end = text.size();
        // Empty fields are skipped, so "2020--01-05" still yields three fields.
        if (end > pos) fields[found++] = text.substr(pos, end - pos);
        pos = end + 1;
    }
    return found == 3;
}

// A field already checked by isDigitField: at most 10 digits, fits in 64 bits.
long long fieldValue(std::string_view f) {
    long long v = 0;
    for (char c : f) v = v * 10 + (c - '0');
    return v;
}

// Index of the first span start later than `t` (23 when there is none); never 0.
std::size_t spanAfter(uint32_t t) {
    std::size_t i = 0;
    while (i < cRtc_Limit.size() && t >= cRtc_Limit[i]) ++i;
    return i;
}

} // namespace

const std::array<uint32_t, 23> cRtc_Limit = makeSpanStarts();
static_assert(makeSpanStarts()[1] == 94694400u && makeSpanStarts()[5] == 473385600u &&
              makeSpanStarts()[6] == 568080000u && makeSpanStarts()[22] == 2082844800u);

bool isDigitField(const std::string& text) {
    if (text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Day number with 2000-01-01 as 1; for 2001-01-01, 365 days plus one leap day (2000) plus 1 gives
// 367.
int bRtc2Days(int year, int month, int day) {
    if (year < 2000) return 0;
    // Whole years in closed form so that an absurd year cannot stall the caller.
    const long long y = year;
    const long long before = y - 1; // years 2000 .. year-1
    auto leapsUpTo = [](long long n) { return n / 4 - n / 100 + n / 400; };
    long long days = 365 * (y - 2000) + (leapsUpTo(before) - leapsUpTo(1999));
    // Month is not checked, but never read past the month table.
    const int months = month < 1 ? 0 : (month > 13 ? 12 : month - 1);
    for (int m = 1; m <= months; ++m) days += monthLength(year, m);
    days += day;
    if (days > 2147483647LL) return 2147483647;
    if (days < -2147483647LL) return -2147483647;
    return static_cast<int>(days);
}

void cRtc2BRtc(uint32_t value, BRtc& out) {
    // Values at or after kFirstUnshown are held to the last shown second, so the year loop stops
    // by 2100.
    if (value >= kFirstUnshown) value = kFirstUnshown - 1;
    int year = 2000;
    while (year < 2100 && value >= yearSeconds(year)) {
        value -= yearSeconds(year);
        ++year;
    }
    int month = 1;
    while (month < 12 && value >= monthLength(year, month) * kDaySeconds) {
        value -= monthLength(year, month) * kDaySeconds;
        ++month;
    }
    const uint32_t days = value / kDaySeconds;
    value -= days * kDaySeconds;
    out.year = year;
    out.month = month;
    out.day = static_cast<int>(days) + 1;
    out.hour = static_cast<int>(value / 3600u);
    out.minute = static_cast<int>((value % 3600u) / 60u);
    out.second = static_cast<int>(value % 60u);
}

// Returns -1 for a bad date, -2 for a bad time and 0 when out is set; the date is checked first.
int rtc2CRtc(const std::string& date, const std::string& time, int dateFormat, uint32_t& out,
             int lastYear) {
    std::array<std::string_view, 3> f;
    if (!splitThree(date, '-', f)) return -1;
    for (auto field : f)
        if (!isDigitField(std::string(field))) return -1;
    long long year, month, day;
    if (dateFormat == kYearMonthDay) {
        year = fieldValue(f[0]), month = fieldValue(f[1]), day = fieldValue(f[2]);
    } else if (dateFormat == kDayMonthYear) {
        day = fieldValue(f[0]), month = fieldValue(f[1]), year = fieldValue(f[2]);
    } else {
        month = fieldValue(f[0]), day = fieldValue(f[1]), year = fieldValue(f[2]);
    }
    if (year < 2000 || year > std::min(lastYear, kLastShownYear) || month < 1 || month > 12 ||
        day < 1)
        return -1;
    // The day is checked against its month's length here, so bRtc2Days below needs no range check
    // of its own.
    if (day > monthLength(static_cast<int>(year), static_cast<int>(month))) return -1;

    std::array<std::string_view, 3> t;
    if (!splitThree(time, ':', t)) return -2;
    for (auto field : t)
        if (!isDigitField(std::string(field))) return -2;
    const long long hour = fieldValue(t[0]), minute = fieldValue(t[1]), second = fieldValue(t[2]);
    if (hour >= 24 || minute >= 60 || second >= 60) return -2;

    const uint32_t days = static_cast<uint32_t>(
        bRtc2Days(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)));
    // days counts from 1, so 2000-01-01 00:00:00 gives 0.
    out =
        (((days - 1u) * 24u + static_cast<uint32_t>(hour)) * 60u + static_cast<uint32_t>(minute)) *
            60u +
        static_cast<uint32_t>(second);
    return 0;
}

std::string dateText(uint32_t value, int dateFormat) {
    BRtc b;
    cRtc2BRtc(value, b);
    char buf[32];
    if (dateFormat == kYearMonthDay)
        std::snprintf(buf, sizeof buf, "%4d-%02d-%02d", b.year, b.month, b.day);
    else if (dateFormat == kDayMonthYear)
        std::snprintf(buf, sizeof buf, "%02d-%02d-%4d", b.day, b.month, b.year);
    else
        std::snprintf(buf, sizeof buf, "%02d-%02d-%4d", b.month, b.day, b.year);
    return buf;
}

std::string timeText(uint32_t value) {
    BRtc b;
    cRtc2BRtc(value, b);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", b.hour, b.minute, b.second);
    return buf;
}

void cRtc2Rtc(uint32_t value, int dateFormat, std::string& date, std::string& time) {
    date = dateText(value, dateFormat);
    time = timeText(value);
}

std::string dateStr(uint32_t now, int dateFormat) {
    // The PC's date is MM-DD-YYYY; its characters are rearranged into the user's order.
    const std::string pc = dateText(now, kMonthDayYear);
    // The text "03-15-2021" becomes "2021-03-15" here, or "15-03-2021" in day-month-year order.
    if (dateFormat == kYearMonthDay) return pc.substr(6, 4) + '-' + pc.substr(0, 5);
    if (dateFormat == kDayMonthYear)
        return pc.substr(3, 2) + '-' + pc.substr(0, 2) + '-' + pc.substr(6, 4);
    return pc;
}

uint32_t pc2Log(uint32_t t, float firmwareVersion) {
    if (firmwareVersion > kOldFirmwareVersion) return t;
    // The start of t's own span is subtracted, e.g. 94694400 gives spanAfter 2, minus
    // cRtc_Limit[1], so 0.
    return t - cRtc_Limit[spanAfter(t) - 1];
}

uint32_t log2Pc(uint32_t v, float firmwareVersion, uint32_t now) {
    if (firmwareVersion > kOldFirmwareVersion) return v;
    // The span holding now is used; from the second span on, a result after now falls back one
    // span.
    const std::size_t i = spanAfter(now);
    uint32_t b = v + cRtc_Limit[i - 1];
    // A time in the future belongs to the previous span.
    if (b > now && i >= 2) b = v + cRtc_Limit[i - 2];
    return b;
}

} // namespace yavlo
