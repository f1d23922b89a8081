// Settings files changed by several programs at once: the lock beside the file, read-change-write
// under it, and the two settings files of the programs saved by two processes many times over.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "childprocess.h"
#include "core/config/ini.h"
#include "core/files/lockedupdate.h"
#include "core/link/portsetup.h"
#include "core/setup/presets.h"
#include "tempdir.h"

using namespace yavlo;
using namespace yavlo::files;

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 200;

std::vector<std::string> entries(const test::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.folder())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// What one process saw over its rounds.
struct Tally {
    int failed = 0; // saves that reported a failure
    int lost = 0;   // rounds after which a value saved earlier was gone
    int empty = 0;  // reads that found the file empty or incomplete
    std::string text() const {
        return std::to_string(failed) + " " + std::to_string(lost) + " " + std::to_string(empty);
    }
    static Tally of(const std::string& text) {
        Tally t;
        std::istringstream(text) >> t.failed >> t.lost >> t.empty;
        return t;
    }
};

// Two programs save their own model's preset into the same file, round after round: after each
// save, its own preset is the one it just saved and the other program's, once there, stays.
TEST(SettingsSavedAtOnce, PresetsOfTwoProgramsAreBothKept) {
    test::TempDir dir("yavlo-presets-at-once");
    const std::string path = dir.path("YavloSetting.ini");
    const auto reports = test::inConcurrentProcesses(2, [&](int which) {
        const int mine = which == 0 ? 9 : 3, theirs = which == 0 ? 3 : 9;
        Tally t;
        bool seenTheirs = false;
        for (int round = 1; round <= kRounds; ++round) {
            setup::Preset p;
            p.minutes = round % 60;
            p.schedule = static_cast<uint32_t>(round);
            if (!setup::savePreset(path, mine, p)) ++t.failed;
            std::string bytes;
            int err = 0;
            if (!readFile(path, 1 << 20, bytes, err) || bytes.find("Schedule") == std::string::npos)
                ++t.empty;
            const auto own = setup::parsePreset(bytes, mine);
            const auto other = setup::parsePreset(bytes, theirs);
            if (!own || own->schedule != p.schedule || (seenTheirs && !other)) ++t.lost;
            seenTheirs = seenTheirs || other;
        }
        return t.text();
    });
    for (const std::string& r : reports) {
        const Tally t = Tally::of(r);
        EXPECT_EQ(t.failed, 0);
        EXPECT_EQ(t.lost, 0) << "lost updates in " << kRounds << " rounds";
        EXPECT_EQ(t.empty, 0) << "empty or incomplete reads in " << kRounds << " rounds";
    }
    EXPECT_EQ(setup::loadPreset(path, 9)->schedule, uint32_t{kRounds});
    EXPECT_EQ(setup::loadPreset(path, 3)->schedule, uint32_t{kRounds});
    EXPECT_EQ(entries(dir), std::vector<std::string>{"YavloSetting.ini"}) << "no lock or temporary";
}

// The port settings saved by one program while another changes a section of its own in the
// same file: neither loses its part, and the file is never seen empty or cut.
TEST(SettingsSavedAtOnce, PortSettingsAndAnotherProgramsSectionAreBothKept) {
    test::TempDir dir("yavlo-port-at-once");
    const std::string path = dir.path("Yavlo.ini");
    const auto reports = test::inConcurrentProcesses(2, [&](int which) {
        Tally t;
        for (int round = 1; round <= kRounds; ++round) {
            std::string error;
            if (which == 0) {
                PortSettings p;
                p.portNo = 2;
                p.baudRate = 1000 + round;
                p.devices[1] = "/dev/ttyUSB" + std::to_string(round);
                if (!link::savePortSettings(path, p)) ++t.failed;
            } else {
                const bool saved = updateFile(
                    path, config::IniFile::kMaxFileBytes,
                    [round](std::string& bytes, std::string&) {
                        config::IniFile ini;
                        ini.loadData(bytes);
                        ini.set("Other", "round", std::to_string(round));
                        bytes = ini.text();
                        return true;
                    },
                    error);
                if (!saved) ++t.failed;
            }
            config::IniFile ini;
            PortSettings back;
            const bool port =
                ini.load(path) == config::IniFile::Status::Ok && link::loadPortSettings(path, back);
            if (which == 0 && !port) ++t.empty;
            if (which == 0 && port && back.baudRate != 1000 + round) ++t.lost;
            if (which == 1 && ini.get("Other", "round") != std::to_string(round)) ++t.lost;
        }
        return t.text();
    });
    for (const std::string& r : reports) {
        const Tally t = Tally::of(r);
        EXPECT_EQ(t.failed, 0);
        EXPECT_EQ(t.lost, 0) << "lost updates in " << kRounds << " rounds";
        EXPECT_EQ(t.empty, 0) << "empty or incomplete reads in " << kRounds << " rounds";
    }
    config::IniFile ini;
    ASSERT_EQ(ini.load(path), config::IniFile::Status::Ok);
    EXPECT_EQ(ini.get("Port", "BaudRate"), std::to_string(1000 + kRounds));
    EXPECT_EQ(ini.get("Other", "round"), std::to_string(kRounds));
    EXPECT_EQ(entries(dir), std::vector<std::string>{"Yavlo.ini"});
}

// The lock file's name is known to everyone: a link planted there is not followed (the victim
// stays as it was), and the save is refused with the reason rather than made without the lock.
TEST(SettingsLock, ALinkPlantedAtTheLockIsNeverFollowed) {
    test::TempDir dir("yavlo-lock-planted");
    const std::string victim = dir.write("victim", "must stay\n");
    const std::string path = dir.write("YavloSetting.ini", "[#3]\r\nPOINTS = 0\r\n");
    fs::create_symlink(victim, path + ".lock");
    setup::Preset p;
    p.minutes = 5;
    const setup::PresetSaveResult r = setup::savePreset(path, 9, p);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, std::strerror(ELOOP));
    EXPECT_EQ(dir.read("victim"), "must stay\n");
    EXPECT_EQ(dir.read("YavloSetting.ini"), "[#3]\r\nPOINTS = 0\r\n");
    EXPECT_TRUE(fs::is_symlink(path + ".lock"));
}

} // namespace
