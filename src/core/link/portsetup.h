#pragma once
// Serial port settings: the start-up open sequence, the automatic scan and the OK logic of the
// port-settings window, and Yavlo.ini that keeps the settings between runs.

#include <string>

#include "core/link/context.h"
#include "core/portsettings.h"

namespace yavlo::link {

inline constexpr int kWorkQueue = 1024;
inline constexpr int kScanQueue = 256;

// Yavlo.ini: false when it cannot be read (the defaults then apply).
bool loadPortSettings(const std::string& path, PortSettings& out);
// Writes the port section under the file's lock, keeping any other section of the file. False
// with the system's reason in `error` (when given) if it could not be saved.
bool savePortSettings(const std::string& path, const PortSettings& p, std::string* error = nullptr);

// The kept settings (Yavlo.ini or memory); false when there are none.
bool recallPortSettings(const PortContext& c, PortSettings& out);
// False when Yavlo.ini could not be written; that is reported in the status line (WARN6, the
// file and the system's reason).
bool keepPortSettings(const PortContext& c, const PortSettings& p);
// Forgets the kept settings (the next start scans again).
void forgetPortSettings(const PortContext& c);

// /dev/pts/N, /dev/ptmx and /dev/tty: terminals of other programs, never scanned or numbered;
// used only when named explicitly.
bool isPseudoTerminal(const std::string& device);

// Opens the working port with its settings and, on success, sets the time-out, flushes both
// queues and installs the line callback. Returns the OpenComConfig result.
int openWorkingPort(const LinkContext& c);
// Start-up: recall, scan when COM1, open three times. Returns the result of the third open; a
// failure is reported at once (reportPortFailure) unless `reportFailure` is false, for a caller
// that reports it once its window is up.
int portStartup(const PortContext& c, bool reportFailure = true);
// The start-up failure: WARN1 under the WARN9 title, then the device and the system's reason.
void reportPortFailure(const LinkContext& c, int openResult);
// The automatic scan with the line settings of `p`; shows each number tried through
// UiPort::showScanPort. Pseudo-terminals are not tried. The first port that opens (else 1)
// becomes p.portNo, and p is kept (Yavlo.ini). Returns that port number.
int scanPorts(const PortContext& c, PortSettings& p);

// What the search of the port-settings window found.
struct PortSearchResult {
    int portNo = 1;
    bool found = false; // a port above 1 could be opened
    std::string device; // the device behind portNo (may be empty)
};
// The port-settings window's search: scanPorts on the settings the window shows, after which
// the working port is exactly as before (reopened with its callback when it was open), so that a
// search followed by Cancel leaves a live link.
PortSearchResult searchPorts(const PortContext& c, PortSettings& shown);
// The window's OK: returns true when applied (the window closes), false when the open failed
// (the error has been shown under WARN1 and the window stays open).
bool applyPortSettings(const PortContext& c, const PortSettings& chosen);

} // namespace yavlo::link
