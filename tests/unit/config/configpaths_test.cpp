/*
 * Checks that resolveConfigPaths uses the folder named by YAVLO_HOME and seeds it with the shipped
 * settings when it holds none: an empty folder, or one with unrelated files, gets local.ini, while
 * one holding a language file is left as it is. Shipped files of other kinds, like notes.txt, are
 * not copied, and a missing home folder is created before seeding.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/config/configpaths.h"
#include "tempdir.h"

namespace yavlo {
namespace {

// YAVLO_HOME set for one test.
class HomeVariable {
public:
    // The constructor overwrites any value; the destructor removes the variable, so each case's
    // folder holds only while its object lives.
    explicit HomeVariable(const std::string& folder) { ::setenv("YAVLO_HOME", folder.c_str(), 1); }
    ~HomeVariable() { ::unsetenv("YAVLO_HOME"); }
};

TEST(ConfigPaths, AnEmptyHomeFolderIsSeededAndOneWithSettingsIsLeftAlone) {
    test::TempDir shipped("yavlo-shipped");
    shipped.write("local.ini", "[General]\r\nDate Format = Y-M-D\r\n");
    shipped.write("English.lng", "[MainWindow]\r\n");
    shipped.write("notes.txt", "not a settings file");

    const struct {
        const char* name;
        const char* before; // a file the home folder holds before, or null
        bool seeded;
    } cases[] = {
        {"an empty folder", nullptr, true},
        {"a folder with only other files", "readme.txt", true},
        {"a folder with a language file only", "English.lng", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir home("yavlo-home-seed");
        if (c.before) home.write(c.before, "user's own");
        HomeVariable variable(home.folder());
        const config::ConfigPaths paths = config::resolveConfigPaths("", shipped.folder());
        EXPECT_EQ(paths.folder, home.folder());
        EXPECT_EQ(std::filesystem::exists(home.path("local.ini")), c.seeded);
        EXPECT_FALSE(std::filesystem::exists(home.path("notes.txt")));
        if (c.before && !c.seeded) {
            // 10 bytes is the length of "user's own".
            EXPECT_EQ(std::filesystem::file_size(home.path(c.before)), 10u); // untouched
        }
    }
    // A folder that does not exist yet is made and seeded.
    test::TempDir parent("yavlo-home-parent");
    HomeVariable variable(parent.path("new/settings"));
    config::resolveConfigPaths("", shipped.folder());
    EXPECT_TRUE(std::filesystem::exists(parent.path("new/settings/English.lng")));
}

} // namespace
} // namespace yavlo
