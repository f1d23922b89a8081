#include "core/timezone/zone.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include <date/tz.h>
// ptz.h's rule printer names hh_mm_ss under both date's and std::chrono's using-directives, which
// is ambiguous in C++20; a declaration in its own namespace is found first. ptz.h also defines a
// function outside its class body: this is the one file that includes it.
namespace Posix {
using date::hh_mm_ss;
}
#include <date/ptz.h>

namespace yavlo::timezone {

// The database's zone, and the rule of the zone file's last line for the years after the
// file's table of changes: the database library stops at the table's end (2037 in Debian's
// files), where Berlin would keep winter time for ever, while logger clocks run to 2100.
struct Zone::Data {
    std::string name;
    const date::time_zone* zone = nullptr; // null: UTC without the database
    std::optional<Posix::time_zone> afterTable;
};

namespace {

using std::chrono::days;
using std::chrono::sys_days;

// Where the database library reads its zone files (it is built for the system's tzdata).
constexpr const char* kZoneFolder = "/usr/share/zoneinfo";

// The library gives the state after a table's last change an end far beyond every clock code.
constexpr SysSeconds kEndOfTable = sys_days{std::chrono::year{3000} / 1 / 1};
// Bounds of a state that never changes, far from overflowing when a day is added or taken.
constexpr SysSeconds kFirstInstant{seconds{-(1LL << 50)}};
constexpr SysSeconds kLastInstant{seconds{1LL << 50}};

ZoneState stateOf(const date::sys_info& info) {
    return {info.offset, info.save != std::chrono::minutes{0}, info.begin, info.end};
}

// The rule on the last line of a zone file ("CET-1CEST,M3.5.0,M10.5.0/3"), when the file has
// one that the rule reader understands.
std::optional<Posix::time_zone> ruleAfterTable(const std::string& name) {
    std::ifstream in(std::string(kZoneFolder) + "/" + name, std::ios::binary);
    char magic[5];
    if (!in.read(magic, sizeof magic) || std::string_view(magic, 4) != "TZif" || magic[4] < '2')
        return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const std::streamoff tailSize = std::min<std::streamoff>(size, 256);
    std::string tail(static_cast<std::size_t>(tailSize), '\0');
    in.seekg(size - tailSize);
    if (!in.read(tail.data(), tailSize) || tail.size() < 2 || tail.back() != '\n') return {};
    const std::size_t start = tail.rfind('\n', tail.size() - 2);
    if (start == std::string::npos || start + 2 >= tail.size()) return {};
    try {
        Posix::time_zone rule{std::string_view(tail).substr(start + 1, tail.size() - start - 2)};
        // A rule without changes says what the table's last state says (and leaves its daylight
        // flag unset): the table alone.
        const date::sys_info probe = rule.get_info(sys_days{std::chrono::year{2100} / 1 / 1});
        if (probe.end - probe.begin > std::chrono::years{2}) return {};
        return rule;
    } catch (const std::exception&) {
        return {}; // a form the reader does not know (a negative hour): the table alone
    }
}

std::shared_ptr<const Zone::Data> builtInUtc() {
    auto data = std::make_shared<Zone::Data>();
    data->name = "UTC";
    return data;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

Zone::Zone() : data_(builtInUtc()) {}

const std::string& Zone::name() const {
    return data_->name;
}

ZoneState Zone::stateAt(SysSeconds t) const {
    const Data& d = *data_;
    if (!d.zone) return {seconds{0}, false, kFirstInstant, kLastInstant};
    const date::sys_info info = d.zone->get_info(t);
    if (!d.afterTable || info.end < kEndOfTable) return stateOf(info);
    ZoneState s = stateOf(d.afterTable->get_info(t));
    s.begin = std::max(s.begin, SysSeconds{info.begin});
    return s;
}

LocalInfo Zone::localInfo(LocalSeconds t) const {
    // Every state that could hold the wall time lies within a day of it (offsets stay below
    // a day); walk them in time order and keep those in which the wall time falls.
    const SysSeconds asUtc{t.time_since_epoch()};
    const SysSeconds last = asUtc + days{1};
    LocalInfo info;
    int found = 0;
    ZoneState previous;
    bool hasPrevious = false;
    for (ZoneState s = stateAt(asUtc - days{1});; s = stateAt(s.end)) {
        const SysSeconds instant = asUtc - s.offset;
        if (s.begin <= instant && instant < s.end) {
            (found == 0 ? info.first : info.second) = s;
            if (++found == 2) break;
        } else if (found == 0 && hasPrevious && asUtc - previous.offset >= previous.end &&
                   instant < s.begin) {
            info.result = LocalInfo::Nonexistent;
            info.first = previous;
            info.second = s;
            return info;
        }
        if (s.end > last) break;
        previous = s;
        hasPrevious = true;
    }
    info.result = found == 2 ? LocalInfo::Ambiguous : LocalInfo::Unique;
    return info;
}

std::vector<OffsetChange> Zone::changesBetween(SysSeconds from, SysSeconds to) const {
    std::vector<OffsetChange> changes;
    ZoneState s = stateAt(from);
    while (s.end <= to) {
        const ZoneState next = stateAt(s.end);
        if (next.end <= s.end) break; // a table that does not move on
        // A new name or daylight flag at the same offset changes no clock.
        if (next.offset != s.offset) changes.push_back({s.end, s.offset, next.offset});
        s = next;
    }
    return changes;
}

ZoneLookup findZone(std::string_view name) {
    ZoneLookup lookup;
    lookup.name = std::string(name);
    const date::tzdb* db = nullptr;
    try {
        db = &date::get_tzdb();
    } catch (const std::exception& e) {
        lookup.error = ZoneError::NoZoneData;
        lookup.systemReason = e.what();
        return lookup;
    }
    const date::time_zone* zone = nullptr;
    // The zone folder's "localtime" is this machine's setting, not a name another reads alike.
    if (!name.empty() && name != "localtime") {
        try {
            zone = date::locate_zone(name);
        } catch (const std::exception&) {
        }
    }
    if (!zone) {
        lookup.error = ZoneError::UnknownName;
        for (const date::time_zone& z : db->zones)
            if (z.name() != "localtime" && equalIgnoringCase(z.name(), name)) {
                lookup.suggestion = z.name();
                break;
            }
        return lookup;
    }
    auto data = std::make_shared<Zone::Data>();
    data->name = zone->name();
    data->zone = zone;
    data->afterTable = ruleAfterTable(data->name);
    lookup.zone = Zone(std::move(data));
    return lookup;
}

std::string lookupErrorText(const ZoneLookup& lookup) {
    switch (lookup.error) {
    case ZoneError::None:
        return {};
    case ZoneError::UnknownName:
        if (!lookup.suggestion.empty())
            return "unknown time zone \"" + lookup.name + "\" (did you mean \"" +
                   lookup.suggestion + "\"?)";
        return "unknown time zone \"" + lookup.name +
               "\": give a name of the time-zone database such as Europe/Berlin, or UTC";
    case ZoneError::NoZoneData:
        return "the time-zone database could not be read (" + lookup.systemReason +
               "): install the tzdata package";
    }
    return {};
}

} // namespace yavlo::timezone
