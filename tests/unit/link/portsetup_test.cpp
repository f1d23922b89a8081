// Port set-up: Yavlo.ini, the start-up open sequence, the automatic scan and the OK logic.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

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

class PortSetup : public ::testing::Test, public yavlo::test::SessionFixture {
protected:
    PortSetup() {
        dir = fs::temp_directory_path() / "yavlo-port-test" / std::to_string(::getpid()) /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        s.paths.folder = dir.string() + "/";
        yavlo::test::numberTexts(s.texts);
        s.texts.msg[15] = "opened";
    }
    ~PortSetup() override { fs::remove_all(dir); }

    void onlyPortsOpen(std::set<int> ports) {
        serial.openFor = [ports](int p) { return ports.count(p) ? 0 : -3; };
    }

    fs::path dir;
};

TEST_F(PortSetup, FirstRunScansChoosesThePortAndSavesIt) {
    struct Case {
        std::set<int> present;
        int chosen;
    };
    for (const Case& c : {Case{{1, 4}, 4}, Case{{1}, 1}, Case{{}, 1}, Case{{3, 9}, 3}}) {
        fs::remove(dir / "Yavlo.ini");
        s.port = PortSettings{};
        ui.popups.clear();
        onlyPortsOpen(c.present);
        portStartup(s);
        EXPECT_EQ(s.port.portNo, c.chosen);
        ASSERT_FALSE(ui.popups.empty());
        EXPECT_EQ(ui.popups[0].title, "W28");
        EXPECT_EQ(ui.popups[0].text, "W29");
        PortSettings saved;
        ASSERT_TRUE(loadPortSettings(s.paths.portIniPath(), saved));
        EXPECT_EQ(saved.portNo, c.chosen);
    }
}

TEST_F(PortSetup, SavedPortSkipsTheScanAndOnlyTheThirdOpenCounts) {
    PortSettings p;
    p.portNo = 4;
    p.baudRate = 115200;
    ASSERT_TRUE(savePortSettings(s.paths.portIniPath(), p));
    int opens = 0;
    serial.openFor = [&](int) { return ++opens == 3 ? 0 : -1; };
    portStartup(s);
    EXPECT_TRUE(ui.popups.empty()) << "no scan, no failure";
    EXPECT_EQ(s.port.baudRate, 115200);
    EXPECT_EQ(serial.log,
              (std::vector<std::string>{"open 4", "close 4", "open 4", "close 4", "open 4",
                                        "time 4", "flushin 4", "flushout 4", "callback 4"}));
    EXPECT_TRUE(s.portOpen);
}

TEST_F(PortSetup, StartupOpenFailureIsReportedAndTheLinkStaysClosed) {
    PortSettings p;
    p.portNo = 2;
    ASSERT_TRUE(savePortSettings(s.paths.portIniPath(), p));
    serial.openResult = -1;
    portStartup(s);
    ASSERT_EQ(ui.popups.size(), 1u);
    EXPECT_EQ(ui.popups[0].title, "W9");
    EXPECT_EQ(ui.popups[0].text, "W1");
    EXPECT_FALSE(s.portOpen);
}

TEST_F(PortSetup, CorruptOrOutOfRangeSettingsFallBackToDefaults) {
    for (const char* text :
         {"[Port]\nPortNo = 99\nBaudRate = 9600\nParity = 0\nDataBits = 8\nStopBits = 1\n",
          "[Port]\nPortNo = x\n", "garbage\x01\x02", ""}) {
        std::ofstream(dir / "Yavlo.ini", std::ios::binary) << text;
        PortSettings p;
        p.portNo = 7;
        EXPECT_FALSE(loadPortSettings(s.paths.portIniPath(), p)) << text;
        EXPECT_EQ(p.portNo, 7) << "the output is untouched";
    }
}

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

TEST_F(PortSetup, OkWithAnUnavailablePortReportsTheErrorAndLeavesTheOldPortClosed) {
    s.port.portNo = 2;
    s.port.baudRate = 9600;
    onlyPortsOpen({2});
    PortSettings chosen = s.port;
    chosen.portNo = 5;
    chosen.baudRate = 38400;
    EXPECT_FALSE(applyPortSettings(s, chosen));
    ASSERT_EQ(ui.popups.size(), 1u);
    EXPECT_EQ(ui.popups[0].title, "W1");
    EXPECT_EQ(ui.popups[0].text, "serial error -3");
    EXPECT_EQ(s.port.portNo, 2);
    EXPECT_EQ(s.port.baudRate, 9600);
    EXPECT_FALSE(s.portOpen);
    EXPECT_EQ(serial.log.front(), "close 2");
}

TEST_F(PortSetup, OkWithAnAvailablePortRestartsIdentification) {
    test::setLinkFlags(s.link, "identified scheduleRead statusAsked statusHandled completeUnsaved");
    onlyPortsOpen({6});
    PortSettings chosen = s.port;
    chosen.portNo = 6;
    EXPECT_TRUE(applyPortSettings(s, chosen));
    EXPECT_EQ(ui.lastUser(), "COM6 opened");
    EXPECT_EQ(test::linkFlags(s.link), "completeUnsaved");
    EXPECT_EQ(ui.id, "ID=");
    ASSERT_FALSE(ui.lockCalls.empty());
    EXPECT_TRUE(ui.lockCalls.back());
    PortSettings saved;
    ASSERT_TRUE(loadPortSettings(s.paths.portIniPath(), saved));
    EXPECT_EQ(saved.portNo, 6);
}

} // namespace
