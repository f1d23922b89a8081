#pragma once
// Serial port settings, the start-up open sequence, the automatic scan and the OK logic of the
// port-settings window, and Yavlo.ini that keeps the settings between runs.

#include <array>
#include <string>

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::link {

struct PortSettings {
    int portNo = 1;
    int baudRate = 9600;
    int parity = 0;
    int dataBits = 8;
    int stopBits = 1;
    // Device names the user gave port numbers 1..16 (empty: the detected device).
    std::array<std::string, 16> devices;
};

inline constexpr int kPortCount = 16;
inline constexpr int kWorkQueue = 1024;
inline constexpr int kScanQueue = 256;

// Yavlo.ini: false when it cannot be read (the defaults then apply).
bool loadPortSettings(const std::string& path, PortSettings& out);
bool savePortSettings(const std::string& path, const PortSettings& p);

// Opens the working port with the session's settings and, on success, sets the time-out,
// flushes both queues and installs the line callback. Returns the OpenComConfig result.
int openWorkingPort(Session& s);
// Start-up: recall, scan when COM1, open three times, WARN1 on failure.
void portStartup(Session& s);
// Get_ComPort: the automatic scan with the line settings of `p`; shows each number tried
// through UiPort::showScanPort. The first port that opens (else 1) becomes p.portNo, and p is
// saved in Yavlo.ini. Returns that port number.
int Get_ComPort(Session& s, PortSettings& p);
// cOkCallBack: returns true when applied (the window closes), false when the open failed (the
// error has been shown under WARN1 and the window stays open).
bool applyPortSettings(Session& s, const PortSettings& chosen);

} // namespace yavlo::link
