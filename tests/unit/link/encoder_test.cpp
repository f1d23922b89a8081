/*
 * Tests how requests become the text sent to a logger: commandText renders each Command for an
 * Addressee of device type and firmware version, and transmit writes the result. The text helper
 * defaults to version 2.4 so only the old-firmware cases pass a version. An empty result means the
 * request is refused and nothing is sent.
 */
#include "core/link/encoder.h"

#include <gtest/gtest.h>

#include "fakes.h"

using namespace yavlo::link;
using namespace yavlo::record;
using namespace yavlo::config;
using namespace yavlo::setup;

using namespace yavlo;

namespace {

// The text of a request for a device type (new firmware unless said).
std::string text(const Command& c, int deviceType, float version = 2.4f) {
    return commandText(c, Addressee{deviceType, version});
}

TEST(EncoderTest, PlainCommands) {
    for (char c : {'I', 'M', 't', 'D', 'Q', 'r'})
        EXPECT_EQ(plainCommand(c), (std::string{c, '\r'}));
    EXPECT_EQ(text(StartDownload{}, 1), "D\r");
    EXPECT_EQ(text(ReadCalibration{true}, 12), "r\r");
    // The calibration read is the same "r" whatever its flag and device type.
    EXPECT_EQ(text(ReadCalibration{false}, 18), "r\r");
}

TEST(EncoderTest, AlarmCommandForEveryDeviceType) {
    SetAlarmLimits limits;
    limits.high = {350, 300, 800};
    limits.low = {-50, 0, 100};
    limits.unit = 'C';
    const std::string one = "A 350 -50\r";
    const std::string twoTemp = "A 350 -50 300 0\r";
    const std::string tempRh = "A 350 -50 800 100\r";
    const std::string three = "A 350 -50 300 0 800 100\r";
    // Indexed by device type: types 0 and 2 get no command. Others send one pair, two temperature
    // pairs, temperature plus humidity, or all three, by their channels.
    const std::string expected[25] = {
        "",      one,    "",      one,     one,   one,     one,    one,     one,
        twoTemp, three,  twoTemp, twoTemp, three, twoTemp, one,    twoTemp, three,
        tempRh,  tempRh, tempRh,  twoTemp, three, three,   tempRh,
    };
    for (int d = 0; d <= 24; ++d) EXPECT_EQ(text(limits, d), expected[d]) << "type " << d;
    // "A 350 -50 300 0\r" is 16 characters, so nothing is padded or appended.
    EXPECT_EQ(text(limits, 9).size(), 16u);
}

TEST(EncoderTest, TypeFourAlarmPairFollowsTheUnitCase) {
    SetAlarmLimits limits;
    limits.high = {350, 300, 800};
    limits.low = {-50, 0, 100};
    const std::pair<char, const char*> cases[] = {
        {'C', "A 350 -50\r"}, {'F', "A 350 -50\r"}, {'c', "A 800 100\r"}, {'f', "A 800 100\r"}};
    for (auto [unit, expected] : cases) {
        limits.unit = unit;
        EXPECT_EQ(text(limits, 4), expected) << unit;
    }
}

TEST(EncoderTest, ClockCommandAppliesTheCorrectionOnce) {
    struct Case {
        float version;
        const char* text;
        uint32_t sent;
    };
    const Case cases[] = {{2.2f, "C 76204800\r", 76204800}, {2.4f, "C 549590400\r", 549590400}};
    for (const Case& c : cases) {
        // 2017-06-01 00:00:00
        EXPECT_EQ(text(SetClock{549590400}, 1, c.version), c.text);
        // A value already in the logger's form passes unchanged.
        EXPECT_EQ(text(SetClock{c.sent}, 1, c.version), c.text);
    }
}

TEST(EncoderTest, SettingCommand) {
    SetRecording r;
    r.interval = 60;
    r.unit = 'F';
    r.start = 0;
    r.samplePoints = 3;
    EXPECT_EQ(text(r, 1), "S 60 F 0 3\r");

    // A timed start on old firmware goes out in the logger's span form.
    r.interval = 32768;
    r.unit = 'C';
    r.start = 549590400;
    r.samplePoints = 5;
    // On old firmware a timed start is shifted like the clock command, and a start already shifted
    // passes unchanged.
    EXPECT_EQ(text(r, 1, 2.2f), "S 32768 C 76204800 5\r");
    r.start = 76204800;
    EXPECT_EQ(text(r, 1, 2.2f), "S 32768 C 76204800 5\r");

    // A start-mode code is not a time and passes unchanged.
    r.start = 20;
    EXPECT_EQ(text(r, 1, 2.2f), "S 32768 C 20 5\r");
}

TEST(EncoderTest, IdentifierCommand) {
    struct Case {
        std::string id;
        int sleep;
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
    for (const Case& c : cases) EXPECT_EQ(text(SetIdentifier{c.id, c.sleep}, 1), c.text) << c.id;
}

TEST(EncoderTest, CalibrationCommandByDeviceType) {
    WriteCalibration w;
    w.points = {10, -20, 30, 0, 5};
    w.zero = "-1.5";
    w.slope = "1.02";
    for (int d = 0; d <= 24; ++d) {
        // Types 12 and 13 send the five points, type 18 the zero and slope texts, and every other
        // type sends nothing.
        const std::string expected = (d == 12 || d == 13) ? "R 10 -20 30 0 5\r"
                                     : d == 18            ? "R -1.5 1.02\r"
                                                          : "";
        EXPECT_EQ(text(w, d), expected) << "type " << d;
    }
    // Humidity texts that would add fields or end the line early are not sent.
    const std::pair<const char*, const char*> unsafe[] = {
        {"1 2", "1"}, {"1", "2\r"}, {"1234567890", "1"}, {"1", "123456789"}};
    for (auto [z, sl] : unsafe) {
        w.zero = z;
        w.slope = sl;
        EXPECT_EQ(text(w, 18), "") << z << "|" << sl;
    }
}

TEST(EncoderTest, TransmitWritesUpToTheTerminatorOnTheWorkingPort) {
    // Records which port the write used, on top of what the recording fake keeps.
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
    transmit(linkContext(t), std::string("Q\r\0junk", 8));
    EXPECT_EQ(serial.lastPort, 7);
    EXPECT_EQ(serial.written, "Q\r");
    // Only the bytes through the first carriage return reach port 7, while lastSent keeps the
    // whole string, NUL and trailing bytes included.
    EXPECT_EQ(t.link.lastSent, std::string("Q\r\0junk", 8)); // kept as built
}

} // namespace
