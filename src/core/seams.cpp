/*
 * Reads the PC's local time and turns it into the compact clock value, seconds counted from the
 * start of 2000; any year before 2000 gives 0.
 */
#include "core/seams.h"

#include <ctime>

#include "core/clock.h"

namespace yavlo {

uint32_t SystemClock::now() const {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const int year = local.tm_year + 1900;
    if (year < 2000) return 0;
    const uint32_t days = static_cast<uint32_t>(bRtc2Days(year, local.tm_mon + 1, local.tm_mday));
    return ((days - 1) * 24u + static_cast<uint32_t>(local.tm_hour)) * 3600u +
           static_cast<uint32_t>(local.tm_min) * 60u + static_cast<uint32_t>(local.tm_sec);
}

} // namespace yavlo
