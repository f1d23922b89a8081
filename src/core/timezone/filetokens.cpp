/*
 * Reads and writes the time tokens on a data file's second line and turns them into a time basis.
 * keyValueTokens splits the line into key=value views, and readTimeTokens picks zone, offset and
 * basis from them. basisOfFile looks the zone up and fills in what is missing from the PC's zone.
 * timeTokensText writes tokens that readTimeTokens reads back.
 */
#include "core/timezone/filetokens.h"

#include "core/timezone/timetext.h"

namespace yavlo::timezone {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::vector<KeyValue> keyValueTokens(std::string_view line) {
    std::vector<KeyValue> tokens;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        // After the blanks are skipped, the run up to the next blank is one token. Trailing blanks
        // produce an empty token, which is dropped before the loop ends.
        std::size_t end = pos;
        while (end < line.size() && !isBlank(line[end])) ++end;
        const std::string_view token = line.substr(pos, end - pos);
        const std::size_t eq = token.find('=');
        // Tokens without '=' or starting with '=' are skipped. "zone=" keeps an empty value.
        if (eq != std::string_view::npos && eq > 0)
            tokens.push_back({token.substr(0, eq), token.substr(eq + 1)});
        pos = end;
    }
    return tokens;
}

std::optional<std::string_view> valueOf(const std::vector<KeyValue>& tokens, std::string_view key) {
    // With duplicate keys, the first one wins.
    for (const KeyValue& t : tokens)
        if (t.key == key) return t.value;
    return {};
}

FileTimeTokens readTimeTokens(std::string_view line) {
    const std::vector<KeyValue> tokens = keyValueTokens(line);
    FileTimeTokens read;
    // An empty zone= counts as no zone.
    if (auto zone = valueOf(tokens, "zone"); zone && !zone->empty())
        read.zoneName = std::string(*zone);
    if (auto offset = valueOf(tokens, "offset")) {
        read.offset = parseOffset(*offset);
        // An offset= that is present but unreadable leaves offset empty and sets hasBadOffset.
        read.hasBadOffset = !read.offset;
    }
    read.isAssumed = valueOf(tokens, "basis") == std::optional<std::string_view>("assumed");
    return read;
}

std::string timeTokensText(const TimeBasis& basis) {
    std::string text = "zone=" + basis.zoneName + " offset=" + offsetText(basis.offset);
    if (basis.isAssumed) text += " basis=assumed";
    return text;
}

FileBasis basisOfFile(const FileTimeTokens& tokens, const Zone& pcZone, uint32_t firstSampleClock) {
    FileBasis result;
    Zone zone = pcZone;
    bool isZoneRecorded = false;
    if (tokens.zoneName) {
        if (std::optional<Zone> named = findZone(*tokens.zoneName).zone) {
            zone = *named;
            isZoneRecorded = true;
        } else {
            result.unknownZoneName = tokens.zoneName;
        }
    }
    if (tokens.offset) {
        // A given offset is kept. It is marked assumed when the file says so, or when the zone was
        // missing or unknown and the PC's zone stands in.
        result.basis = {zone.name(), *tokens.offset, tokens.isAssumed || !isZoneRecorded};
    } else {
        // Without an offset, the offset at the first sample is assumed, in the named zone when the
        // database knows it and otherwise in the PC's zone.
        result.basis = assumedBasis(zone, firstSampleClock);
    }
    return result;
}

} // namespace yavlo::timezone
