#pragma once
// Logger clock codes: the compact clock value (seconds since 2000-01-01 00:00:00, wall-clock
// time), its conversion to calendar fields and date/time texts in the user's date order, and the
// correction for loggers whose old firmware counts only within a three-year span.

#include <array>
#include <cstdint>
#include <string>

namespace yavlo {

// Date orders of the local settings: 0 month-day-year, 1 day-month-year, 2 year-month-day.
enum DateOrder : int { kMonthDayYear = 0, kDayMonthYear = 1, kYearMonthDay = 2 };

struct BRtc {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

inline constexpr std::array<uint8_t, 24> mMonthTab = {
    31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31,  // common year
    31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}; // leap year

// Starts of the three-year spans 2000, 2003, ... 2066 as compact values.
extern const std::array<uint32_t, 23> cRtc_Limit;

// 2100-12-31 23:59:59: the last clock value with a date of its own; later values are shown as
// this one.
inline constexpr uint32_t kLastDatedClock = 3187295999u;

// Firmware versions at or below this are corrected (compared as a 32-bit float).
inline constexpr float kOldFirmwareVersion = 2.21f;

// True for a field of at most ten digits (empty included).
bool isDigitField(const std::string& text);
int bRtc2Days(int year, int month, int day);
void cRtc2BRtc(uint32_t value, BRtc& out);
// The last year a date text may name: the logger's clock ends with 2099; the clock texts reach
// 2100 (the last year with a calendar form), which data files may hold.
inline constexpr int kLastLoggerYear = 2099;
inline constexpr int kLastShownYear = 2100;

// 0 on success, -1 bad date, -2 bad time; `out` is written only on success.
int rtc2CRtc(const std::string& date, const std::string& time, int dateFormat, uint32_t& out,
             int lastYear = kLastLoggerYear);
void cRtc2Rtc(uint32_t value, int dateFormat, std::string& date, std::string& time);
std::string dateText(uint32_t value, int dateFormat);
std::string timeText(uint32_t value);
// The PC date of `now` in the user's date order, as the windows show it.
std::string dateStr(uint32_t now, int dateFormat);

uint32_t pc2Log(uint32_t t, float firmwareVersion);
uint32_t log2Pc(uint32_t v, float firmwareVersion, uint32_t now);

} // namespace yavlo
