#pragma once
// Time zones of the system's time-zone database (IANA names such as "Europe/Berlin"): the UTC
// offset in force at an instant, how a wall time reads in a zone (a time that happens twice or
// not at all is reported, never guessed), and the offset changes between two instants. The words
// follow std::chrono (sys_seconds, local_seconds, local_info) so that moving to the standard
// library's zones later is small.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yavlo::timezone {

using std::chrono::seconds;
using LocalSeconds = std::chrono::local_seconds;
using SysSeconds = std::chrono::sys_seconds;

struct ZoneLookup;

// The offset a zone keeps over a span of UTC time.
struct ZoneState {
    seconds offset{0};
    bool isDst = false; // the zone calls this daylight-saving time
    SysSeconds begin;   // in force from `begin` up to, not including, `end`
    SysSeconds end;
};

// How a wall time reads in a zone.
struct LocalInfo {
    enum Result { Unique, Nonexistent, Ambiguous };
    Result result = Unique;
    // Unique: the state the time lies in. Ambiguous: the earlier of the two readings (the one
    // before the clocks went back). Nonexistent: the state before the skipped span.
    ZoneState first;
    // Ambiguous: the later reading. Nonexistent: the state after the skipped span.
    ZoneState second;
};

// A change of a zone's UTC offset.
struct OffsetChange {
    SysSeconds at;
    seconds offsetBefore{0};
    seconds offsetAfter{0};
    // Clocks go forward: summer time begins (whatever the zone calls its states).
    bool isForward() const { return offsetAfter > offsetBefore; }
    // The wall time on the clocks when they change: 02:00 for Berlin's spring change (to 03:00),
    // 03:00 for its autumn change (back to 02:00).
    LocalSeconds wallTime() const { return LocalSeconds{(at + offsetBefore).time_since_epoch()}; }
    bool operator==(const OffsetChange&) const = default;
};

class Zone {
public:
    // UTC, available even without the system's zone data.
    Zone();

    // The name it was found by ("UTC" for the default).
    const std::string& name() const;

    ZoneState stateAt(SysSeconds t) const;
    seconds offsetAt(SysSeconds t) const { return stateAt(t).offset; }
    // The wall time in this zone at `t`.
    LocalSeconds toLocal(SysSeconds t) const {
        return LocalSeconds{(t + offsetAt(t)).time_since_epoch()};
    }
    LocalInfo localInfo(LocalSeconds t) const;
    // The offset changes after `from` up to and including `to`, in time order.
    std::vector<OffsetChange> changesBetween(SysSeconds from, SysSeconds to) const;

    bool operator==(const Zone& other) const { return name() == other.name(); }

    struct Data; // the database's zone and the rule for the years its table does not reach

private:
    explicit Zone(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
    std::shared_ptr<const Data> data_;
    friend ZoneLookup findZone(std::string_view name);
};

enum class ZoneError {
    None,
    UnknownName, // no zone of that name
    NoZoneData,  // the system's zone database could not be read
};

struct ZoneLookup {
    std::optional<Zone> zone;
    ZoneError error = ZoneError::None;
    std::string name;         // as asked
    std::string suggestion;   // a known name that differs only in letter case, else empty
    std::string systemReason; // with NoZoneData: what the database reported
};

// The zone of an IANA name. Names are matched exactly, as the database spells them.
ZoneLookup findZone(std::string_view name);

// English text of a failed lookup: `unknown time zone "Europe/Berln"` and what to do about it.
std::string lookupErrorText(const ZoneLookup& lookup);

} // namespace yavlo::timezone
