#pragma once
// Texts of UTC offsets and instants: "+01:00", "2027-03-28T01:00:00Z", "2027-03-28T03:00:00+02:00",
// and dates in the user's date order. The fixed-size forms write into the caller's buffer so that
// a view formatting every sample allocates nothing.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace yavlo::timezone {

using std::chrono::seconds;
using LocalSeconds = std::chrono::local_seconds;
using SysSeconds = std::chrono::sys_seconds;

// Wider than any offset a zone has used (-12:00 .. +14:00), so no real zone is refused.
inline constexpr seconds kLargestOffset = std::chrono::hours{18};

// Longest texts, without the terminating NUL.
inline constexpr std::size_t kOffsetTextSize =
    9; // "+HH:MM:SS": seconds only for offsets before 1972
inline constexpr std::size_t kDateTextSize = 10; // in any date order
inline constexpr std::size_t kIsoTextSize = 19 + kOffsetTextSize;

// "+HH:MM" or "-HH:MM" ("+00:00" for UTC). Writes at most kOffsetTextSize characters and returns
// how many.
std::size_t writeOffset(char* out, seconds offset);
std::string offsetText(seconds offset);

// Strict "+HH:MM" / "-HH:MM": sign, two-digit hours, two-digit minutes below 60, within
// kLargestOffset; nothing else around it. "-00:00" reads as zero.
std::optional<seconds> parseOffset(std::string_view text);

// The calendar date of `t` in the date order of the local settings (clock.h's DateOrder: 0
// month-day-year, 1 day-month-year, 2 year-month-day; any other value reads month first, as the
// clock codes do). Writes kDateTextSize characters.
void writeDate(char* out, LocalSeconds t, int dateOrder);
// "HH:MM:SS". Writes 8 characters.
void writeTimeOfDay(char* out, LocalSeconds t);

// "YYYY-MM-DDTHH:MM:SSZ". Writes 20 characters.
std::size_t writeIsoUtc(char* out, SysSeconds t);
std::string isoUtcText(SysSeconds t);
// "YYYY-MM-DDTHH:MM:SS+HH:MM": the wall time `t` and the offset it is in.
std::size_t writeIsoLocal(char* out, LocalSeconds t, seconds offset);
std::string isoLocalText(LocalSeconds t, seconds offset);

} // namespace yavlo::timezone
