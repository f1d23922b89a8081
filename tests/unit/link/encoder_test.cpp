#include "core/link/encoder.h"

#include <gtest/gtest.h>

#include "fakes.h"

using namespace yavlo::link;
using namespace yavlo::record;
using namespace yavlo::config;
using namespace yavlo::setup;

using namespace yavlo;

namespace {

struct EncoderTest : ::testing::Test {
    test::SessionFixture f;
    Session& s = f.s;
    void setType(int d) { s.logger.currDeviceId = d; }
};

TEST_F(EncoderTest, PlainCommands) {
    for (char c : {'I', 'M', 't', 'D', 'Q', 'r'}) {
        EXPECT_TRUE(sendCommand(s, c));
        EXPECT_EQ(f.serial.takeWritten(), (std::string{c, '\r'}));
    }
    for (char c : {'x', 'i', 'T', 'a', '\0'}) {
        EXPECT_FALSE(sendCommand(s, c)) << c;
        EXPECT_EQ(f.serial.takeWritten(), "");
    }
}

TEST_F(EncoderTest, AlarmCommandForEveryDeviceType) {
    s.setting.lpHighLimit = {350, 300, 800};
    s.setting.lpLowLimit = {-50, 0, 100};
    s.setting.lpUnit = 'C';
    const std::string one = "A 350 -50\r";
    const std::string twoTemp = "A 350 -50 300 0\r";
    const std::string tempRh = "A 350 -50 800 100\r";
    const std::string three = "A 350 -50 300 0 800 100\r";
    const std::string expected[25] = {
        "",      one,    "",      one,     one,   one,     one,    one,     one,
        twoTemp, three,  twoTemp, twoTemp, three, twoTemp, one,    twoTemp, three,
        tempRh,  tempRh, tempRh,  twoTemp, three, three,   tempRh,
    };
    for (int d = 0; d <= 24; ++d) {
        setType(d);
        EXPECT_EQ(sendCommand(s, 'A'), !expected[d].empty()) << "type " << d;
        EXPECT_EQ(f.serial.takeWritten(), expected[d]) << "type " << d;
    }
    setType(9);
    sendCommand(s, 'A');
    EXPECT_EQ(f.serial.takeWritten().size(), 16u);
}

TEST_F(EncoderTest, TypeFourAlarmPairFollowsTheUnitCase) {
    s.setting.lpHighLimit = {350, 300, 800};
    s.setting.lpLowLimit = {-50, 0, 100};
    setType(4);
    const std::pair<char, const char*> cases[] = {
        {'C', "A 350 -50\r"}, {'F', "A 350 -50\r"}, {'c', "A 800 100\r"}, {'f', "A 800 100\r"}};
    for (auto [unit, text] : cases) {
        s.setting.lpUnit = unit;
        EXPECT_EQ(buildCommand(s, 'A'), text) << unit;
    }
}

TEST_F(EncoderTest, ClockCommandAppliesTheCorrectionOnce) {
    struct Case {
        float version;
        const char* text;
        uint32_t stored;
    };
    const Case cases[] = {{2.2f, "C 76204800\r", 76204800}, {2.4f, "C 549590400\r", 549590400}};
    for (const Case& c : cases) {
        s.logger.eVersion = c.version;
        s.setting.rtcValue = 549590400; // 2017-06-01 00:00:00
        EXPECT_EQ(buildCommand(s, 'C'), c.text);
        EXPECT_EQ(s.setting.rtcValue, c.stored);
        EXPECT_EQ(buildCommand(s, 'C'), c.text); // a second pass changes nothing
    }
}

TEST_F(EncoderTest, SettingCommand) {
    s.setting.lpSampleRate = 60;
    s.setting.lpUnit = 'F';
    s.setting.lpSchedule = 0;
    s.setting.lpSamplePoints = 3;
    EXPECT_TRUE(sendCommand(s, 'S'));
    EXPECT_EQ(f.serial.takeWritten(), "S 60 F 0 3\r");
    EXPECT_EQ(s.link.txBuf, "S 60 F 0 3\r");

    // A timed start on old firmware goes out in the logger's span form and is kept so.
    s.logger.eVersion = 2.2f;
    s.setting.lpSampleRate = 32768;
    s.setting.lpUnit = 'C';
    s.setting.lpSchedule = 549590400;
    s.setting.lpSamplePoints = 5;
    EXPECT_EQ(buildCommand(s, 'S'), "S 32768 C 76204800 5\r");
    EXPECT_EQ(s.setting.lpSchedule, 76204800u);

    // A start-mode code is not a time and passes unchanged.
    s.setting.lpSchedule = 20;
    EXPECT_EQ(buildCommand(s, 'S'), "S 32768 C 20 5\r");
}

TEST_F(EncoderTest, IdentifierCommand) {
    struct Case {
        std::string id;
        int8_t sleep;
        std::string text; // empty: refused, nothing sent
    };
    const Case cases[] = {
        {"", 0, "J  0\r"},
        {"LOGGER1", 2, "J LOGGER1 2\r"},
        {"ABCDEFGHIJK", -1, "J ABCDEFGHIJK -1\r"}, // eleven characters fit
        {"ABCDEFGHIJKL", 0, ""},                   // twelve do not
        {"A B", 0, ""},
        {"A\tB", 0, ""},
        {"A\rB", 0, ""},
        {"A\nB", 0, ""},
        {std::string("A\0B", 3), 0, ""},
        {"A\x1b", 0, ""},
        {"A\x7f", 0, ""},
        {" ", 0, ""},
    };
    for (const Case& c : cases) {
        s.setting.lpSetId = c.id;
        s.setting.lpSleep = c.sleep;
        EXPECT_EQ(sendCommand(s, 'J'), !c.text.empty()) << c.id;
        EXPECT_EQ(f.serial.takeWritten(), c.text) << c.id;
    }
}

TEST_F(EncoderTest, CalibrationCommandByDeviceType) {
    s.logger.tempCaliData = {10, -20, 30, 0, 5};
    s.logger.rhCaliZstr = "-1.5";
    s.logger.rhCaliSstr = "1.02";
    for (int d = 0; d <= 24; ++d) {
        setType(d);
        const std::string expected = (d == 12 || d == 13) ? "R 10 -20 30 0 5\r"
                                     : d == 18            ? "R -1.5 1.02\r"
                                                          : "";
        EXPECT_EQ(sendCommand(s, 'R'), !expected.empty()) << "type " << d;
        EXPECT_EQ(f.serial.takeWritten(), expected) << "type " << d;
    }
    // Humidity texts that would add fields or end the line early are not sent.
    setType(18);
    const std::pair<const char*, const char*> unsafe[] = {
        {"1 2", "1"}, {"1", "2\r"}, {"1234567890", "1"}, {"1", "123456789"}};
    for (auto [z, sl] : unsafe) {
        s.logger.rhCaliZstr = z;
        s.logger.rhCaliSstr = sl;
        EXPECT_FALSE(sendCommand(s, 'R')) << z << "|" << sl;
    }
    EXPECT_EQ(f.serial.takeWritten(), "");
}

TEST_F(EncoderTest, TransmitWritesUpToTheTerminatorOnTheWorkingPort) {
    struct PortSerial : test::RecordingSerial {
        int lastPort = 0;
        int ComWrt(int port, const char* data, int count) override {
            lastPort = port;
            return RecordingSerial::ComWrt(port, data, count);
        }
    } serial;
    test::RecordingUi ui;
    FixedClock clock;
    Session t(serial, ui, clock);
    t.port.portNo = 7;
    txCommand(t, std::string("Q\r\0junk", 8));
    EXPECT_EQ(serial.lastPort, 7);
    EXPECT_EQ(serial.written, "Q\r");
}

} // namespace
