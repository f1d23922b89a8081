// The serial line on a real pseudo-terminal: the test plays the logger on the master side.

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <string>
#include <termios.h>
#include <vector>

#include "pty.h"
#include "serial/portmap.h"
#include "serial/qtserialline.h"

using namespace yavlo::serial;

using namespace yavlo;
using yavlo::test::PtyPair;
using yavlo::test::runFor;
using yavlo::test::waitFor;

namespace {

// The port number the fixture maps to the pseudo-terminal's slave.
constexpr int kPort = 3;

class SerialLink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        line.overrideDevice(kPort, pty.slave());
        // Opened at 9600 baud, parity code 0, 8 data bits, 1 stop bit and 1024-byte queues; on
        // failure the error text is printed.
        const int rc = line.OpenComConfig(kPort, 9600, 0, 8, 1, 1024, 1024);
        ASSERT_EQ(rc, 0) << line.GetRS232ErrorString(rc);
        line.InstallLineLostCallback([this](int port, const std::string& why) {
            lost.push_back(port);
            lostWhy = why;
        });
    }
    // The line callback the link installs: one line per call.
    void readLines() {
        // Reads at most 1024 bytes up to a CR (13) per call; the stored line excludes the CR, as
        // the expectation "i 1 K113" shows. The buffer is larger than the read limit.
        line.InstallComCallback(kPort, [this](int port) {
            EXPECT_EQ(port, kPort);
            ++calls;
            char buf[1028];
            const int n = line.ComRdTerm(port, buf, 1024, 13);
            lines.emplace_back(buf, static_cast<std::size_t>(n));
        });
    }
    // Drains the queue line by line, with '|' after each piece, so leftovers compare as one
    // string.
    std::string readAllQueued() {
        std::string out;
        char buf[1028];
        while (line.GetInQLen(kPort) > 0) {
            const int n = line.ComRdTerm(kPort, buf, 1024, 13);
            out.append(buf, static_cast<std::size_t>(n));
            out += '|';
        }
        return out;
    }

    PtyPair pty;
    QtSerialLine line{PortMap{}};
    int calls = 0;
    std::vector<std::string> lines;
    std::vector<int> lost;
    std::string lostWhy;
};

TEST_F(SerialLink, OneCallbackPerCarriageReturnAndPartialLinesWait) {
    readLines();
    ASSERT_TRUE(pty.send("i 1 K113\rm 30 60 C 0 0\rd 25"));
    // Two full lines give two callbacks, and the partial "d 25" stays queued as 4 bytes.
    ASSERT_TRUE(waitFor([&] { return calls == 2 && line.GetInQLen(kPort) == 4; }));
    runFor(30);
    EXPECT_EQ(calls, 2) << "the partial line has no carriage return yet";
    // The rest completes the queued partial line into "d 253 481", so a line split across sends
    // gives one callback once its CR arrives.
    ASSERT_TRUE(pty.send("3 481\r"));
    ASSERT_TRUE(waitFor([&] { return calls == 3; }));
    EXPECT_EQ(lines, (std::vector<std::string>{"i 1 K113", "m 30 60 C 0 0", "d 253 481"}));
    EXPECT_EQ(line.GetInQLen(kPort), 0);
}

TEST_F(SerialLink, ALineLongerThanOneReadDoesNotHoldBackTheNext) {
    readLines();
    const std::string overlong(1500, 'Z');
    // 1500 bytes with a 1024-byte read limit: the first callback takes 1024 bytes, the second the
    // remaining 476 with the CR, the third "d 1", so three callbacks follow two CRs.
    ASSERT_TRUE(pty.send(overlong + "\rd 1\r"));
    ASSERT_TRUE(waitFor([&] { return lines.size() == 3; }));
    EXPECT_EQ(lines[0], overlong.substr(0, 1024));
    EXPECT_EQ(lines[1], overlong.substr(1024));
    EXPECT_EQ(lines[2], "d 1");
    runFor(30);
    EXPECT_EQ(calls, 3);
}

TEST_F(SerialLink, CallbacksStillComeWhenTheCallbackLeavesItsLineQueued) {
    // The handler reads nothing, yet each of the three CRs still brings one callback, and all
    // three lines remain queued for readAllQueued.
    line.InstallComCallback(kPort, [this](int) { ++calls; });
    ASSERT_TRUE(pty.send("a\rbb\rccc\r"));
    ASSERT_TRUE(waitFor([&] { return calls == 3; }));
    runFor(30);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(readAllQueued(), "a|bb|ccc|");
}

