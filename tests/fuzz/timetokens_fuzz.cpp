// The time tokens of a data file's line 2 ("Date: 2027-01-15 zone=Europe/Berlin offset=+01:00").
//
// Input: bytes 0..3 the first sample's clock code (little-endian); the rest is line 2.
//
// Holds: every key=value token has a key without blanks or "="; an offset read is within the
// largest offset and writes back as the text it was read from; the basis a line gives, written
// and read again, is the same basis.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/timezone/filetokens.h"
#include "core/timezone/timetext.h"
#include "fuzz.h"

using namespace yavlo::timezone;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const uint32_t firstClock = static_cast<uint32_t>(data[0]) | (uint32_t{data[1]} << 8) |
                                (uint32_t{data[2]} << 16) | (uint32_t{data[3]} << 24);
    const std::string_view line(reinterpret_cast<const char*>(data) + 4, size - 4);

    for (const KeyValue& t : keyValueTokens(line)) {
        FUZZ_CHECK(!t.key.empty() && t.key.find_first_of(" \t\r\n=") == std::string_view::npos,
                   "key \"%.*s\"", static_cast<int>(t.key.size()), t.key.data());
        FUZZ_CHECK(t.value.find_first_of(" \t\r\n") == std::string_view::npos, "value \"%.*s\"",
                   static_cast<int>(t.value.size()), t.value.data());
    }

    const FileTimeTokens tokens = readTimeTokens(line);
    if (tokens.offset) {
        FUZZ_CHECK(*tokens.offset <= kLargestOffset && *tokens.offset >= -kLargestOffset,
                   "offset %lld s", static_cast<long long>(tokens.offset->count()));
        const std::string text = offsetText(*tokens.offset);
        FUZZ_CHECK(parseOffset(text) == tokens.offset, "offset text %s", text.c_str());
    }

    const TimeBasis basis = basisOfFile(tokens, Zone(), firstClock).basis;
    const std::string written = "Date: 2027-01-15 " + timeTokensText(basis);
    const FileBasis again = basisOfFile(readTimeTokens(written), Zone(), firstClock);
    FUZZ_CHECK(again.basis == basis && !again.unknownZoneName, "\"%s\" reads back otherwise",
               written.c_str());
    return 0;
}
