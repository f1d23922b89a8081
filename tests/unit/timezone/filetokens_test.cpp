#include "core/timezone/filetokens.h"

#include <gtest/gtest.h>

#include "zonetesting.h"

using namespace yavlo::timezone;
using namespace yavlo::timezone::test;

namespace {

TEST(LineTwoTokens, KeyValueTokensAfterTheDateOthersPassedOver) {
    // Tokens split on spaces, tabs and the trailing carriage return; words without '=' or with an
    // empty key are skipped, and only the first '=' splits, so a=b=c has value b=c.
    const std::vector<KeyValue> tokens = keyValueTokens(
        "Date: 2027-01-15 order=Y-M-D\tzone=Europe/Berlin  offset=+01:00 =x loose a=b=c\r");
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].key, "order");
    EXPECT_EQ(tokens[0].value, "Y-M-D");
    EXPECT_EQ(valueOf(tokens, "zone"), "Europe/Berlin");
    EXPECT_EQ(valueOf(tokens, "offset"), "+01:00");
    EXPECT_EQ(valueOf(tokens, "a"), "b=c");
    EXPECT_EQ(valueOf(tokens, "Date:"), std::nullopt);
    // With a key given twice, the first value is kept.
    EXPECT_EQ(valueOf(keyValueTokens("zone=A/B zone=C/D"), "zone"), "A/B");
    EXPECT_TRUE(keyValueTokens("Date: 2027-01-15").empty());
}

// What a file's line 2 gives, with the PC in New York and the first sample on 2027-01-15 10:00.
TEST(LineTwoTokens, GiveTheRecordsBasis) {
    const struct {
        const char* line;
        TimeBasis basis;
        const char* unknownZone;
        bool hasBadOffset;
    } cases[] = {
        {"Date: 2027-01-15 zone=Europe/Berlin offset=+01:00",
         {"Europe/Berlin", 1h, false},
         nullptr,
         false},
        {"Date: 2027-01-15 zone=Europe/Berlin offset=+01:00 basis=assumed",
         {"Europe/Berlin", 1h, true},
         nullptr,
         false},
        {"Date: 2027-01-15 offset=+05:45 zone=Asia/Kathmandu",
         {"Asia/Kathmandu", 5h + 45min, false},
         nullptr,
         false},
        // Written before zones: the PC's zone at the first sample, assumed.
        {"Date: 2027-01-15", {"America/New_York", -5h, true}, nullptr, false},
        {"Date: 2027-01-15 zone=Australia/Lord_Howe",
         {"Australia/Lord_Howe", 11h, true},
         nullptr,
         false},
        {"Date: 2027-01-15 zone=Europe/Berlin offset=+1:00",
         {"Europe/Berlin", 1h, true},
         nullptr,
         true},
        {"Date: 2027-01-15 offset=+01:00", {"America/New_York", 1h, true}, nullptr, false},
        {"Date: 2027-01-15 zone=Mars/Olympus_Mons offset=+01:00",
         {"America/New_York", 1h, true},
         "Mars/Olympus_Mons",
         false},
    };
    // The PC zone, New York, gives -05:00 at 10:00 on 2027-01-15. A missing offset comes from the
    // zone at the first sample (Lord Howe +11:00 in its summer), a missing or unknown zone from
    // the PC; each such gap, like a malformed offset, marks the basis assumed, and an unknown name
    // is also returned.
    const Zone newYork = zoneNamed("America/New_York");
    for (const auto& c : cases) {
        const FileTimeTokens tokens = readTimeTokens(c.line);
        EXPECT_EQ(tokens.hasBadOffset, c.hasBadOffset) << c.line;
        const FileBasis read = basisOfFile(tokens, newYork, clockAt(2027y / January / 15, 10h));
        EXPECT_EQ(read.basis, c.basis) << c.line;
        EXPECT_EQ(read.unknownZoneName,
                  c.unknownZone ? std::optional<std::string>(c.unknownZone) : std::nullopt)
            << c.line;
    }
}

TEST(LineTwoTokens, ABasisWrittenReadsBackTheSame) {
    const TimeBasis bases[] = {
        {"Europe/Berlin", 1h, false},
        {"America/New_York", -4h, true},
        {"Asia/Kathmandu", 5h + 45min, false},
        {"Australia/Lord_Howe", 10h + 30min, true},
    };
    EXPECT_EQ(timeTokensText(bases[0]), "zone=Europe/Berlin offset=+01:00");
    // basis=assumed is written only for an assumed basis, and offsets are signed with two-digit
    // hours and minutes.
    EXPECT_EQ(timeTokensText(bases[1]), "zone=America/New_York offset=-04:00 basis=assumed");
    for (const TimeBasis& basis : bases) {
        const std::string line = "Date: 2027-01-15 order=Y-M-D " + timeTokensText(basis);
        // Zone and offset are both written, so the empty PC zone and code 0 are never needed to
        // fill the basis.
        EXPECT_EQ(basisOfFile(readTimeTokens(line), Zone(), 0).basis, basis) << line;
    }
}

} // namespace