TEST_F(SerialLink, ACallbackIsNeverEnteredFromInsideAnotherOrFromComWrt) {
    bool inside = false, reentered = false;
    // The handler writes and then runs a nested event loop; `inside` stays set across it, so any
    // callback delivered during that loop or the write would set `reentered`.
    line.InstallComCallback(kPort, [&](int port) {
        if (inside) reentered = true;
        inside = true;
        ++calls;
        char buf[1028];
        line.ComRdTerm(port, buf, 1024, 13);
        line.ComWrt(port, ">\r", 2);
        runFor(10); // a nested event loop, as a popup would run
        inside = false;
    });
    ASSERT_TRUE(pty.send("d 1\rd 2\rd 3\r"));
    ASSERT_TRUE(waitFor([&] { return calls == 3; }));
    EXPECT_FALSE(reentered);
    // Each of the three callbacks wrote ">\r", so six bytes reach the master.
    EXPECT_EQ(pty.receive(6), ">\r>\r>\r");
}

TEST_F(SerialLink, ComWrtBytesArriveAtTheDevice) {
    const std::string cmd = "S 60 F 0 3\r";
    EXPECT_EQ(line.ComWrt(kPort, cmd.data(), static_cast<int>(cmd.size())),
              static_cast<int>(cmd.size()));
    EXPECT_EQ(line.ComWrt(kPort, "I\r", 2), 2);
    EXPECT_EQ(pty.receive(cmd.size() + 2), cmd + "I\r");
    // One past the open port was never opened, so writing to it fails with a negative result.
    EXPECT_LT(line.ComWrt(kPort + 1, "I\r", 2), 0) << "a port never opened";
    line.CloseCom(kPort);
    line.CloseCom(kPort); // harmless twice
    EXPECT_LT(line.ComWrt(kPort, "I\r", 2), 0);
}

TEST_F(SerialLink, SuspendedCallbacksWaitAndFlushInQDropsTheQueue) {
    readLines();
    // While suspended, arriving bytes only queue: "d 1\rd 2\r" is 8 bytes.
    line.setCallbacksSuspended(true);
    ASSERT_TRUE(pty.send("d 1\rd 2\r"));
    ASSERT_TRUE(waitFor([&] { return line.GetInQLen(kPort) == 8; }));
    runFor(30);
    EXPECT_EQ(calls, 0) << "bytes stay queued while a popup is open";
    // Resuming delivers the callbacks owed for the lines queued meanwhile, one per line.
    line.setCallbacksSuspended(false);
    ASSERT_TRUE(waitFor([&] { return calls == 2; }));
    EXPECT_EQ(lines, (std::vector<std::string>{"d 1", "d 2"}));

    line.setCallbacksSuspended(true);
    ASSERT_TRUE(pty.send("d 3\rd 4\rd 5"));
    ASSERT_TRUE(waitFor([&] { return line.GetInQLen(kPort) == 11; }));
    // Flushing drops the 11 queued bytes, and the callbacks owed for them go too.
    line.FlushInQ(kPort);
    EXPECT_EQ(line.GetInQLen(kPort), 0);
    line.setCallbacksSuspended(false);
    runFor(30);
    EXPECT_EQ(calls, 2) << "flushed lines owe no callback";
}

TEST_F(SerialLink, ComRdTermTakesOnlyWhatIsQueued) {
    // A callback that reads nothing leaves every byte queued for the direct reads below.
    line.InstallComCallback(kPort, [](int) {});
    ASSERT_TRUE(pty.send("\rabcdefghij\rxyz"));
    ASSERT_TRUE(waitFor([&] { return line.GetInQLen(kPort) == 15; }));
    char buf[16] = {};
    struct Step {
        int max;
        std::string want;
        int leftAfter;
    };
    // An empty line, a line longer than the count (read in pieces, the terminator with the last
    // piece), then the unterminated rest as it is.
    for (const Step& s : {Step{1024, "", 14}, Step{4, "abcd", 10}, Step{4, "efgh", 6},
                          Step{4, "ij", 3}, Step{1024, "xyz", 0}, Step{1024, "", 0}}) {
        // The 15 bytes are read as "" (the leading CR consumed, 14 left), "abcd" (10), "efgh" (6),
        // "ij" with its CR (3), "xyz" without a terminator (0), then an empty read from the empty
        // queue.
        const int n = line.ComRdTerm(kPort, buf, s.max, 13);
        EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), s.want);
        EXPECT_EQ(line.GetInQLen(kPort), s.leftAfter);
    }
}

