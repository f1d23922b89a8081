// Local settings, the language file readers, their fixed errors, the cuts and the encodings, and
// the shipped language files.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/config/ini.h"
#include "core/config/localisation.h"
#include "fakes.h"
#include "tempdir.h"

using namespace yavlo::link;
using namespace yavlo::record;
using namespace yavlo::config;
using namespace yavlo::setup;

using namespace yavlo;
// What the readers report, as the popups the program shows them in.
struct ProblemsSeen {
    // Collects every problem a reader reports, in the order reported. Each entry has a text and a
    // title, and the tests compare both.
    ReadProblems popups;
    // Lets a ProblemsSeen be passed wherever a reader takes a ReadProblems&, so a test hands over
    // `ui` itself and afterwards inspects the same popups.
    operator ReadProblems&() { return popups; }
};
using yavlo::test::TempDir;

namespace {

// YAVLO_SOURCE_DIR has to expand to a string literal, because it is joined to "/lang" by literal
// concatenation. The shipped-file tests therefore read the files in the source tree.
const std::string kLangDir = YAVLO_SOURCE_DIR "/lang";

class Localisation : public ::testing::Test {
protected:
    // The body runs after every member has been constructed, so `dir` already exists when its
    // folder is copied into the paths the readers use.
    Localisation() { paths.folder = dir.folder(); }

    // Writes local.ini under the same name each time, so a case in a loop replaces what the
    // previous case left.
    void localIni(const std::string& text) { dir.write("local.ini", text); }
    // Writes the file and also makes it the language file that later reader calls open. With the
    // default name, successive calls overwrite one file rather than leaving several.
    void language(const std::string& text, const std::string& name = "Lang.lng") {
        dir.write(name, text);
        local.languageFileName = name;
    }
    // Keeps only the texts, in report order. Comparing with a vector therefore checks the count,
    // the order and any repeated entries.
    std::vector<std::string> popupTexts() const {
        std::vector<std::string> out;
        for (const auto& p : ui.popups) out.push_back(p.text);
        return out;
    }

