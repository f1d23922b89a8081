#pragma once
// The time basis on a data file's line 2, after the date: "Date: 2027-01-15 zone=Europe/Berlin
// offset=+01:00". Line 2 carries blank-separated key=value tokens; a reader takes the keys it
// knows and passes over every other token, so further keys can join without breaking anyone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/timezone/basis.h"
#include "core/timezone/zone.h"

namespace yavlo::timezone {

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// Every blank-separated token of `line` that has a key before an "="; the others (the keyword,
// the date) are skipped. Views into `line`.
std::vector<KeyValue> keyValueTokens(std::string_view line);
// The value of the first token with `key`.
std::optional<std::string_view> valueOf(const std::vector<KeyValue>& tokens, std::string_view key);

// The time tokens of a line as written, not yet looked up in the zone database.
struct FileTimeTokens {
    std::optional<std::string> zoneName; // zone=
    std::optional<seconds> offset;       // offset=, when it reads as +HH:MM or -HH:MM
    bool hasBadOffset = false;           // an offset= that does not
    bool isAssumed = false;              // basis=assumed
};
FileTimeTokens readTimeTokens(std::string_view line);

// "zone=Europe/Berlin offset=+01:00", followed by " basis=assumed" when the offset was assumed.
std::string timeTokensText(const TimeBasis& basis);

struct FileBasis {
    TimeBasis basis;
    // zone= names no zone the database knows (a newer database wrote it, or a hand edit): the
    // PC's zone stands in.
    std::optional<std::string> unknownZoneName;
};

// The basis of a record read from a file: the zone and offset its tokens give; what they lack
// comes from `pcZone` at the first sample and is said as assumed. A file without tokens is in
// the PC's zone.
FileBasis basisOfFile(const FileTimeTokens& tokens, const Zone& pcZone, uint32_t firstSampleClock);

} // namespace yavlo::timezone
