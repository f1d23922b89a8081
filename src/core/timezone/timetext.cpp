/*
 * Writes UTC offsets, calendar dates, clock times and ISO 8601 instants as digits straight into
 * caller buffers, and parses strict offset text back. Every writer ends in writeDigits, while
 * civilDate and writeClockOfDay split a seconds time point into its date and its time of day. The
 * string forms wrap the buffer writers in a stack buffer of the header's longest size.
 */
#include "core/timezone/timetext.h"

#include <algorithm>

#include "core/clock.h"

namespace yavlo::timezone {

namespace {

using std::chrono::days;
using std::chrono::floor;

// `value` with `width` digits, leading zeros; the caller keeps it within the width.
char* writeDigits(char* out, long long value, int width) {
    // Fills from the rightmost digit leftward, so 7 with width 2 becomes "07".
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

struct CivilDate {
    long long year;
    int month, day;
};

template <class Clock> CivilDate civilDate(std::chrono::time_point<Clock, seconds> t) {
    // Flooring to days rounds toward the earlier midnight, so an instant before 1970 still lands
    // on its own calendar day.
    const std::chrono::year_month_day ymd{floor<days>(t)};
    // Dates outside four digits never come from a logger clock; keep the text in its width.
    const long long year =
        std::clamp(static_cast<long long>(static_cast<int>(ymd.year())), 0LL, 9999LL);
    return {year, static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

template <class Clock> char* writeClockOfDay(char* out, std::chrono::time_point<Clock, seconds> t) {
    // Seconds since midnight, 0 to 86399: 13:05:09 is 47109, giving 47109/3600 = 13,
    // (47109%3600)/60 = 5 and 47109%60 = 9.
    const long long s = (t - floor<days>(t)).count();
    out = writeDigits(out, s / 3600, 2);
    *out++ = ':';
    out = writeDigits(out, (s % 3600) / 60, 2);
    *out++ = ':';
    return writeDigits(out, s % 60, 2);
}

template <class Clock>
char* writeIsoDateTime(char* out, std::chrono::time_point<Clock, seconds> t) {
    const CivilDate d = civilDate(t);
    out = writeDigits(out, d.year, 4);
    *out++ = '-';
    out = writeDigits(out, d.month, 2);
    *out++ = '-';
    out = writeDigits(out, d.day, 2);
    *out++ = 'T';
    return writeClockOfDay(out, t);
}

} // namespace

std::size_t writeOffset(char* out, seconds offset) {
    char* p = out;
    *p++ = offset < seconds{0} ? '-' : '+';
    // The magnitude is capped at kLargestOffset so the hours always fit two digits; -5400 s gives
    // '-', s = 5400, hence "-01:30".
    long long s = std::min<long long>(offset < seconds{0} ? -offset.count() : offset.count(),
                                      kLargestOffset.count());
    p = writeDigits(p, s / 3600, 2);
    *p++ = ':';
    p = writeDigits(p, (s % 3600) / 60, 2);
    if (s % 60 != 0) { // only the local mean times of long ago
        *p++ = ':';
        p = writeDigits(p, s % 60, 2);
    }
    return static_cast<std::size_t>(p - out);
}

std::string offsetText(seconds offset) {
    char buf[kOffsetTextSize];
    return std::string(buf, writeOffset(buf, offset));
}

std::optional<seconds> parseOffset(std::string_view text) {
    // The length test comes first so the fixed indices below stay in range; "+1:30" and "+01:30Z"
    // fail it.
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return {};
    for (std::size_t i : {1u, 2u, 4u, 5u})
        if (text[i] < '0' || text[i] > '9') return {};
    const int hours = (text[1] - '0') * 10 + (text[2] - '0');
    const int minutes = (text[4] - '0') * 10 + (text[5] - '0');
    // Hours are limited only by the kLargestOffset test below: "+18:00" passes, while "+18:01" and
    // "+19:00" fail.
    if (minutes >= 60) return {};
    const seconds size{hours * 3600 + minutes * 60};
    if (size > kLargestOffset) return {};
    return text[0] == '-' ? -size : size;
}

void writeDate(char* out, LocalSeconds t, int dateOrder) {
    const CivilDate d = civilDate(t);
    if (dateOrder == kYearMonthDay) {
        out = writeDigits(out, d.year, 4);
        *out++ = '-';
        out = writeDigits(out, d.month, 2);
        *out++ = '-';
        writeDigits(out, d.day, 2);
        return;
    }
    // Every order except kYearMonthDay and kDayMonthYear writes the month first, so 28 March 2027
    // becomes "03-28-2027".
    const bool dayFirst = dateOrder == kDayMonthYear;
    out = writeDigits(out, dayFirst ? d.day : d.month, 2);
    *out++ = '-';
    out = writeDigits(out, dayFirst ? d.month : d.day, 2);
    *out++ = '-';
    writeDigits(out, d.year, 4);
}

void writeTimeOfDay(char* out, LocalSeconds t) {
    writeClockOfDay(out, t);
}

std::size_t writeIsoUtc(char* out, SysSeconds t) {
    char* p = writeIsoDateTime(out, t);
    *p++ = 'Z';
    return static_cast<std::size_t>(p - out);
}

std::string isoUtcText(SysSeconds t) {
    char buf[kIsoTextSize];
    return std::string(buf, writeIsoUtc(buf, t));
}

std::size_t writeIsoLocal(char* out, LocalSeconds t, seconds offset) {
    char* p = writeIsoDateTime(out, t);
    // The date-time part is 19 characters and the offset adds 6 or 9, so at most kIsoTextSize
    // characters are written.
    return static_cast<std::size_t>(p - out) + writeOffset(p, offset);
}

std::string isoLocalText(LocalSeconds t, seconds offset) {
    char buf[kIsoTextSize];
    return std::string(buf, writeIsoLocal(buf, t, offset));
}

} // namespace yavlo::timezone