    TempDir dir{"yavlo-local"};
    ConfigPaths paths;
    ProblemsSeen ui;
    // Its languageFileName is set by language() and read by every reader call in the fixture.
    LocalSettings local;
    // Shared by all reader calls within a test. Tests that loop reset it with Texts{} so that
    // values from one case cannot satisfy the checks of the next.
    Texts texts;
};

// --- local.ini -------------------------------------------------------------------------------

TEST_F(Localisation, LocalIniValues) {
    // One row per [General] block. The rows show that "Y-M-D" gives 2 and "d-M-y" gives 1, in any
    // case of letters, while any other spelling, an empty value or a missing key gives 0.
    struct Case {
        const char* general;
        int dateFormat, defaultUnit;
    };
    const Case cases[] = {
        {"Date Format = Y-M-D\nDefault Unit = ENGLISH\n", 2, 1},
        {"date format = y-m-d\ndefault unit = english\n", 2, 1},
        {"Date Format = d-M-y\nDefault Unit = Metric\n", 1, 0},
        {"Date Format = YYYY-MM-DD\nDefault Unit =\n", 0, 0}, // only the exact words count
        {"Date Format = M-D-Y\nDefault Unit = ENGLISHMAN\n", 0, 0},
        {"Language File = x.lng\n", 0, 0}, // keys missing: unchanged from localInit
    };
    for (const Case& c : cases) {
        // The same [TableProcess] block is appended to every case. This keeps the number checks
        // constant and means neither section is ever missing.
        localIni(std::string("[General]\n") + c.general +
                 "[TableProcess]\ndefaultHigh = 31.5\ndefaultLow = -4\n");
        LocalSettings s;
        // A value of 7 set before localInit shows that localInit, not localized, supplies the 0
        // that cases without the keys expect.
        s.dateFormat = 7; // localInit must reset it
        localInit(s);
        localized(s, paths, ui);
        EXPECT_EQ(s.dateFormat, c.dateFormat) << c.general;
        EXPECT_EQ(s.defaultUnit, c.defaultUnit) << c.general;
        EXPECT_DOUBLE_EQ(s.defaultHigh, 31.5);
        EXPECT_DOUBLE_EQ(s.defaultLow, -4.0);
    }
    // Unknown words and missing keys inside a present [General] section raise no popup.
    EXPECT_TRUE(ui.popups.empty());
}

TEST_F(Localisation, LocalIniNumbersAndNames) {
    // The value of 300 'p' characters exercises the length cut on the save path. The backslash in
    // the retrieve path must come back unchanged.
    localIni("[General]\nFile Retrieve Path = C:\\data\nFile Save Path = " + std::string(300, 'p') +
             "\nLanguage File = Deutsch.lng\n"
             "[TableProcess]\ndefaultHigh = not a number\ndefaultLow = 2.5e1\n");
    // Starting from 9.0 makes it visible that the unreadable defaultHigh leaves the field alone.
    // defaultLow shows that exponent notation is accepted: 2.5e1 reads as 25.
    local.defaultHigh = 9.0;
    localized(local, paths, ui);
    EXPECT_EQ(local.retrievePath, "C:\\data");
    // 300 characters are cut to 259.
    EXPECT_EQ(local.savePath, std::string(259, 'p'));
    EXPECT_EQ(local.languageFileName, "Deutsch.lng");
    EXPECT_DOUBLE_EQ(local.defaultHigh, 9.0) << "an unreadable number leaves the value alone";
    EXPECT_DOUBLE_EQ(local.defaultLow, 25.0);
}

TEST_F(Localisation, LocalIniFailures) {
    // Every popup from localized carries the full local.ini path as its title, even when the file
    // does not exist.
    const std::string title = dir.path("local.ini");
    struct Case {
        const char* content; // nullptr: no local.ini
        std::vector<std::string> popups;
        double defaultHigh; // TableProcess still read when General is missing
    };
    // One popup per missing section, and a missing [TableProcess] reports the same 602 text as a
    // missing [General]. A file with only [Other] therefore gets two. A [General] holding no keys
    // counts as missing, because the ini layer drops empty sections.
    const Case cases[] = {
        {nullptr, {"ERROR 601: Error reading ini file !"}, 0.0},
        {"just text\nkey = value\n", {"ERROR 603: Error reading ini sections !"}, 0.0},
        {"[TableProcess]\ndefaultHigh = 12\n", {"ERROR 602: Error reading [General] items !"}, 12},
        {"[General]\n[TableProcess]\ndefaultHigh = 12\n",
         {"ERROR 602: Error reading [General] items !"},
         12},
        {"[General]\nDate Format = Y-M-D\n", {"ERROR 602: Error reading [General] items !"}, 0.0},
        {"[Other]\nx = 1\n",
         {"ERROR 602: Error reading [General] items !",
          "ERROR 602: Error reading [General] items !"},
         0.0},
    };
    for (const Case& c : cases) {
        // Removing the file first makes the nullptr row really have no file, instead of reading
        // the previous row's content.
        std::filesystem::remove(title);
        if (c.content) localIni(c.content);
        // `ui` belongs to the fixture, so popups left over from the previous case must go first.
        ui.popups.clear();
        LocalSettings s;
        localInit(s);
        localized(s, paths, ui);
        EXPECT_EQ(popupTexts(), c.popups) << (c.content ? c.content : "(missing)");
        for (const auto& p : ui.popups) EXPECT_EQ(p.title, title);
        EXPECT_DOUBLE_EQ(s.defaultHigh, c.defaultHigh);
    }
}

// --- The language file readers ---------------------------------------------------------------

struct Reader {
    // A table row that lets one test drive all six window readers the same way. Their error codes
    // and texts differ, so each row spells its own out verbatim.
    const char* name;
    // Every window reader has this signature, so a plain function name converts to this
    // std::function.
    std::function<bool(Texts&, Captions&, const LocalSettings&, const ConfigPaths&, ReadProblems&)>
        read;
    const char* section;
    // The rows share the 619, 621 and 620 codes for three readers, and the item text does not
    // always match `section`. The exact strings are therefore listed rather than built from the
    // section name.
    const char* key; // one caption the section gives
    const char *fileError, *sectionsError, *itemsError;
};

// Builds a fresh table on each call, always in the same order.
std::vector<Reader> readers() {
    return {
        {"CommSet", localCommSetWindow, "CommSetWindow", "PortNo",
         "ERROR 616: Error reading ini file !", "ERROR 618: Error reading ini sections !",
         "ERROR 617: Error reading [General] items !"},
        {"LoggerSet", localLoggerSetWindow, "LoggerSetWindow", "LoggerSetTitle",
         "ERROR 628: Error reading ini file !", "ERROR 630: Error reading ini sections !",
         "ERROR 629: Error reading [General] items !"},
        {"TempCali", localTempCaliWindow, "TempCaliWindow", "TempCaliNote",
         "ERROR 619: Error reading ini file !", "ERROR 621: Error reading ini sections !",
         "ERROR 620: Error reading [TempCaliWindow] items !"},
        {"RhCali", localRhCaliWindow, "RhCaliWindow", "RhCaliTitle",
         "ERROR 619: Error reading ini file !", "ERROR 621: Error reading ini sections !",
         "ERROR 620: Error reading [RhCaliWindow] items !"},
        {"Table", localTableWindow, "TableWindow", "Col1", "ERROR 619: Error reading ini file !",
         "ERROR 621: Error reading ini sections !",
         "ERROR 620: Error reading [TableWindows] items !"},
        {"Statistic", localStatisticWindow, "StatisticWindow", "Mean",
         "ERROR 622: Error reading ini file !", "ERROR 624: Error reading ini sections !",
         "ERROR 623: Error reading [General] items !"},
    };
}

TEST_F(Localisation, WindowReaderErrors) {
    const std::string title = dir.path("local.ini");
    for (const Reader& r : readers()) {
        SCOPED_TRACE(r.name);
        // A sentinel caption that a failing read must leave exactly as it was.
        Captions captions = {{"Kept", "caption"}};
        struct Step {
            std::function<void()> prepare;
            const char* error;
        };
        // Each failure step writes over the same Lang.lng file. The fourth step holds only a
        // comment under the right header, which the ini layer treats as no section, so it gives
        // the same item error as the wrong section does.
        const Step steps[] = {
            {[&] { local.languageFileName = "missing.lng"; }, r.fileError},
            {[&] { language("no sections at all\n"); }, r.sectionsError},
            {[&] { language("[Somewhere]\nx = 1\n"); }, r.itemsError},
            {[&] { language(std::string("[") + r.section + "]\n; empty\n"); }, r.itemsError},
        };
        for (const Step& step : steps) {
            step.prepare();
            ui.popups.clear();
            // Every failure makes the reader return false and report exactly one popup.
            EXPECT_FALSE(r.read(texts, captions, local, paths, ui));
            ASSERT_EQ(ui.popups.size(), 1u);
            EXPECT_EQ(ui.popups[0].text, step.error);
            EXPECT_EQ(ui.popups[0].title, title);
            EXPECT_EQ(captions, (Captions{{"Kept", "caption"}})) << "the window keeps its captions";
        }
        // A good file: read anew at every opening.
        for (const char* value : {"First", "Second"}) {
            // Writing "First" and then "Second" and seeing each one shows that each call reads the
            // file again.
            language(std::string("[") + r.section + "]\n" + r.key + " = " + value + "\n");
            ui.popups.clear();
            EXPECT_TRUE(r.read(texts, captions, local, paths, ui));
            EXPECT_TRUE(ui.popups.empty());
            // findCaption yields nullptr when the key is absent, so the pointer is checked before
            // it is dereferenced.
            ASSERT_NE(findCaption(captions, r.key), nullptr);
            EXPECT_EQ(*findCaption(captions, r.key), value);
        }
    }
}

TEST_F(Localisation, GroupFilesReadsTwoSections) {
    const std::string items = "ERROR 626: Error reading [General] items !";
    struct Case {
        const char* file;
        bool result;
        std::vector<std::string> popups;
        std::vector<std::string> keys;
    };
    // The reader reads two sections. Missing one of them still returns true with one 626 popup,
    // missing both returns false with two. From [MainWindow] only TXTYAxisL becomes a caption, and
    // Menu1 does not.
    const Case cases[] = {
        {"[GroupFilesWindow]\nGroupFilesTitle = G\n[MainWindow]\nTXTYAxisL = L\nMenu1 = no\n",
         true,
         {},
         {"GroupFilesTitle", "TXTYAxisL"}},
        {"[GroupFilesWindow]\nGroupFilesTitle = G\n[Other]\nx = 1\n",
         true,
         {items},
         {"GroupFilesTitle"}},
        {"[MainWindow]\nSWRange = R\n", true, {items}, {"SWRange"}},
        {"[Other]\nx = 1\n", false, {items, items}, {}},
    };
    for (const Case& c : cases) {
        language(c.file);
        ui.popups.clear();
        Captions captions;
        EXPECT_EQ(localGroupFilesWindow(texts, captions, local, paths, ui), c.result) << c.file;
        EXPECT_EQ(popupTexts(), c.popups) << c.file;
        std::vector<std::string> keys;
        // The structured binding needs pair-like elements. The keys are compared in the captions'
        // own iteration order.
        for (const auto& [k, v] : captions) keys.push_back(k);
        EXPECT_EQ(keys, c.keys) << c.file;
    }
}

TEST_F(Localisation, StartUpReaderGoesOnPastAMissingSection) {
    // The file lacks [Message]. The reader reports 611 once and still reads the three sections
    // that follow.
    language("[MainWindow]\nMenu1 = Open\nMainTitle = Title\n"
             "[Commands]\nCMDOk = Okay\n"
             "[Others]\nDegreeC = degC\nDegreeF = degF\n");
    // A preset value shows that a missing [Message] section leaves the message buffers as they
    // were rather than clearing them.
    texts.msg[1] = "before";
    localMainWindow(texts, local, paths, ui);
    EXPECT_EQ(popupTexts(), std::vector<std::string>{"ERROR 611: Error reading [General] items !"});
    EXPECT_EQ(texts.msg[1], "before") << "message buffers untouched";
    // Menu1 in [MainWindow] is stored in wRetrieveFile. MainTitle goes into the main window's
    // captions.
    EXPECT_EQ(texts.wRetrieveFile, "Open");
    ASSERT_NE(findCaption(texts.mainWindow, "MainTitle"), nullptr);
    EXPECT_EQ(*findCaption(texts.mainWindow, "MainTitle"), "Title");
    EXPECT_EQ(texts.cmdOk, "Okay");
    EXPECT_EQ(texts.wDegree[0], "degC");
    EXPECT_EQ(texts.wDegree[1], "degF");
}

TEST_F(Localisation, StartUpReaderFileErrors) {
    struct Case {
        std::function<void()> prepare;
        const char* error;
    };
    // An empty name and a name of an absent file both give 610. A file with no bytes gives 612,
    // because it has no sections.
    const Case cases[] = {
        {[&] { local.languageFileName.clear(); }, "ERROR 610: Error reading ini file !"},
        {[&] { local.languageFileName = "absent.lng"; }, "ERROR 610: Error reading ini file !"},
        {[&] { language(""); }, "ERROR 612: Error reading ini sections !"},
    };
    for (const Case& c : cases) {
        c.prepare();
        ui.popups.clear();
        // Without this reset, an earlier case's wRetrieveFile could not be shown empty.
        texts = Texts{};
        localMainWindow(texts, local, paths, ui);
        EXPECT_EQ(popupTexts(), std::vector<std::string>{c.error});
        EXPECT_TRUE(texts.wRetrieveFile.empty());
    }
}

// The name in local.ini may not lead the readers outside the settings folder.
TEST_F(Localisation, LanguageFileNameStaysInTheSettingsFolder) {
    // Every file holds a readable entry, so a 610 here can come only from the name being refused.
    const std::string good = "[MainWindow]\nMenu1 = Open\n";
    dir.write("escape.lng", good);
    std::filesystem::create_directories(dir.path("sub"));
    dir.write("sub/inner.lng", good);
    // This name is 20 characters and exists, yet it is refused. The 19-character name checked
    // below passes, so the length limit lies between them.
    dir.write("twenty-char-name.lng", good);
    ConfigPaths inner;
    // Like the other folders in these tests, it ends with a separator.
    inner.folder = dir.path("sub") + "/";
    for (const char* name : {"../escape.lng", "sub/inner.lng", "sub\\inner.lng", "..",
                             "C:escape.lng", "twenty-char-name.lng"}) {
        local.languageFileName = name;
        ui.popups.clear();
        texts = Texts{};
        // Names starting with a dot are tried from inside "sub", where "../escape.lng" would reach
        // a file that really exists.
        localMainWindow(texts, local, name[0] == '.' ? inner : paths, ui);
        EXPECT_EQ(popupTexts(), std::vector<std::string>{"ERROR 610: Error reading ini file !"})
            << name;
        EXPECT_TRUE(texts.wRetrieveFile.empty()) << name;
    }
    EXPECT_TRUE(isSafeLanguageFileName(std::string(19, 'a')));
    EXPECT_TRUE(isSafeLanguageFileName("escape.lng"));
}

// --- Cuts and encodings ----------------------------------------------------------------------

TEST(SaveString, CutsToCapacityWithoutSplittingCharacters) {
    const std::string e = "\xC3\xA9";               // é in UTF-8
    const std::string big5 = "\xB3\x5C";            // a Big5 character whose second byte is '\'
    const std::string gb = "\xD6\xD0";              // a GB2312 character
    const std::string gb18030 = "\x81\x30\x81\x30"; // a four-byte GB18030 character
    struct Case {
        std::string value;
        std::size_t capacity;
        const char* encoding;
        std::string expected;
    };
    // The capacity includes one spare byte, so at most capacity minus 1 bytes are kept: 150 bytes
    // at capacity 100 give 99, and capacity 0 or 1 gives nothing. A character that does not fit
    // whole is dropped. 28 'x' plus a two-byte character makes 30 bytes, over the 29 allowed, so
    // only the 28 'x' stay. For GB18030, "x" plus a four-byte character needs 5 bytes: capacity 5
    // allows 4 and keeps "x", capacity 6 keeps both.
    const Case cases[] = {
        {std::string(150, 'm'), 100, "UTF-8", std::string(99, 'm')},
        {std::string(40, 'w'), 30, "UTF-8", std::string(29, 'w')},
        {std::string(20, 'c'), 16, "UTF-8", std::string(15, 'c')},
        {std::string(15, 'c'), 16, "UTF-8", std::string(15, 'c')},
        {"abc", 1, "UTF-8", ""},
        {"abc", 0, "UTF-8", ""},
        {std::string(27, 'x') + e, 30, "UTF-8", std::string(27, 'x') + e},
        {std::string(27, 'x') + e + "y", 30, "UTF-8", std::string(27, 'x') + e},
        {std::string(28, 'x') + e, 30, "UTF-8", std::string(28, 'x')},
        {std::string(28, 'x') + "\xE4\xB8\xAD", 30, "UTF-8", std::string(28, 'x')},
        {"x" + big5 + big5 + big5, 5, "Big5", "x" + big5},
        {big5 + big5 + big5, 6, "Big5", big5 + big5},
        {"x" + gb + gb, 5, "GB2312", "x" + gb},
        {"x" + gb18030 + "y", 5, "GB18030", "x"},
        {"x" + gb18030 + "y", 6, "GB18030", "x" + gb18030},
        {"x\xE9\xE9\xE9\xE9", 4, "ISO-8859-1", "x\xE9\xE9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saveString(c.value, c.capacity, c.encoding), c.expected)
            << c.encoding << " capacity " << c.capacity;
    }
}

TEST(Encoding, DeclaredOrDetected) {
    struct Case {
        std::string bytes;
        const char* encoding;
    };
    // A declaration on the first line may start with ';' or '#', ignores case and spaces, and maps
    // aliases to one name. An unknown name falls back to detection: valid UTF-8 or else
    // ISO-8859-1. Empty input is UTF-8.
    const Case cases[] = {
        {"; encoding=Big5\n[S]\n", "Big5"},
        {"#ENCODING : gb2312\r\n[S]\n", "GB2312"},
        {"  ;  encoding = latin-1  \n", "ISO-8859-1"},
        {"; encoding=cp936\n", "GBK"},
        {"; encoding=klingon\n[S]\nk = caf\xC3\xA9\n", "UTF-8"},  // unknown: detected
        {"; encoding=klingon\n[S]\nk = caf\xE9\n", "ISO-8859-1"}, // unknown: detected
        {"[S]\nk = caf\xC3\xA9\n", "UTF-8"},
        {"[S]\nk = caf\xE9\n", "ISO-8859-1"},
        {"[S]\nk = \xED\xA0\x80\n", "ISO-8859-1"},  // a UTF-16 surrogate is not UTF-8
        {"[S]\nk = \xC3\n", "ISO-8859-1"},          // cut sequence
        {"\xEF\xBB\xBF; encoding=Big5\n", "UTF-8"}, // the byte-order mark wins
        {"[S]\n; encoding=Big5\n", "UTF-8"},        // only on the first line
        {"", "UTF-8"},
    };
    for (const Case& c : cases) EXPECT_EQ(languageFileEncoding(c.bytes), c.encoding) << c.bytes;
}

TEST_F(Localisation, DoubleByteFilesKeepTheirBytesAndCutOnCharacters) {
    const std::string big5Char = "\xB3\x5C"; // second byte is a backslash
    const std::string gbChar = "\xD6\xD0";
    struct Case {
        const char* declaration;
        std::string character;
        const char* encoding;
    };
    const Case cases[] = {{"; encoding=Big5\n", big5Char, "Big5"},
                          {"; encoding=GB2312\n", gbChar, "GB2312"}};
    for (const Case& c : cases) {
        std::string longText;
        for (int i = 0; i < 60; ++i) longText += c.character; // 120 bytes
        // The file has no [MainWindow] section, and these checks look only at the values that are
        // read and cut.
        language(std::string(c.declaration) + "[Message]\nMSG1 = " + longText + "\nWARN1 = x" +
                 longText + "\n[Commands]\nCMDOk = " + longText +
                 "\n[Others]\nFile = " + c.character + "\n");
        texts = Texts{};
        localMainWindow(texts, local, paths, ui);
        // The reader records the encoding it found, and the cuts depend on it.
        EXPECT_EQ(texts.encoding, c.encoding);
        // The message capacity keeps at most 99 bytes. 120 bytes of two-byte characters stop at
        // 98, because the 50th character would split.
        EXPECT_EQ(texts.msg[1], longText.substr(0, 98)) << "49 characters, not 49.5";
        // "x" plus 49 characters is 99 bytes, exactly the limit.
        EXPECT_EQ(texts.warn[1], "x" + longText.substr(0, 98));
        // The command capacity keeps at most 15 bytes. With two-byte characters that is 14, which
        // is seven characters.
        EXPECT_EQ(texts.cmdOk, longText.substr(0, 14));
        EXPECT_EQ(texts.wFile, c.character);
    }
}

TEST_F(Localisation, Utf16FileIsRead) {
    // Builds a little-endian UTF-16 file by following each ASCII byte with a zero byte, behind the
    // FF FE mark.
    std::string utf16 = "\xFF\xFE";
    for (char ch : std::string("[Others]\nFile = caf")) {
        utf16 += ch;
        utf16 += '\0';
    }
    utf16 += std::string("\xE9\0", 2);
    language(utf16);
    localMainWindow(texts, local, paths, ui);
    // The text is converted on reading, so the encoding reported afterwards is UTF-8.
    EXPECT_EQ(texts.encoding, "UTF-8");
    EXPECT_EQ(texts.wFile, "caf\xC3\xA9");
}

TEST_F(Localisation, CutsThroughTheReaders) {
    // Each value is longer than its buffer. The last line is the only exception: LoggerSetTitle
    // becomes a caption, and captions are not cut.
    language("[Message]\nMSG2 = " + std::string(150, 'm') + "\nWARN31 = " + std::string(100, 'w') +
             "\n[Commands]\nCMDCancel = " + std::string(16, 'c') + "\n[Others]\nRate = " +
             std::string(30, 'r') + "\n[LoggerSetWindow]\nStartMode20 = " + std::string(35, 's') +
             "\nLoggerSetTitle = " + std::string(120, 't') + "\n");
    localMainWindow(texts, local, paths, ui);
    EXPECT_EQ(texts.msg[2].size(), 99u);
    EXPECT_EQ(texts.warn[31].size(), 99u);
    EXPECT_EQ(texts.cmdCancel.size(), 15u);
    EXPECT_EQ(texts.wRate.size(), 29u);
    Captions captions;
    ASSERT_TRUE(localLoggerSetWindow(texts, captions, local, paths, ui));
    // StartMode20 comes from the logger window's section but lands in `texts`, under the same
    // 29-byte word limit as Rate.
    EXPECT_EQ(texts.wStartMode20.size(), 29u);
    EXPECT_EQ(*findCaption(captions, "LoggerSetTitle"), std::string(120, 't'));
}

// Whatever a language file holds, the readers finish and every text stays within its buffer.
TEST_F(Localisation, JunkLanguageFiles) {
    std::mt19937 rng(42);
    // The prefixes steer the readers into each encoding path: UTF-16 in both byte orders, the
    // UTF-8 mark, and two declarations. The last one also opens a value that the junk then
    // continues.
    const std::string prefixes[] = {"",
                                    "\xFF\xFE",
                                    "\xFE\xFF",
                                    "\xEF\xBB\xBF",
                                    "; encoding=Big5\n",
                                    "; encoding=GB18030\n[Message]\nMSG1 = "};
    for (int n = 0; n < 120; ++n) {
        std::string bytes = prefixes[static_cast<std::size_t>(n) % std::size(prefixes)];
        const std::size_t len = rng() % 3000;
        for (std::size_t i = 0; i < len; ++i) bytes += static_cast<char>(rng());
        // Odd runs append a real [Message] entry made of one repeated high byte, long enough that
        // it must be cut.
        if (n % 2) bytes += "\n[Message]\nMSG1 = " + std::string(200, '\xB3') + "\n";
        language(bytes);
        texts = Texts{};
        localMainWindow(texts, local, paths, ui);
        Captions c;
        // The return values are ignored. The test only needs the calls to finish and the sizes to
        // stay in bounds.
        for (const Reader& r : readers()) r.read(texts, c, local, paths, ui);
        // kMessageMax, kCmdWordMax and kWordMax are bounds in bytes, matching the cuts checked
        // above.
        for (const std::string& m : texts.msg) EXPECT_LE(m.size(), kMessageMax);
        for (const std::string& w : texts.warn) EXPECT_LE(w.size(), kMessageMax);
        EXPECT_LE(texts.cmdOk.size(), kCmdWordMax);
        EXPECT_LE(texts.wFile.size(), kWordMax);
    }
}

// --- The shipped files -----------------------------------------------------------------------

// Every shipped language file has every key of the English one, reads without an error in every
// reader, and no text is so long that it would be cut.
TEST(ShippedLanguageFiles, CompleteAndNothingCut) {
    IniFile english;
    // English.lng is the reference: its sections and keys are what every other file must have.
    ASSERT_EQ(english.load(kLangDir + "/English.lng"), IniFile::Status::Ok);

    for (const char* name : {"English.lng", "Deutsch.lng", "ChineseTrad.lng", "ChineseSimp.lng"}) {
        SCOPED_TRACE(name);
        ConfigPaths paths;
        paths.folder = kLangDir + "/";
        LocalSettings local;
        local.languageFileName = name;
        ProblemsSeen ui;
        Texts t;
        localMainWindow(t, local, paths, ui);
        Captions c;
        for (const Reader& r : readers()) EXPECT_TRUE(r.read(t, c, local, paths, ui)) << r.name;
        EXPECT_TRUE(localGroupFilesWindow(t, c, local, paths, ui));
        // googletest builds the streamed message only when the check fails, so front() is reached
        // only when there is a popup.
        EXPECT_TRUE(ui.popups.empty()) << ui.popups.front().text;

        IniFile file;
        ASSERT_EQ(file.load(kLangDir + "/" + name), IniFile::Status::Ok);
        for (const std::string& section : english.sections()) {
            for (const std::string& key : english.keys(section)) {
                auto v = file.get(section, key);
                // Optional keys have their English fallback: another language may lack them.
                const bool optional =
                    section == "Message" && key.rfind("WARN", 0) == 0 &&
                    !fallbackText(static_cast<Warn>(std::stoi(key.substr(4)))).empty();
                // A key that is present is still checked for being non-empty and within its limit,
                // even when it is optional.
                if (optional && !v) continue;
                ASSERT_TRUE(v.has_value()) << section << "/" << key;
                EXPECT_FALSE(v->empty()) << section << "/" << key;
                // The limit follows from where the key lives: Message keys use kMessageMax,
                // Commands keys use kCmdWordMax, the listed caption and tooltip keys get 200, and
                // everything else uses kWordMax.
                std::size_t max = kWordMax;
                if (section == "Message")
                    max = kMessageMax;
                else if (section == "Commands")
                    max = kCmdWordMax;
                else if (section == "Archive" || key == "MainTitle" || key == "CaliTitle" ||
                         key == "TempCaliNote" || key == "RecordingSpan" ||
                         key.starts_with("Tip") || key.starts_with("Cert") ||
                         key.starts_with("Crossing") || key.starts_with("Print") ||
                         key.starts_with("MenuReport"))
                    max = 200; // captions and tooltips only, never cut
                EXPECT_LE(v->size(), max) << section << "/" << key << " = " << *v;
            }
        }
        // Warnings 24 to 27 have no keys and 33 and 34 may be absent, so only the rest must be
        // filled after localMainWindow.
        for (int n = 1; n <= 38; ++n) {
            if (n >= 24 && n <= 27) continue; // no such keys
            if (n == 33 || n == 34) continue; // optional, with their English texts
            EXPECT_FALSE(t.warn[static_cast<std::size_t>(n)].empty()) << n;
        }
        for (int n = 1; n <= 16; ++n) EXPECT_FALSE(t.msg[static_cast<std::size_t>(n)].empty()) << n;
    }
    // Each file's declared encoding.
    struct Enc {
        const char *name, *encoding;
    };
    for (const Enc& e : {Enc{"English.lng", "UTF-8"}, Enc{"Deutsch.lng", "UTF-8"},
                         Enc{"ChineseTrad.lng", "Big5"}, Enc{"ChineseSimp.lng", "GB2312"}}) {
        // The raw bytes are read without parsing, so the first-line declaration reaches
        // languageFileEncoding as it is written in the file.
        std::string bytes;
        ASSERT_TRUE(IniFile::readBytes(kLangDir + "/" + e.name, bytes));
        EXPECT_EQ(languageFileEncoding(bytes), e.encoding) << e.name;
    }
}

TEST(ShippedLocalIni, ReadsCleanly) {
    ConfigPaths paths;
    // The shipped local.ini is read from the same lang folder as the language files.
    paths.folder = kLangDir + "/";
    LocalSettings s;
    ProblemsSeen ui;
    localInit(s);
    // The file must produce no popup and give the values checked below: date format 2, metric
    // units, English, and the two table defaults.
    localized(s, paths, ui);
    EXPECT_TRUE(ui.popups.empty());
    EXPECT_EQ(s.dateFormat, 2);
    EXPECT_EQ(s.defaultUnit, 0);
    EXPECT_EQ(s.languageFileName, "English.lng");
    EXPECT_DOUBLE_EQ(s.defaultHigh, 30.0);
    EXPECT_DOUBLE_EQ(s.defaultLow, 0.0);
}

} // namespace