TEST_F(SerialLink, DeviceVanishingMidStreamClosesOnceAndKeepsWhatArrived) {
    readLines();
    // "d 3" has no CR, so it stays queued with no callback when the device goes away.
    ASSERT_TRUE(pty.send("d 1\rd 2\rd 3"));
    ASSERT_TRUE(waitFor([&] { return calls == 2; }));
    pty.closeMaster();
    ASSERT_TRUE(waitFor([&] { return !lost.empty(); }));
    // Running on after the loss shows it is reported once for the port, with the slave's path in
    // the reason.
    runFor(300); // a lost line must not keep reporting or spinning
    EXPECT_EQ(lost, std::vector<int>{kPort});
    EXPECT_NE(lostWhy.find(pty.slavePath()), std::string::npos) << lostWhy;
    EXPECT_FALSE(line.isOpen(kPort));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(readAllQueued(), "d 3|") << "received bytes stay readable";
    EXPECT_LT(line.ComWrt(kPort, "I\r", 2), 0);
}

TEST_F(SerialLink, LineSettingsReachTheDevice) {
    // A pseudo-terminal keeps speed and stop bits but forces 8 data bits without parity, so
    // parity and data bits can only be seen to be accepted here.
    struct Case {
        int baud, parity, dataBits, stopBits;
        speed_t speed;
        bool twoStops;
    };
    // Each case reopens a port already open from SetUp and must still return 0; parity codes 0 to
    // 4 and data bits 5 to 8 are accepted even though the pseudo-terminal cannot show them.
    for (const Case& c : {Case{9600, 0, 8, 1, B9600, false}, Case{115200, 2, 7, 2, B115200, true},
                          Case{19200, 1, 8, 1, B19200, false}, Case{4800, 3, 8, 1, B4800, false},
                          Case{2400, 4, 5, 2, B2400, true}}) {
        SCOPED_TRACE(c.baud);
        const int rc =
            line.OpenComConfig(kPort, c.baud, c.parity, c.dataBits, c.stopBits, 1024, 1024);
        ASSERT_EQ(rc, 0) << line.GetRS232ErrorString(rc);
        termios t{};
        // The master's settings show what was applied to the slave: output speed, two stop bits or
        // one, and no output processing or CR-to-LF input translation.
        ASSERT_EQ(::tcgetattr(pty.masterFd(), &t), 0);
        EXPECT_EQ(::cfgetospeed(&t), c.speed);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops);
        EXPECT_EQ(t.c_oflag & OPOST, 0u) << "carriage returns pass untranslated";
        EXPECT_EQ(t.c_iflag & ICRNL, 0u);
    }
}

TEST(SerialOpen, FailuresGiveNegativeCodesAndReadableReasons) {
    // Port 1 maps to a device that does not exist; port 2 is overridden to a path in a missing
    // directory.
    PortMap map = PortMap::fromDevices({"/dev/yavlo-missing-device"});
    QtSerialLine line{map};
    line.overrideDevice(2, "/nonexistent-dir/ttyX");
    struct Case {
        int port, baud, parity, dataBits, stopBits;
        std::string mentions;
    };
    // Every case fails: a missing device names its path, the system's reason appears, an unmapped
    // port 5 and the numbers 0 and 17 are named, and a bad baud, parity, data-bit or stop-bit
    // value names that setting even though port 1's device is missing as well.
    for (const Case& c : {Case{1, 9600, 0, 8, 1, "/dev/yavlo-missing-device"},
                          Case{2, 9600, 0, 8, 1, "/nonexistent-dir/ttyX"},
                          Case{2, 9600, 0, 8, 1, "No such file"}, Case{5, 9600, 0, 8, 1, "port 5"},
                          Case{0, 9600, 0, 8, 1, "0"}, Case{17, 9600, 0, 8, 1, "17"},
                          Case{1, 0, 0, 8, 1, "baud"}, Case{1, 9600, 5, 8, 1, "parity"},
                          Case{1, 9600, 0, 9, 1, "data bits"}, Case{1, 9600, 0, 8, 3, "stop"}}) {
        const int rc =
            line.OpenComConfig(c.port, c.baud, c.parity, c.dataBits, c.stopBits, 1024, 1024);
        EXPECT_LT(rc, 0) << c.mentions;
        const std::string text = line.GetRS232ErrorString(rc);
        EXPECT_NE(text.find(c.mentions), std::string::npos) << text;
        EXPECT_FALSE(line.isOpen(c.port));
    }
}

