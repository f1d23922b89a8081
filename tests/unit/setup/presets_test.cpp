// Logger-setting presets: the file's keys and value forms, what writing one model's section does
// to the rest of the file, damaged and hostile files, and the recall into the window's fields.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/setup/loggerform.h"
#include "core/setup/presets.h"
#include "fakes.h"
#include "tempdir.h"

using namespace yavlo::setup;
using namespace yavlo;

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kJune2017 = 549590400; // 2017-06-01 00:00:00, the fixture's "now"

Preset fullPreset() {
    Preset p;
    p.samplePointsPosition = 1;
    p.hours = 0;
    p.minutes = 10;
    p.seconds = 0;
    p.startModePosition = 0;
    p.alarmChannelPosition = 0;
    p.high = {30.0, 25.37, 30.0};
    p.low = {-5.0, -0.1, 0.0};
    p.schedule = kJune2017;
    return p;
}

// The section of fullPreset(), as the program writes it.
const std::string kSection9 = "[#9]\r\n"
                              "CHANNEL = 0\r\n"
                              "Mode = 0\r\n"
                              "POINTS = 1\r\n"
                              "Rate_Hour = 0\r\n"
                              "Rate_Min = 10\r\n"
                              "Rate_Sec = 0\r\n"
                              "RH_HI = 30\r\n"
                              "RH_LO = 0\r\n"
                              "Schedule = 549590400\r\n"
                              "TEMP2_HI = 25.37\r\n"
                              "TEMP2_LO = -0.1\r\n"
                              "TEMP_HI = 30\r\n"
                              "TEMP_LO = -5\r\n";

TEST(PresetFile, KeysAndValueFormsOfANewFile) {
    EXPECT_EQ(withPreset("", 9, fullPreset()), kSection9);
    EXPECT_EQ(parsePreset(kSection9, 9), fullPreset()) << "what is written reads back";
    EXPECT_EQ(parsePreset(kSection9, 3), std::nullopt) << "another model's section";
    // The largest clock code is written whole, not in exponent form.
    Preset late;
    late.schedule = 0xFFFFFFFFu;
    EXPECT_EQ(withPreset("", 24, late), "[#24]\r\nSchedule = 4294967295\r\n");
    // A hand-typed limit with more digits than the file keeps is held as the file keeps it, so
    // saving it does not turn it into another preset.
    const std::string typed = "[#9]\r\nTEMP2_HI = 25.3711111111111111111111111111\r\n";
    const std::optional<Preset> read = parsePreset(typed, 9);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(parsePreset(withPreset(typed, 9, *read), 9), read);
}

