#pragma once
// A record's time basis: a logger's clock does not follow daylight saving; it keeps the UTC offset
// in force when it was set. The basis names that offset and the zone the clock was set in, so a
// clock code (seconds since 2000-01-01 on the logger's clock, clock.h) becomes an instant:
// UTC = logger clock time - offset. Also the logger clock's drift against the PC's clock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/timezone/zone.h"

namespace yavlo::timezone {

// 2000-01-01 00:00:00, where clock codes count from.
inline constexpr LocalSeconds kClockCodeEpoch{seconds{946684800}};

// The wall time a clock code stands for.
constexpr LocalSeconds localTimeOfClock(uint32_t clockCode) {
    return kClockCodeEpoch + seconds{clockCode};
}
// The clock code of a wall time; nullopt outside the codes' range (2000 to early 2136).
std::optional<uint32_t> clockOfLocalTime(LocalSeconds t);

struct TimeBasis {
    std::string zoneName = "UTC"; // IANA name of the zone the logger's clock was set in
    seconds offset{0};            // the logger clock's UTC offset
    // True when the offset was not recorded when the clock was set but taken from the zone at
    // the record's first sample.
    bool isAssumed = true;
    bool operator==(const TimeBasis&) const = default;
};

// The instant of a logger clock time: clock time - offset.
constexpr SysSeconds utcOfClock(uint32_t clockCode, seconds offset) {
    return SysSeconds{(localTimeOfClock(clockCode) - offset).time_since_epoch()};
}
constexpr SysSeconds utcOfClock(uint32_t clockCode, const TimeBasis& basis) {
    return utcOfClock(clockCode, basis.offset);
}
// The logger clock time of an instant; nullopt outside the codes' range.
std::optional<uint32_t> clockOfUtc(SysSeconds t, seconds offset);

// The basis recorded when the program sets a logger's clock at `when` to the wall time of `zone`.
TimeBasis clockSettingBasis(const Zone& zone, SysSeconds when);

// The basis recorded when the program sets a logger's clock to the PC's wall time `pcClock` (a
// clock code) in `zone`: the offset in force at that wall time.
TimeBasis clockSettingBasisAtWallTime(const Zone& zone, uint32_t pcClock);

// The bases this program set loggers' clocks with, by logger identifier: a download from one of
// them takes the recorded basis instead of assuming one. Those set during the run are at hand;
// `recall`, when given, finds those of earlier runs (the records archive keeps them).
struct ClockSettings {
    std::map<std::string, TimeBasis> byLogger;
    std::function<std::optional<TimeBasis>(const std::string& loggerId)> recall;

    // Set during this run, else recalled.
    std::optional<TimeBasis> find(const std::string& loggerId) const;
    std::optional<TimeBasis> setThisRun(const std::string& loggerId) const;
};

// The basis assumed for a record whose clock setting was not recorded: the offset `zone` has at
// the first sample's wall time. A first sample in an hour the zone repeats or skips takes the
// offset from before that change, as a clock set before it keeps that offset.
TimeBasis assumedBasis(const Zone& zone, uint32_t firstSampleClock);

// Above this the logger's clock is reported as drifted and the user is offered to set it.
inline constexpr seconds kDriftWarningLimit{60};

struct ClockDrift {
    seconds loggerAhead{0}; // logger clock minus PC clock; negative when the logger is behind
    bool isAboveWarningLimit() const {
        return loggerAhead > kDriftWarningLimit || loggerAhead < -kDriftWarningLimit;
    }
};

// The drift of a logger clock reading `loggerClock` on a clock kept at `loggerOffset`, read when
// the PC's clock said `pcNow`. Compared as instants, so a logger set in winter is not "an hour
// behind" in summer.
ClockDrift clockDrift(uint32_t loggerClock, seconds loggerOffset, SysSeconds pcNow);

} // namespace yavlo::timezone
