// The ini layer: lookup rules, load failures, hostile bytes and safe saving.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "core/config/ini.h"
#include "tempdir.h"

using namespace yavlo::config;

using yavlo::test::TempDir;

namespace {

IniFile parsed(const std::string& text) {
    IniFile ini;
    ini.loadData(text);
    return ini;
}

TEST(Ini, LookupRules) {
    const std::string file = "\xEF\xBB\xBF; leading comment\r\n"
                             "[General]\r\n"
                             "  Date Format =  y-m-d  \r\n"
                             "Quoted = \"two words\" \r\n"
                             "Latin = Gr\xFC\xDF"
                             "e\r\n"
                             "Big5 = \xB8\xEA\xAE\xC6\r\n"
                             "Inline = a ; not a comment\r\n"
                             "Empty =\r\n"
                             "[  Table Process ]\n"
                             "defaultHigh=30.0"; // no newline at the end
    const IniFile ini = parsed(file);
    struct Case {
        const char *section, *key, *value;
    };
    const Case cases[] = {
        {"general", "DATE FORMAT", "y-m-d"},    // names ignore case, value trimmed
        {"GENERAL", "quoted", "\"two words\""}, // quotes belong to the text
        {"General", "Latin",
         "Gr\xFC\xDF"
         "e"},                                      // bytes kept
        {"General", "Big5", "\xB8\xEA\xAE\xC6"},    // double-byte text kept
        {"General", "Inline", "a ; not a comment"}, // no inline comments
        {"General", "Empty", ""},                   // present and empty
        {"table process", "DEFAULTHIGH", "30.0"},   // last line without newline
    };
    for (const Case& c : cases) {
        auto v = ini.get(c.section, c.key);
        ASSERT_TRUE(v.has_value()) << c.section << "/" << c.key;
        EXPECT_EQ(*v, c.value) << c.section << "/" << c.key;
    }
    EXPECT_FALSE(ini.get("General", "Missing"));
    EXPECT_FALSE(ini.get("Nowhere", "Date Format"));
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"General", "Table Process"}));
    EXPECT_EQ(ini.keys("general"), (std::vector<std::string>{"Date Format", "Quoted", "Latin",
                                                             "Big5", "Inline", "Empty"}));
    EXPECT_TRUE(ini.has("GENERAL"));
    EXPECT_FALSE(ini.has("Nowhere"));
}

TEST(Ini, EmptySectionIsNotHeld) {
    const IniFile ini = parsed("[Empty]\n; only a comment\n[Full]\nk=v\n");
    EXPECT_FALSE(ini.has("Empty"));
    EXPECT_TRUE(ini.has("Full"));
    EXPECT_TRUE(ini.keys("Empty").empty());
}

TEST(Ini, LoadStatus) {
    TempDir dir("yavlo-ini");
    struct Case {
        const char* name;
        const char* content; // nullptr: no such file
        IniFile::Status status;
    };
    const Case cases[] = {
        {"missing.ini", nullptr, IniFile::Status::CannotRead},
        {"empty.ini", "", IniFile::Status::NoSections},
        {"bom-only.ini", "\xEF\xBB\xBF", IniFile::Status::NoSections},
        {"no-sections.ini", "key = value\nother = 1\n", IniFile::Status::NoSections},
        {"ok.ini", "[S]\nkey = value\n", IniFile::Status::Ok},
    };
    for (const Case& c : cases) {
        if (c.content) dir.write(c.name, c.content);
        IniFile ini;
        EXPECT_EQ(ini.load(dir.path(c.name)), c.status) << c.name;
    }
    IniFile ini;
    EXPECT_EQ(ini.load(dir.folder()), IniFile::Status::CannotRead) << "a folder is not a file";
    // A file far larger than any settings file is not taken into memory, even one of valid lines.
    std::string big = "[S]\n";
    while (big.size() <= IniFile::kMaxFileBytes) big += "key = " + std::string(90, 'v') + "\n";
    EXPECT_EQ(ini.load(dir.write("big.ini", big)), IniFile::Status::CannotRead);
    big.resize(IniFile::kMaxFileBytes);
    EXPECT_EQ(ini.load(dir.write("limit.ini", big)), IniFile::Status::Ok) << "up to the limit";
}

TEST(Ini, ReloadForgetsEarlierContents) {
    IniFile ini;
    ini.loadData("[A]\nx=1\n");
    ini.loadData("[B]\ny=2\n");
    EXPECT_FALSE(ini.get("A", "x"));
    EXPECT_EQ(ini.get("B", "y"), "2");
}

