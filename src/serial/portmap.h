#pragma once
// Port numbers 1..16 and the devices behind them.
//
// On Windows port n is "COMn". Elsewhere the detected serial devices are numbered in a stable
// order: built-in UARTs (ttyS*) first, as COM1/COM2 are on a PC, then USB adapters (ttyUSB*,
// ttyACM*, macOS cu.usb*), then everything else; within a group by name with numbers compared
// numerically (ttyUSB2 before ttyUSB10). The automatic scan skips port 1 and takes the first
// port above it that opens, so a built-in port on 1 and the adapters after it suit the scan.
// Phantom built-in ports without a UART fail to open and are passed over.
//
// Pseudo-terminals (/dev/pts/*, /dev/ptmx, /dev/tty) are never numbered: they belong to other
// programs and are used only when named explicitly.
//
// Every entry can be overridden by the user; the overrides are what the port settings keep
// (empty text: the detected device).

#include <array>
#include <string>
#include <vector>

namespace yavlo::serial {

class PortMap {
public:
    static constexpr int kPorts = 16;

    PortMap() = default;

    // The detected devices of this machine.
    static PortMap detect();
    // The numbering for a list of device paths (or names), as `detect` does it. `windows` gives
    // "COMn" for every port and ignores the list.
    static PortMap fromDevices(std::vector<std::string> devices, bool windows = false);
    // The sort order of the numbering: true when `a` is numbered before `b`.
    static bool numberedBefore(const std::string& a, const std::string& b);

    // The device for a port number: the override when set, else the detected device; empty when
    // the number is out of range or nothing is there.
    std::string device(int port) const;
    // The detected device alone.
    std::string detected(int port) const;
    // The port number a device has (override or detected), 0 when none.
    int portOf(const std::string& device) const;

    // Overrides a port number's device; an empty text returns it to the detected device.
    void setOverride(int port, const std::string& device);
    std::string overrideOf(int port) const;

    // The overrides of ports 1..16, as kept with the port settings.
    std::array<std::string, kPorts> toStrings() const { return overrides_; }
    void fromStrings(const std::array<std::string, kPorts>& overrides) { overrides_ = overrides; }

private:
    static bool inRange(int port) { return port >= 1 && port <= kPorts; }
    std::array<std::string, kPorts> detected_{};
    std::array<std::string, kPorts> overrides_{};
};

} // namespace yavlo::serial