TEST(PresetFile, WritingOneSectionKeepsEveryOtherByte) {
    // Other sections with their own line ends, comments, spacing and 8-bit bytes.
    const std::string head = "; presets\n\n[#10]\nPOINTS=2\n; note\r\nMode =1   \n\n";
    const std::string three = "[#3]\r\nPOINTS = 0\r\nTEMP_HI = 12.5\r\n\r\n";
    const std::string other = "[Z\xE4hler]\r\nx = \xB8\xEA\r\n";
    const Preset p = fullPreset();
    struct Case {
        const char* what;
        std::string before;
        int type;
        std::string after;
    };
    const Case cases[] = {
        {"replaced in place, a foreign key and the trailing comment kept",
         head + "[ #9 ]\r\nPOINTS = 3\r\nmine = yes\r\nTEMP_LO = 1\r\n; after\r\n\r\n" + other, 9,
         head + "[#9]\r\nCHANNEL = 0\r\nmine = yes\r\nMode = 0\r\nPOINTS = 1\r\n" +
             kSection9.substr(kSection9.find("Rate_Hour")) + "; after\r\n\r\n" + other},
        {"a new section before the first that sorts after it", head + three + "[#9]\r\nx = 1\r\n",
         4, head + three + "[#4]\r\n" + kSection9.substr(6) + "\r\n[#9]\r\nx = 1\r\n"},
        {"appended after a blank line", head + three, 9, head + three + kSection9},
        {"appended to a file without a last line end", "[#10]\nPOINTS=2", 9,
         "[#10]\nPOINTS=2\r\n\r\n" + kSection9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string written = withPreset(c.before, c.type, p);
        EXPECT_EQ(written, c.after);
        EXPECT_EQ(parsePreset(written, c.type), p);
    }
    // Writing the same preset again changes nothing.
    const std::string once = withPreset(head + three, 9, p);
    EXPECT_EQ(withPreset(once, 9, p), once);
}

// A file whose last line was cut after its CR: the section added behind it completes that line
// and leaves the section before it readable.
TEST(PresetFile, AFileCutAfterACarriageReturnKeepsItsLastSection) {
    const std::string file = "[#18]\r\nCHANNEL = 2\r\n\r";
    const std::optional<Preset> before = parsePreset(file, 18);
    ASSERT_TRUE(before);
    const std::string written = withPreset(file, 9, fullPreset());
    EXPECT_EQ(parsePreset(written, 18), before);
    EXPECT_EQ(parsePreset(written, 9), fullPreset());
}

TEST(PresetFile, DamagedSectionsAreNotUsedAtAll) {
    struct Case {
        const char* what;
        std::string body; // lines after "[#9]\r\nPOINTS = 1\r\n" (lines 3 and 4)
        bool used;
        int damagedLine; // the line a message names
    };
    const Case cases[] = {
        {"well formed", "Rate_Min = 10\r\n", true, 0},
        {"a cut line", "Rate_Min = 10\r\nTEMP_", false, 6},
        {"a NUL byte", std::string("Rate_Min = 1\0", 13) + "0\r\n", false, 5},
        {"a real where a position belongs", "Mode = 1.5\r\n", false, 5},
        {"minutes beyond the field", "Rate_Min = 60\r\n", false, 5},
        {"hours beyond the longest interval", "Rate_Hour = 13\r\n", false, 5},
        {"an empty value", "Rate_Sec =\r\n", false, 5},
        {"a limit beyond the fields", "TEMP_HI = 5000\r\n", false, 5},
        {"not a number", "TEMP_LO = nan\r\n", false, 5},
        {"a negative clock code", "Schedule = -1\r\n", false, 5},
        {"a clock code beyond 32 bits", "Schedule = 1e20\r\n", false, 5},
        {"a foreign key and comments", "; c\r\n# c\r\nColour = red\r\n\r\n", true, 0},
        {"a value with blanks around it", "Rate_Min =   10  \r\n", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = "[#3]\r\ngarbage line\r\n[#9]\r\nPOINTS = 1\r\n" + c.body;
        const std::optional<Preset> p = parsePreset(file, 9);
        ASSERT_EQ(p.has_value(), c.used);
        EXPECT_EQ(readPreset(file, 9).damagedLine, c.damagedLine);
        if (c.used) {
            EXPECT_EQ(p->samplePointsPosition, 1);
        }
        EXPECT_EQ(parsePreset(file, 3), std::nullopt);
    }
    // Names ignore case; the first of repeated keys counts; a clock code keeps whole seconds.
    const auto p =
        parsePreset("[#9]\r\npoints = 2\r\nPOINTS = 3\r\nschedule = 549590400.75\r\n", 9);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->samplePointsPosition, 2);
    EXPECT_EQ(p->schedule, kJune2017);
    EXPECT_FALSE(p->hours) << "a missing key stays unset";
}

TEST(PresetFile, SavingLeavesWhatItCannotSafelyRewrite) {
    test::TempDir dir("yavlo-presets");
    const Preset p = fullPreset();
    const std::string path = dir.path("YavloSetting.ini");

    ASSERT_TRUE(savePreset(path, 9, p));
    ASSERT_TRUE(savePreset(path, 3, p));
    EXPECT_EQ(loadPreset(path, 9), p);
    EXPECT_EQ(loadPreset(path, 3), p);
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir.folder())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";

    // Far too big to be a preset file: not read, not overwritten.
    const std::string big = std::string(kPresetFileMax, ';') + "\n" + kSection9;
    const std::string bigPath = dir.write("big.ini", big);
    EXPECT_EQ(loadPreset(bigPath, 9), std::nullopt);
    EXPECT_FALSE(savePreset(bigPath, 3, p));
    EXPECT_EQ(dir.read("big.ini"), big);

    // A NUL byte anywhere makes the file no preset file: a preset saved into it would never be
    // read back, so it is not saved and the file is left as it was.
    const std::string withNul = std::string("[#3]\r\nPOINTS = 0\0\r\n", 20) + kSection9;
    const std::string nulPath = dir.write("nul.ini", withNul);
    EXPECT_FALSE(savePreset(nulPath, 10, p));
    EXPECT_EQ(dir.read("nul.ini"), withNul);

    // A folder where the file should be, and a folder that does not exist.
    fs::create_directory(dir.path("taken.ini"));
    EXPECT_FALSE(savePreset(dir.path("taken.ini"), 9, p));
    EXPECT_FALSE(savePreset(dir.path("missing/YavloSetting.ini"), 9, p));
    EXPECT_FALSE(fs::exists(dir.path("missing")));
    EXPECT_EQ(loadPreset(dir.path("nothing.ini"), 9), std::nullopt);
}

