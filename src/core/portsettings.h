#pragma once
// The serial port settings of the working port, and where they are kept between runs.

#include <array>
#include <optional>
#include <string>

namespace yavlo {

inline constexpr int kPortCount = 16;

struct PortSettings {
    int portNo = 1;
    int baudRate = 9600;
    int parity = 0;
    int dataBits = 8;
    int stopBits = 1;
    // Device names the user gave port numbers 1..16 (empty: the detected device).
    std::array<std::string, kPortCount> devices;
};

// Where the port settings are kept between runs: Yavlo.ini, or only in memory (the demo), so that
// a simulated logger's pseudo-terminal never reaches the settings of a later run.
struct PortSettingsStore {
    bool inMemoryOnly = false;
    std::optional<PortSettings> kept; // what memory holds, when in memory only
};

} // namespace yavlo
