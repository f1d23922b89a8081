// Port set-up: Yavlo.ini, the start-up open sequence, the automatic scan and the OK logic.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

#include "core/config/ini.h"
#include "core/link/portsetup.h"
#include "core/link/scheduler.h"
#include "fakes.h"

using namespace yavlo::link;
using namespace yavlo::record;
using namespace yavlo::config;
using namespace yavlo::setup;

using namespace yavlo;

namespace {

namespace fs = std::filesystem;

// Each test gets the session, serial fake and recording UI from SessionFixture, plus its own
// folder that holds Yavlo.ini, so no test reads a file another one wrote.
class PortSetup : public ::testing::Test, public yavlo::test::SessionFixture {
protected:
    PortSetup() {
        // The process id and the test name both go into the path, so parallel test processes and
        // separate tests in one process never share a folder.
        dir = fs::temp_directory_path() / "yavlo-port-test" / std::to_string(::getpid()) /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clearing first removes anything left by a run with the same process id and test name
        // that never reached the destructor.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The tests read `dir / "Yavlo.ini"` and `s.paths.portIniPath()` as the same file, so the
        // folder is given with its trailing slash.
        s.paths.folder = dir.string() + "/";
        // The texts become their own keys (a popup titled "W28" is text 28), except message 15, so
        // the open message reads like "COM6 opened".
        yavlo::test::numberTexts(s.texts);
        s.texts.msg[15] = "opened";
    }
    ~PortSetup() override { fs::remove_all(dir); }

    void onlyPortsOpen(std::set<int> ports) {
        // Opening succeeds (0) only for the listed ports; any other port fails with -3, which is
        // the code the error texts later show.
        serial.openFor = [ports](int p) { return ports.count(p) ? 0 : -3; };
    }

