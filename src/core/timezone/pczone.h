#pragma once
// The PC's time zone by its IANA name: the TZ variable when it is set (as every program on the
// PC then follows it), else the zone /etc/localtime links to, else the name in /etc/timezone.
// When none names a known zone, UTC stands in and the answer says so.

#include <optional>
#include <string>

#include "core/timezone/zone.h"

namespace yavlo::timezone {

struct PcZone {
    Zone zone;            // UTC when the setting could not be told
    bool isKnown = false; // false: UTC stands in for a setting that names no known zone
    std::string setting;  // what was read (the TZ text, the link's target), for messages
};

// Where the setting is read from; the defaults are the PC's own.
struct PcZoneSources {
    std::optional<std::string> tzVariable; // the TZ variable, nullopt when unset
    std::string localtimePath = "/etc/localtime";
    std::string timezoneFilePath = "/etc/timezone";
};

// Reads the TZ variable now, then the files.
PcZone pcZone();
PcZone pcZoneFrom(const PcZoneSources& sources);

} // namespace yavlo::timezone
