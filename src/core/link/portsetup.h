#pragma once
// Serial port settings, the start-up open sequence, the automatic scan and the OK logic of the
// port-settings window, and Yavlo.ini that keeps the settings between runs.

#include <array>
#include <optional>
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
// Writes the port section under the file's lock, keeping any other section of the file. False
// with the system's reason in `error` (when given) if it could not be saved.
bool savePortSettings(const std::string& path, const PortSettings& p, std::string* error = nullptr);

// Where the port settings are kept between runs: Yavlo.ini, or only in memory (the demo), so that
// a simulated logger's pseudo-terminal never reaches the settings of a later run.
struct PortSettingsStore {
    bool inMemoryOnly = false;
    std::optional<PortSettings> kept; // what memory holds, when in memory only
};
// The session's kept settings (Yavlo.ini or memory); false when there are none.
bool recallPortSettings(const Session& s, PortSettings& out);
// False when Yavlo.ini could not be written; that is reported in the status line (WARN6, the
// file and the system's reason).
bool keepPortSettings(Session& s, const PortSettings& p);
// Forgets the kept settings (the next start scans again).
void forgetPortSettings(Session& s);

// /dev/pts/N, /dev/ptmx and /dev/tty: terminals of other programs, never scanned or numbered;
// used only when named explicitly.
bool isPseudoTerminal(const std::string& device);

// Opens the working port with the session's settings and, on success, sets the time-out,
// flushes both queues and installs the line callback. Returns the OpenComConfig result.
int openWorkingPort(Session& s);
// Start-up: recall, scan when COM1, open three times. Returns the result of the third open; a
// failure is reported at once (reportPortFailure) unless `reportFailure` is false, for a caller
// that reports it once its window is up.
int portStartup(Session& s, bool reportFailure = true);
// The start-up failure: WARN1 under the WARN9 title, then the device and the system's reason.
void reportPortFailure(Session& s, int openResult);
// Get_ComPort: the automatic scan with the line settings of `p`; shows each number tried
// through UiPort::showScanPort. Pseudo-terminals are not tried. The first port that opens (else
// 1) becomes p.portNo, and p is kept (Yavlo.ini). Returns that port number.
int Get_ComPort(Session& s, PortSettings& p);

// What the search of the port-settings window found.
struct PortSearchResult {
    int portNo = 1;
    bool found = false; // a port above 1 could be opened
    std::string device; // the device behind portNo (may be empty)
};
// The port-settings window's search: Get_ComPort on the settings the window shows, after which
// the working port is exactly as before (reopened with its callback when it was open), so that a
// search followed by Cancel leaves a live link.
PortSearchResult searchPorts(Session& s, PortSettings& shown);
// cOkCallBack: returns true when applied (the window closes), false when the open failed (the
// error has been shown under WARN1 and the window stays open).
bool applyPortSettings(Session& s, const PortSettings& chosen);

} // namespace yavlo::link