TEST(SerialOpen, ABusyDeviceIsRefused) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    QtSerialLine line{PortMap{}};
    line.overrideDevice(1, pty.slave());
    line.overrideDevice(2, pty.slave());
    // Two port numbers mapped to one slave: the first open succeeds, the second is refused with
    // the path in its text, and the first stays open.
    ASSERT_EQ(line.OpenComConfig(1, 9600, 0, 8, 1, 1024, 1024), 0);
    const int rc = line.OpenComConfig(2, 9600, 0, 8, 1, 256, 256);
    EXPECT_LT(rc, 0);
    EXPECT_NE(line.GetRS232ErrorString(rc).find(pty.slavePath()), std::string::npos);
    EXPECT_TRUE(line.isOpen(1));
}

TEST(PortNumbering, DevicesAreNumberedInAStableOrder) {
    // Other programs' terminals are never numbered.
    const std::vector<std::string> found = {
        "/dev/ttyUSB10", "/dev/ttyACM0", "/dev/rfcomm0", "/dev/pts/3", "/dev/ttyS1",
        "/dev/ttyUSB2",  "/dev/ptmx",    "/dev/ttyS0",   "/dev/tty",   "/dev/ttyUSB2"};
    // ttyS, then ttyACM, then ttyUSB, then rfcomm, numbered in numeric order within each family
    // (USB2 before USB10); the duplicate ttyUSB2 takes one number, and pts, ptmx and tty get none.
    const std::vector<std::string> want = {"/dev/ttyS0",   "/dev/ttyS1",    "/dev/ttyACM0",
                                           "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/rfcomm0"};
    std::vector<std::string> shuffled(found.rbegin(), found.rend());
    // The reversed list yields the same numbering, so the order devices are found in does not
    // matter.
    for (const auto& list : {found, shuffled}) {
        const PortMap map = PortMap::fromDevices(list);
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(map.device(static_cast<int>(i) + 1), want[i]) << i;
        EXPECT_EQ(map.device(static_cast<int>(want.size()) + 1), "");
        EXPECT_EQ(map.portOf("/dev/ttyUSB10"), 5);
    }
    // With the second argument true the found devices play no part: ports 1 to 16 map to COM
    // names, and 0 and 17 map to nothing.
    const PortMap win = PortMap::fromDevices({"/dev/ttyUSB0"}, true);
    EXPECT_EQ(win.device(1), "COM1");
    EXPECT_EQ(win.device(16), "COM16");
    EXPECT_EQ(win.device(17), "");
    EXPECT_EQ(win.device(0), "");
}

TEST(PortNumbering, OverridesWinAndTravelWithTheSettings) {
    PortMap map = PortMap::fromDevices({"/dev/ttyS0", "/dev/ttyUSB0"});
    // Override 2 replaces the detected device while `detected` still reports it; override 16 can
    // also be looked up in reverse.
    map.setOverride(2, "/dev/serial/by-id/logger");
    map.setOverride(16, "/tmp/sim-link");
    map.setOverride(17, "/ignored");
    EXPECT_EQ(map.device(2), "/dev/serial/by-id/logger");
    EXPECT_EQ(map.detected(2), "/dev/ttyUSB0");
    EXPECT_EQ(map.portOf("/tmp/sim-link"), 16);

    PortMap restored = PortMap::fromDevices({"/dev/ttyS0", "/dev/ttyUSB0"});
    // Restoring the overrides from their strings over the same detected devices reproduces every
    // port's device.
    restored.fromStrings(map.toStrings());
    for (int n = 1; n <= PortMap::kPorts; ++n) EXPECT_EQ(restored.device(n), map.device(n)) << n;
    // An empty override removes it, and the detected device shows through again.
    restored.setOverride(2, "");
    EXPECT_EQ(restored.device(2), "/dev/ttyUSB0");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
