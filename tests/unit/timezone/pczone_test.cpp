#include "core/timezone/pczone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tempdir.h"
#include "zonetesting.h"

using namespace yavlo::timezone;

namespace {

TEST(PcZone, TheTzVariableWinsOverTheFiles) {
    const struct {
        const char* tz;
        const char* zone;
        bool isKnown;
    } cases[] = {
        {"Europe/Berlin", "Europe/Berlin", true},
        {":America/New_York", "America/New_York", true},
        {"/usr/share/zoneinfo/Australia/Lord_Howe", "Australia/Lord_Howe", true},
        {"/usr/share/zoneinfo/posix/Asia/Kolkata", "Asia/Kolkata", true},
        {"", "UTC", true}, // an empty TZ is UTC to the C library
        // No zone of the database: UTC stands in, and the answer says so.
        {"CET-1CEST,M3.5.0,M10.5.0/3", "UTC", false},
        {"Mars/Olympus_Mons", "UTC", false},
    };
    // Files that name another zone, so that using them would show.
    yavlo::test::TempDir dir;
    std::filesystem::create_symlink("/usr/share/zoneinfo/Asia/Kathmandu", dir.path("localtime"));
    for (const auto& c : cases) {
        const PcZone pc = pcZoneFrom({c.tz, dir.path("localtime"), dir.path("timezone")});
        EXPECT_EQ(pc.zone.name(), c.zone) << c.tz;
        EXPECT_EQ(pc.isKnown, c.isKnown) << c.tz;
        EXPECT_EQ(pc.setting, c.tz);
    }
}

TEST(PcZone, WithoutTzTheLocaltimeLinkThenTheTimezoneFile) {
    yavlo::test::TempDir dir;
    const PcZoneSources sources{std::nullopt, dir.path("localtime"), dir.path("timezone")};

    EXPECT_EQ(pcZoneFrom(sources).zone.name(), "UTC");
    EXPECT_FALSE(pcZoneFrom(sources).isKnown);

    dir.write("timezone", "America/New_York\n");
    EXPECT_EQ(pcZoneFrom(sources).zone.name(), "America/New_York");
    EXPECT_TRUE(pcZoneFrom(sources).isKnown);

    // A copied zone file tells no name: the timezone file still does.
    dir.write("localtime", "TZif2");
    EXPECT_EQ(pcZoneFrom(sources).zone.name(), "America/New_York");

    // A link, relative as some systems write it, wins over the timezone file.
    std::filesystem::remove(dir.path("localtime"));
    std::filesystem::create_symlink("../usr/share/zoneinfo/Australia/Lord_Howe",
                                    dir.path("localtime"));
    EXPECT_EQ(pcZoneFrom(sources).zone.name(), "Australia/Lord_Howe");
    EXPECT_TRUE(pcZoneFrom(sources).isKnown);
}

TEST(PcZone, ReadsTheTzVariableOfTheProcess) {
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    ::setenv("TZ", "America/New_York", 1);
    const PcZone pc = pcZone();
    if (saved)
        ::setenv("TZ", before.c_str(), 1);
    else
        ::unsetenv("TZ");
    EXPECT_EQ(pc.zone.name(), "America/New_York");
    EXPECT_TRUE(pc.isKnown);
}

} // namespace