// --- The window's fields -----------------------------------------------------------------------

class PresetRecall : public ::testing::Test, public test::SessionFixture {
protected:
    PresetRecall() {
        test::numberTexts(s.texts);
        s.local.dateFormat = kYearMonthDay;
        s.local.defaultHigh = 25.5;
        s.local.defaultLow = -3.0;
        s.paths.folder = dir.folder();
    }
    void store(const std::string& text) { dir.write("YavloSetting.ini", text); }
    // What the last accepted OK queued for the logger.
    SetRecording recording() const {
        const SetRecording* r = s.link.requests.find<SetRecording>();
        EXPECT_NE(r, nullptr);
        return r ? *r : SetRecording{};
    }
    SetAlarmLimits limits() const {
        const SetAlarmLimits* a = s.link.requests.find<SetAlarmLimits>();
        EXPECT_NE(a, nullptr);
        return a ? *a : SetAlarmLimits{};
    }
    bool presetFileExists() const { return fs::exists(dir.path("YavloSetting.ini")); }

    test::TempDir dir{"yavlo-recall"};
};

TEST_F(PresetRecall, AnAcceptedOkIsStoredAndComesBackForItsModelOnly) {
    s.logger.deviceType = 9;
    RecordingSection section = prepareRecordingSection(setupContext(s), true);
    RecordingFields f = section.fields;
    f.samplePointsIndex = 1; // the second entry
    f.minutes = 10;
    f.seconds = 0;
    f.high = 30.0;
    f.low = -5.0;
    f.startModeIndex = positionOf(section.lists.startModes, 0);
    f.startDate = "2017-06-02";
    f.startTime = "08:00:00";
    ASSERT_EQ(okRecordingSection(setupContext(s), section.lists, f), FormResult::Accepted);

    const std::optional<Preset> stored = loadPreset(s.paths.presetIniPath(), 9);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->samplePointsPosition, 1);
    EXPECT_EQ(stored->minutes, 10);
    EXPECT_EQ(stored->high[0], 30.0);
    EXPECT_EQ(stored->low[0], -5.0);
    EXPECT_EQ(stored->high[1], 25.5) << "the other channels' limits come from the record";
    EXPECT_EQ(stored->schedule, kJune2017 + 32 * 3600);

    // Opening again: the preset wins over the defaults.
    s.setting.high.fill(0.0);
    const RecordingSection again = prepareRecordingSection(setupContext(s), true);
    EXPECT_EQ(again.fields.samplePointsIndex, 1);
    EXPECT_EQ(again.fields.hours * 3600 + again.fields.minutes * 60 + again.fields.seconds, 600);
    EXPECT_DOUBLE_EQ(again.fields.high, 30.0);
    EXPECT_DOUBLE_EQ(again.fields.low, -5.0);
    EXPECT_EQ(again.fields.startModeIndex, f.startModeIndex);
    EXPECT_EQ(again.fields.startDate, "2017-06-02") << "a start moment ahead is put back";
    EXPECT_EQ(again.fields.startTime, "08:00:00");

    // Another model: its defaults, and nothing stored for it yet.
    s.logger.deviceType = 3;
    const RecordingSection other = prepareRecordingSection(setupContext(s), true);
    EXPECT_EQ(other.fields.samplePointsIndex, 0);
    EXPECT_DOUBLE_EQ(other.fields.high, 25.5);
    EXPECT_EQ(loadPreset(s.paths.presetIniPath(), 3), std::nullopt);
}

