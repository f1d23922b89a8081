/*
 * Converts between clock codes, wall times and instants, and picks a record's time basis. A
 * recorded basis comes from the program setting the clock; otherwise one is assumed from the zone
 * at the first sample. ClockSettings finds the recorded bases, and clockDrift compares the two
 * clocks as instants.
 */
#include "core/timezone/basis.h"

#include <limits>

namespace yavlo::timezone {

std::optional<uint32_t> clockOfLocalTime(LocalSeconds t) {
    const long long code = (t - kClockCodeEpoch).count();
    // Codes are unsigned 32-bit seconds from the epoch, so a time before it or past the last code
    // has none.
    if (code < 0 || code > std::numeric_limits<uint32_t>::max()) return {};
    return static_cast<uint32_t>(code);
}

std::optional<uint32_t> clockOfUtc(SysSeconds t, seconds offset) {
    // Adding the offset gives the wall time on that clock: +01:00 turns 09:00 UTC into 10:00.
    return clockOfLocalTime(LocalSeconds{(t + offset).time_since_epoch()});
}

TimeBasis clockSettingBasis(const Zone& zone, SysSeconds when) {
    return {zone.name(), zone.offsetAt(when), false};
}

TimeBasis clockSettingBasisAtWallTime(const Zone& zone, uint32_t pcClock) {
    // A wall time the clocks repeat reads as the earlier one, as assumedBasis does.
    TimeBasis basis = assumedBasis(zone, pcClock);
    // The offset is the same as the assumed one, but it counts as recorded because the program set
    // the clock.
    basis.isAssumed = false;
    return basis;
}

TimeBasis assumedBasis(const Zone& zone, uint32_t firstSampleClock) {
    const LocalInfo info = zone.localInfo(localTimeOfClock(firstSampleClock));
    return {zone.name(), info.first.offset, true};
}

std::optional<TimeBasis> ClockSettings::setThisRun(const std::string& loggerId) const {
    if (const auto set = byLogger.find(loggerId); set != byLogger.end()) return set->second;
    return std::nullopt;
}

std::optional<TimeBasis> ClockSettings::find(const std::string& loggerId) const {
    if (std::optional<TimeBasis> set = setThisRun(loggerId)) return set;
    // A basis set during this run wins over a recalled one; with no recall given, the result is
    // nullopt.
    if (recall) return recall(loggerId);
    return std::nullopt;
}

ClockDrift clockDrift(uint32_t loggerClock, seconds loggerOffset, SysSeconds pcNow) {
    // Example: a logger at +01:00 reading 10:01:30 is at 09:01:30 UTC, so with the PC at 09:00:00
    // UTC the drift is +90 s, above the limit.
    return {utcOfClock(loggerClock, loggerOffset) - pcNow};
}

} // namespace yavlo::timezone