    fs::path dir;
};

// With no Yavlo.ini the scan runs. The cases show that the lowest port above 1 that opens is
// chosen, and port 1 when none does, even with nothing open at all. The W28/W29 popup always
// appears, and the choice is saved.
TEST_F(PortSetup, FirstRunScansChoosesThePortAndSavesIt) {
    struct Case {
        std::set<int> present;
        int chosen;
    };
    for (const Case& c : {Case{{1, 4}, 4}, Case{{1}, 1}, Case{{}, 1}, Case{{3, 9}, 3}}) {
        // Each case starts without the file, so every case scans instead of reading the previous
        // case's result.
        fs::remove(dir / "Yavlo.ini");
        // Resetting the settings keeps the previous case's chosen port out of this one.
        s.port = PortSettings{};
        ui.popups.clear();
        onlyPortsOpen(c.present);
        portStartup(portContext(s));
        EXPECT_EQ(s.port.portNo, c.chosen);
        ASSERT_FALSE(ui.popups.empty());
        EXPECT_EQ(ui.popups[0].title, "W28");
        EXPECT_EQ(ui.popups[0].text, "W29");
        PortSettings saved;
        ASSERT_TRUE(loadPortSettings(s.paths.portIniPath(), saved));
        EXPECT_EQ(saved.portNo, c.chosen);
    }
}

// A saved port is used as it stands. The counter makes only the third open succeed, so no failure
// popup shows that start-up retries before it reports anything.
TEST_F(PortSetup, SavedPortSkipsTheScanAndOnlyTheThirdOpenCounts) {
    PortSettings p;
    p.portNo = 4;
    p.baudRate = 115200;
    ASSERT_TRUE(savePortSettings(s.paths.portIniPath(), p));
    int opens = 0;
    serial.openFor = [&](int) { return ++opens == 3 ? 0 : -1; };
    portStartup(portContext(s));
    EXPECT_TRUE(ui.popups.empty()) << "no scan, no failure";
    EXPECT_EQ(s.port.baudRate, 115200);
    // Each failed open is followed by a close of the same port. After the successful open come the
    // time-outs, both flushes and the line callback, in that order.
    EXPECT_EQ(serial.log,
              (std::vector<std::string>{"open 4", "close 4", "open 4", "close 4", "open 4",
                                        "time 4", "flushin 4", "flushout 4", "callback 4"}));
    EXPECT_TRUE(s.link.portOpen);
}

TEST_F(PortSetup, StartupOpenFailureIsReportedAndTheLinkStaysClosed) {
    PortSettings p;
    p.portNo = 2;
    ASSERT_TRUE(savePortSettings(s.paths.portIniPath(), p));
    // Every open fails with -1, so the retries at start-up cannot help.
    serial.openResult = -1;
    // The serial layer's code is returned to the caller unchanged.
    EXPECT_EQ(portStartup(portContext(s)), -1);
    ASSERT_EQ(ui.popups.size(), 1u);
    EXPECT_EQ(ui.popups[0].title, "W9");
    // The serial layer's reason (device and system error) is in the text, not only the title.
    EXPECT_EQ(ui.popups[0].text, "W1\n\nserial error -1");
    EXPECT_FALSE(s.link.portOpen);

    // A caller whose window is not up yet reports the failure later.
    ui.popups.clear();
    // Passing false keeps the popup back. `reportPortFailure` later shows the same title and text
    // from the code alone.
    EXPECT_EQ(portStartup(portContext(s), false), -1);
    EXPECT_TRUE(ui.popups.empty());
    reportPortFailure(linkContext(s), -1);
    ASSERT_EQ(ui.popups.size(), 1u);
    EXPECT_EQ(ui.popups[0].text, "W1\n\nserial error -1");
}

TEST_F(PortSetup, CorruptOrOutOfRangeSettingsFallBackToDefaults) {
    // The cases are a port number out of range, a port number that is not a number, binary bytes
    // and an empty file.
    for (const char* text :
         {"[Port]\nPortNo = 99\nBaudRate = 9600\nParity = 0\nDataBits = 8\nStopBits = 1\n",
          "[Port]\nPortNo = x\n", "garbage\x01\x02", ""}) {
        // The file is written in binary so that the control bytes reach the file unchanged.
        std::ofstream(dir / "Yavlo.ini", std::ios::binary) << text;
        PortSettings p;
        p.portNo = 7;
        // A failed load leaves every field of the output as the caller set it, so the caller's
        // defaults stay in force.
        EXPECT_FALSE(loadPortSettings(s.paths.portIniPath(), p)) << text;
        EXPECT_EQ(p.portNo, 7) << "the output is untouched";
    }
}

// Every numeric field survives a save and a load. Only the named device slot comes back named;
// unnamed slots stay empty.
TEST_F(PortSetup, SettingsRoundTripWithDeviceNames) {
    PortSettings p;
    p.portNo = 3;
    p.baudRate = 19200;
    p.parity = 2;
    p.dataBits = 7;
    p.stopBits = 2;
    p.devices[2] = "/dev/ttyUSB7";
    ASSERT_TRUE(savePortSettings(s.paths.portIniPath(), p));
    PortSettings q;
    ASSERT_TRUE(loadPortSettings(s.paths.portIniPath(), q));
    EXPECT_EQ(q.portNo, 3);
    EXPECT_EQ(q.baudRate, 19200);
    EXPECT_EQ(q.parity, 2);
    EXPECT_EQ(q.dataBits, 7);
    EXPECT_EQ(q.stopBits, 2);
    EXPECT_EQ(q.devices[2], "/dev/ttyUSB7");
    EXPECT_EQ(q.devices[0], "");
}

// OK first closes the working port (the log starts with "close 2") and then tries the chosen one.
// When that open fails, the popup carries its -3, the old settings stay in `s.port`, and the old
// port is not reopened.
TEST_F(PortSetup, OkWithAnUnavailablePortReportsTheErrorAndLeavesTheOldPortClosed) {
    s.port.portNo = 2;
    s.port.baudRate = 9600;
    onlyPortsOpen({2});
    PortSettings chosen = s.port;
    chosen.portNo = 5;
    chosen.baudRate = 38400;
    EXPECT_FALSE(applyPortSettings(portContext(s), chosen));
    ASSERT_EQ(ui.popups.size(), 1u);
    EXPECT_EQ(ui.popups[0].title, "W1");
    EXPECT_EQ(ui.popups[0].text, "W1\n\nserial error -3");
    EXPECT_EQ(s.port.portNo, 2);
    EXPECT_EQ(s.port.baudRate, 9600);
    EXPECT_FALSE(s.link.portOpen);
    EXPECT_EQ(serial.log.front(), "close 2");
}

// Opening a new port clears every link flag, so the handshake starts again from identification.
// The unsaved download is kept, the identifier display is emptied, the settings are locked, and
// the new port is saved.
TEST_F(PortSetup, OkWithAnAvailablePortRestartsIdentification) {
    // `setLinkFlags` takes the flag names in one space-separated string; `linkFlags` gives them
    // back in the same form, "" when none is set.
    test::setLinkFlags(s.link, "identified scheduleRead statusAsked statusHandled");
    s.record.samples.loggedLength = 3; // a complete download not saved yet
    s.record.source.kind = record::RecordSource::Kind::Download;
    s.record.complete = true;
    onlyPortsOpen({6});
    PortSettings chosen = s.port;
    chosen.portNo = 6;
    EXPECT_TRUE(applyPortSettings(portContext(s), chosen));
    EXPECT_EQ(ui.lastUser(), "COM6 opened");
    EXPECT_EQ(test::linkFlags(s.link), "");
    EXPECT_TRUE(s.record.isCompleteUnsaved()) << "the record stays as it was";
    EXPECT_EQ(ui.id, "ID=");
    ASSERT_FALSE(ui.lockCalls.empty());
    EXPECT_TRUE(ui.lockCalls.back());
    PortSettings saved;
    ASSERT_TRUE(loadPortSettings(s.paths.portIniPath(), saved));
    EXPECT_EQ(saved.portNo, 6);
}

TEST_F(PortSetup, TheScanNeverOpensAPseudoTerminal) {
    // Port 1 names another program's terminal (typed once, or left by a demo); port 3 is real.
    serial.devices = {{1, "/dev/pts/7"}, {2, "/dev/ptmx"}, {3, "/dev/ttyUSB0"}, {4, "/dev/tty"}};
    PortSettings p;
    // Ports 1, 2 and 4 are skipped without being opened, and port 3 is opened exactly once.
    EXPECT_EQ(scanPorts(portContext(s), p), 3);
    for (const std::string& entry : serial.log) {
        EXPECT_NE(entry, "open 1");
        EXPECT_NE(entry, "open 2");
        EXPECT_NE(entry, "open 4");
    }
    EXPECT_EQ(std::count(serial.log.begin(), serial.log.end(), "open 3"), 1);

    const struct {
        const char* device;
        bool pseudo;
    } cases[] = {{"/dev/pts/0", true},     {"/dev/ptmx", true},  {"/dev/tty", true},
                 {"/dev/ttyS0", false},    {"/dev/tty1", false}, {"/dev/ttyUSB3", false},
                 {"/tmp/pts/fake", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(isPseudoTerminal(c.device), c.pseudo) << c.device;
}

TEST_F(PortSetup, SettingsKeptInMemoryNeverTouchYavloIni) {
    PortSettings onDisk;
    onDisk.portNo = 5;
    ASSERT_TRUE(savePortSettings(s.paths.portIniPath(), onDisk));
    // From here on, settings live in the store in memory; Yavlo.ini is neither read nor written.
    s.portSettingsStore.inMemoryOnly = true;

    PortSettings recalled;
    // The file holds port 5, but recall reports nothing because the store is still empty.
    EXPECT_FALSE(recallPortSettings(portContext(s), recalled)) << "the file is not read";
    onlyPortsOpen({1, 4});
    s.port.devices[0] = "/dev/pts/9"; // the simulator's terminal
    // Port 1 names a pseudo terminal, so the scan passes over it and finds 4. Recall then returns
    // that result together with the device name given before the start-up.
    portStartup(portContext(s));      // port 1: the scan runs and keeps its result
    EXPECT_EQ(s.port.portNo, 4);
    ASSERT_TRUE(recallPortSettings(portContext(s), recalled));
    EXPECT_EQ(recalled.portNo, 4);
    EXPECT_EQ(recalled.devices[0], "/dev/pts/9");

    PortSettings chosen = s.port;
    chosen.portNo = 1;
    EXPECT_TRUE(applyPortSettings(portContext(s), chosen));
    // After apply, forgetting empties the store, so recall fails again.
    forgetPortSettings(portContext(s));
    EXPECT_FALSE(recallPortSettings(portContext(s), recalled));

    PortSettings after;
    // Neither the scan nor OK nor forgetting has changed the file on disk.
    ASSERT_TRUE(loadPortSettings(s.paths.portIniPath(), after));
    EXPECT_EQ(after.portNo, 5);
    EXPECT_EQ(after.devices[0], "") << "Yavlo.ini is as it was";

    // Outside the demo, forgetting deletes the file.
    s.portSettingsStore.inMemoryOnly = false;
    // With the store back on disk, forgetting deletes Yavlo.ini, so the next load fails.
    forgetPortSettings(portContext(s));
    EXPECT_FALSE(loadPortSettings(s.paths.portIniPath(), after));
}

// A search probes ports for the shown settings only. It reports what it found and leaves the
// applied settings and the open or closed state of the working port as they were.
TEST_F(PortSetup, ASearchLeavesTheWorkingPortAsItWas) {
    struct Case {
        bool wasOpen;
        int working;
        std::set<int> present;
        int found;
    };
    for (const Case& c :
         {Case{true, 7, {6, 7}, 6}, Case{true, 1, {1}, 1}, Case{false, 7, {6, 7}, 6}}) {
        SCOPED_TRACE(testing::Message() << "open " << c.wasOpen << " found " << c.found);
        s.port.portNo = c.working;
        s.link.portOpen = c.wasOpen;
        serial.log.clear();
        // Clearing the callback lets the test see whether the search installs it again on the
        // working port.
        serial.callback = nullptr;
        // Only port 6 has a device name, and the result copies it when 6 is found.
        serial.devices = {{6, "/dev/ttyUSB1"}};
        onlyPortsOpen(c.present);
        PortSettings shown = s.port;
        shown.baudRate = 19200;
        // The found port is also written into the shown settings, so a dialog can show it without
        // applying it.
        const PortSearchResult r = searchPorts(portContext(s), shown);
        EXPECT_EQ(r.portNo, c.found);
        EXPECT_EQ(r.found, c.found > 1);
        EXPECT_EQ(r.device, c.found == 6 ? "/dev/ttyUSB1" : "");
        EXPECT_EQ(shown.portNo, c.found);
        EXPECT_EQ(s.port.portNo, c.working) << "nothing applied";
        EXPECT_EQ(s.link.portOpen, c.wasOpen);
        const std::string w = std::to_string(c.working);
        // The last five entries are the reopen of the working port, with the same time-out, flush
        // and callback steps as at start-up.
        const std::vector<std::string> tail(serial.log.end() - 5, serial.log.end());
        if (c.wasOpen) {
            EXPECT_EQ(tail, (std::vector<std::string>{"open " + w, "time " + w, "flushin " + w,
                                                      "flushout " + w, "callback " + w}));
            EXPECT_TRUE(serial.callback) << "lines reach the link again";
        } else {
            // With the port closed before, nothing is reopened; the search ends by closing the
            // last port it probed, port 16.
            EXPECT_EQ(serial.log.back(), "close 16");
        }
    }
}

} // namespace

namespace {

// Yavlo.ini as the program has always written it for `p`: the port section alone, keys in this
// order, devices only where named.
std::string freshPortFile(const PortSettings& p) {
    // The expected file is built with IniFile itself, so the comparison holds as long as a save
    // writes the same section, keys and order.
    IniFile ini;
    ini.set("Port", "PortNo", std::to_string(p.portNo));
    ini.set("Port", "BaudRate", std::to_string(p.baudRate));
    ini.set("Port", "Parity", std::to_string(p.parity));
    ini.set("Port", "DataBits", std::to_string(p.dataBits));
    ini.set("Port", "StopBits", std::to_string(p.stopBits));
    // Device keys are numbered from 1: slot 2 is written as Device3.
    for (int i = 0; i < kPortCount; ++i)
        if (!p.devices[static_cast<std::size_t>(i)].empty())
            ini.set("Port", "Device" + std::to_string(i + 1),
                    p.devices[static_cast<std::size_t>(i)]);
    return ini.text();
}

std::string readAll(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    // The file is read whole and in binary, so line endings are compared byte for byte.
    return std::string(std::istreambuf_iterator<char>(f), {});
}

} // namespace

// Saved again over an earlier file, the port section is written whole as a new file has it (a
// device no longer named is gone), and a section another program keeps in the file stays.
TEST_F(PortSetup, ASaveRewritesThePortSectionAndKeepsTheRest) {
    const std::string path = s.paths.portIniPath();
    PortSettings first;
    first.devices[4] = "/dev/ttyUSB5";
    first.devices[2] = "/dev/ttyUSB3";
    ASSERT_TRUE(savePortSettings(path, first));
    // A first save writes exactly the fresh layout, with Device3 and Device5 only.
    EXPECT_EQ(readAll(path), freshPortFile(first));

    PortSettings second;
    second.portNo = 3;
    second.devices[2] = "/dev/ttyACM0";
    ASSERT_TRUE(savePortSettings(path, second));
    // The second save writes the whole section anew: Device5, which is no longer named, is gone,
    // and Device3 takes the new name.
    EXPECT_EQ(readAll(path), freshPortFile(second));

    // Another section is appended to check that a later save keeps it.
    std::ofstream(path, std::ios::app) << "\n[Other]\nkept = yes\n";
    ASSERT_TRUE(savePortSettings(path, first));
    IniFile back;
    ASSERT_EQ(back.load(path), IniFile::Status::Ok);
    EXPECT_EQ(back.get("Other", "kept"), "yes");
    PortSettings loaded;
    ASSERT_TRUE(loadPortSettings(path, loaded));
    // Device slots are compared as a whole array, so the file's Device3 from the second save has
    // been replaced by the first one's.
    EXPECT_EQ(loaded.devices, first.devices);
}

TEST_F(PortSetup, PortSettingsThatCannotBeSavedAreReported) {
    // The folder does not exist, so the file cannot be created.
    s.paths.folder = (dir / "missing").string() + "/";
    EXPECT_FALSE(keepPortSettings(portContext(s), PortSettings{}));
    // The warning joins text W6, the file path and the system message for ENOENT.
    EXPECT_EQ(ui.lastWarn(),
              "W6 " + s.paths.portIniPath() + ": " + std::string(std::strerror(ENOENT)));
}