TEST_F(PresetRecall, ARefusedOkStoresNothing) {
    s.logger.deviceType = 9;
    const RecordingSection section = prepareRecordingSection(setupContext(s), true);
    RecordingFields f = section.fields;
    f.seconds = 0; // 0 h 0 min 0 s
    EXPECT_EQ(okRecordingSection(setupContext(s), section.lists, f), FormResult::Refused);
    EXPECT_FALSE(presetFileExists());
}

TEST_F(PresetRecall, WhatIsPutBackAndWhatIsNot) {
    struct Case {
        const char* what;
        int type;
        char dataUnit;
        std::string section;
        int samplePointsIndex, startModeIndex;
        double high, low;
        const char* startDate;
    };
    const Case cases[] = {
        {"positions beyond the lists", 9, 'C', "POINTS = 4\r\nMode = -1\r\nTEMP_HI = 40\r\n", 0, 0,
         40.0, -3.0, "2017-06-01"},
        {"a start moment in the past", 9, 'C', "Mode = 1\r\nSchedule = 549590399\r\n", 0, 1, 25.5,
         -3.0, "2017-06-01"},
        {"the present moment counts as ahead", 9, 'C', "Schedule = 549590400\r\n", 0, 0, 25.5, -3.0,
         "2017-06-01"},
        {"a day ahead", 9, 'C', "Schedule = 549676800\r\n", 0, 0, 25.5, -3.0, "2017-06-02"},
        {"type 4 under a lower-case unit edits humidity", 4, 'c',
         "TEMP_HI = 40\r\nTEMP_LO = 1\r\nRH_HI = 90\r\nRH_LO = 10\r\n", 0, 0, 90.0, 10.0,
         "2017-06-01"},
        {"a damaged section is not applied in part", 9, 'C',
         "POINTS = 2\r\nTEMP_HI = 40\r\nRate_Sec = x\r\n", 0, 0, 25.5, -3.0, "2017-06-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.logger.deviceType = c.type;
        s.logger.unit = c.dataUnit;
        store("[#" + std::to_string(c.type) + "]\r\n" + c.section);
        const RecordingSection r = prepareRecordingSection(setupContext(s), true);
        EXPECT_EQ(r.fields.samplePointsIndex, c.samplePointsIndex);
        EXPECT_EQ(r.fields.startModeIndex, c.startModeIndex);
        EXPECT_DOUBLE_EQ(r.fields.high, c.high);
        EXPECT_DOUBLE_EQ(r.fields.low, c.low);
        EXPECT_EQ(r.fields.startDate, c.startDate);
        const auto shown = static_cast<std::size_t>(s.setting.alarmChannel);
        EXPECT_DOUBLE_EQ(s.setting.high[shown], c.high) << "the record agrees";
    }
}

TEST_F(PresetRecall, TheCommandLineStoresAndStartsFromThePreset) {
    s.logger.deviceType = 9;
    RecordingEntry entry;
    entry.samplePointsCode = 2; // 4000: the second entry for type 9
    entry.interval = std::array<int, 3>{0, 90, 0};
    entry.high[1] = 40.0;
    ASSERT_EQ(enterRecordingForm(setupContext(s), entry), FormResult::Accepted);
    const std::optional<Preset> stored = loadPreset(s.paths.presetIniPath(), 9);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->samplePointsPosition, 1);
    EXPECT_EQ(stored->hours, 1) << "90 minutes are entered as the window holds them";
    EXPECT_EQ(stored->minutes, 30);
    EXPECT_EQ(stored->alarmChannelPosition, 1) << "the channel list was moved to channel 1";
    EXPECT_EQ(stored->high[1], 40.0);

    // From the preset: what it holds, with the values given winning.
    RecordingEntry again;
    again.fromPreset = true;
    again.high[0] = 10.0;
    ASSERT_EQ(enterRecordingForm(setupContext(s), again), FormResult::Accepted);
    EXPECT_EQ(recording().samplePoints, 2);
    EXPECT_EQ(recording().interval, 5400);
    EXPECT_EQ(limits().high[1], 400);
    EXPECT_EQ(limits().high[0], 100);

    // Without it: what the window opens with. The logger has reported nothing yet, so the
    // preset fills every field...
    ASSERT_EQ(enterRecordingForm(setupContext(s), RecordingEntry{}), FormResult::Accepted);
    EXPECT_EQ(recording().samplePoints, 2);
    EXPECT_EQ(recording().interval, 5400);
    EXPECT_EQ(limits().high[1], 400);
    // ...and once it has, the preset's interval comes only when asked for...
    s.link.identified = s.link.scheduleRead = true;
    s.logger.interval = 600;
    s.logger.unit = 'F';
    ASSERT_EQ(enterRecordingForm(setupContext(s), again), FormResult::Accepted);
    EXPECT_EQ(recording().interval, 5400);
    // ...and otherwise the logger's own interval and unit come back unless given.
    ASSERT_EQ(enterRecordingForm(setupContext(s), RecordingEntry{}), FormResult::Accepted);
    EXPECT_EQ(recording().interval, 600);
    EXPECT_EQ(recording().unit, 'F');
    EXPECT_EQ(recording().samplePoints, 2) << "the logger does not report it: the preset's";

    // Refused: the stored preset stays as it was.
    const std::string before = dir.read("YavloSetting.ini");
    RecordingEntry bad;
    bad.interval = std::array<int, 3>{12, 0, 1};
    EXPECT_EQ(enterRecordingForm(setupContext(s), bad), FormResult::Refused);
    EXPECT_EQ(dir.read("YavloSetting.ini"), before);
}

} // namespace