// Whatever the bytes, loading finishes and lookups work.
TEST(Ini, HostileBytes) {
    std::mt19937 rng(1234);
    std::vector<std::string> inputs;
    for (int n = 0; n < 200; ++n) {
        std::string junk(static_cast<std::size_t>(rng() % 4096), '\0');
        for (char& c : junk) c = static_cast<char>(rng());
        inputs.push_back(junk);
    }
    inputs.push_back(std::string(1 << 20, 'x'));                     // one very long line
    inputs.push_back(std::string("[S]\nk = ").append(1 << 20, 'v')); // very long value
    inputs.push_back(std::string(100000, '['));                      // unclosed section
    inputs.push_back(std::string(100000, '\n') + "[S]\nk=v");        // many empty lines
    inputs.push_back(std::string(100000, '='));                      // keys without names
    inputs.push_back(std::string("[S]\nk=a\0b\nafter=1\n", 17));     // NUL inside
    inputs.push_back(std::string("\xFF\xFE[\0S\0]\0", 8));           // UTF-16 junk
    for (const std::string& in : inputs) {
        IniFile ini;
        ini.loadData(in);
        for (const std::string& sec : ini.sections()) {
            for (const std::string& key : ini.keys(sec)) EXPECT_TRUE(ini.get(sec, key));
        }
        EXPECT_FALSE(ini.get("no such section", "k"));
    }
    IniFile ini;
    ini.loadData(std::string("[S]\nk=a\0b\nafter=1\n", 17));
    EXPECT_EQ(ini.get("S", "after"), "1") << "a NUL byte must not hide the lines after it";
}

TEST(Ini, SavesKeyEqualsValueAndReadsBack) {
    TempDir dir("yavlo-ini");
    IniFile ini;
    ini.set("Port", "portNo", "3");
    ini.set("Port", "baudRate", "9600");
    ini.set("Other", "name",
            "Gr\xFC\xDF"
            "e \"q\"");
    ini.set("port", "PORTNO", "4"); // replaces, keeps its place
    const std::string path = dir.path("Yavlo.ini");
    ASSERT_TRUE(ini.save(path));
    const std::string text = dir.read("Yavlo.ini");
    EXPECT_NE(text.find("[Port]\nportNo = 4\nbaudRate = 9600\n"), std::string::npos) << text;
    EXPECT_NE(text.find("name = Gr\xFC\xDF"
                        "e \"q\""),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    IniFile back;
    ASSERT_EQ(back.load(path), IniFile::Status::Ok);
    EXPECT_EQ(back.keys("Port"), (std::vector<std::string>{"portNo", "baudRate"}));
    EXPECT_EQ(back.get("Port", "portNo"), "4");
}

TEST(Ini, ALineBreakInAValueCannotAddEntries) {
    IniFile ini;
    ini.set("S", "name", "x\r\n[Evil]\r\ninjected = 1");
    ini.set("S", "k=ey\n", "v");
    IniFile back;
    back.loadData(ini.text());
    EXPECT_EQ(back.sections(), std::vector<std::string>{"S"});
    EXPECT_FALSE(back.get("S", "injected"));
    EXPECT_EQ(back.keys("S").size(), 2u);
}

// A section line missing its "]" names the section up to its line's end; it must not swallow
// the lines below, which a save would then write back as other entries.
TEST(Ini, AnUnclosedSectionEndsAtItsLine) {
    const IniFile ini =
        parsed(std::string("[Port\r\nPortNo = 3\n\0\0[G\nreneral]\nFile h =\nk = v\n", 47));
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Port", "G"}));
    EXPECT_EQ(ini.get("Port", "PortNo"), "3");
    EXPECT_EQ(ini.get("G", "k"), "v");
    IniFile back;
    back.loadData(ini.text());
    EXPECT_EQ(back.sections(), ini.sections());
    EXPECT_EQ(back.keys("G"), ini.keys("G"));
}

// Files joined together leave byte-order marks at line starts (behind blanks or NUL bytes too):
// "[B]" after one is still a section, and stays one when saved and read again.
TEST(Ini, AByteOrderMarkAtALineStartIsDropped) {
    const IniFile ini =
        parsed(std::string("[A]\nk = 1\n\xEF\xBB\xBF[B]\nj = 2\n \0\t\xEF\xBB\xBFi = 3\n", 35));
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(ini.keys("B"), (std::vector<std::string>{"j", "i"}));
    IniFile back;
    back.loadData(ini.text());
    EXPECT_EQ(back.sections(), ini.sections());
    EXPECT_EQ(back.keys("B"), ini.keys("B"));
}

// A comment above the first section is written at the file's start; read again it must stay
// where it was, or every save of a user's Yavlo.ini would move it and add blank lines.
TEST(Ini, ASavedFileSavesTheSameAgain) {
    for (const char* file : {"\n\n# kept\n[Port]\nPortNo = 2\n", "# kept\n[Port]\nPortNo = 2\n",
                             "; a\n\n; b\n[A]\nk = 1\n; c\n[B]\n"}) {
        SCOPED_TRACE(file);
        const std::string once = parsed(file).text();
        EXPECT_EQ(parsed(once).text(), once);
        EXPECT_NE(once.find(file[0] == ';' ? "; b" : "# kept"), std::string::npos)
            << "the comment is kept";
    }
}

TEST(Ini, FailedSaveLeavesTheOldFile) {
    TempDir dir("yavlo-ini");
    IniFile ini;
    ini.set("S", "k", "new");
    EXPECT_FALSE(ini.save(dir.path("no-such-folder/x.ini")));

    // The new file cannot be written whole (a file-size limit, which binds root too): the old
    // file stays whole.
    const std::string path = dir.write("old.ini", "[S]\nk = old\n");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tiny = old;
    tiny.rlim_cur = 4;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool saved = ini.save(path);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(dir.read("old.ini"), "[S]\nk = old\n");

    // Nor can the file be replaced by a folder's name.
    std::filesystem::create_directory(dir.path("folder.ini"));
    EXPECT_FALSE(ini.save(dir.path("folder.ini")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("folder.ini.tmp")));
}

} // namespace