// A preset that cannot be saved does not stop the settings from going to the logger, but the
// status line (on the command line: a warning) names the file and says why.
TEST_F(PresetRecall, APresetThatCannotBeSavedIsReported) {
    const std::string nul = std::string("[#3]\r\nPOINTS = 0\0\r\n", 20);
    struct Case {
        const char* what;
        std::string folder;
        std::optional<std::string> file;
        std::string reason;
    };
    const Case cases[] = {
        {"no such folder", dir.path("missing") + "/", std::nullopt, std::strerror(ENOENT)},
        {"a folder in the file's place", dir.folder(), std::nullopt, std::strerror(EISDIR)},
        {"no settings file of ours", dir.folder(), nul,
         std::string(config::fallbackText(Warn::NotASettingsFile))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.paths.folder = c.folder;
        fs::remove_all(dir.path("YavloSetting.ini"));
        if (c.file)
            store(*c.file);
        else if (c.folder == dir.folder())
            fs::create_directory(dir.path("YavloSetting.ini"));
        ui.warnMessages.clear();
        s.logger.deviceType = 9;
        const RecordingSection section = prepareRecordingSection(setupContext(s), false);
        EXPECT_EQ(okRecordingSection(setupContext(s), section.lists, section.fields),
                  FormResult::Accepted);
        ASSERT_EQ(ui.warnMessages.size(), 1u);
        EXPECT_EQ(ui.lastWarn(), "W6 " + s.paths.presetIniPath() + ": " + c.reason);
        if (c.file) {
            EXPECT_EQ(dir.read("YavloSetting.ini"), *c.file);
        }
    }
}
