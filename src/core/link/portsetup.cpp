/*
 * Keeps the serial line's settings, in the "Port" section of an ini file or only in memory, and
 * opens the working port with them. Startup recalls them, maps each port number to its device name
 * and, while the port is 1 and no device was named on the command line, scans for one. Every
 * successful open of the working port sets the one-second timeout, empties both queues and
 * installs the line callback, so received lines reach onLineReceived. The shared state is
 * `c.port`, `c.link.portOpen` and `c.link.portLost`, and the scan and apply steps update them.
 */
#include "core/link/portsetup.h"

#include <charconv>
#include <cstdio>
#include <functional>

#include "core/config/ini.h"
#include "core/files/lockedupdate.h"
#include "core/link/scheduler.h"

namespace yavlo::link {

namespace {

constexpr const char* kSection = "Port";

// The whole value must be a decimal int, so "9600x" or an empty value fails; on failure `out` is
// left as it was.
bool readInt(const config::IniFile& ini, const char* key, int& out) {
    const auto v = ini.get(kSection, key);
    if (!v) return false;
    int value = 0;
    const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), value);
    if (ec != std::errc() || end != v->data() + v->size()) return false;
    out = value;
    return true;
}

// The lambda holds its own copy of the context and passes each line received on the working port
// to onLineReceived.
void installLineCallback(const LinkContext& c) {
    c.serial.InstallComCallback(c.port.portNo, [c](int port) { onLineReceived(c, port); });
}

// Port numbers start at 1: `devices[i]` names the device of port i + 1.
void applyDevices(const LinkContext& c, const PortSettings& p) {
    for (int i = 0; i < kPortCount; ++i)
        c.serial.setPortDevice(i + 1, p.devices[static_cast<std::size_t>(i)]);
}

} // namespace

// All five line values must be present and valid, or `out` keeps its old contents. A file with
// StopBits=3 is rejected as a whole. A missing Device key keeps that port's default name.
bool loadPortSettings(const std::string& path, PortSettings& out) {
    config::IniFile ini;
    if (ini.load(path) != config::IniFile::Status::Ok || !ini.has(kSection)) return false;
    PortSettings p;
    bool ok = readInt(ini, "PortNo", p.portNo) && readInt(ini, "BaudRate", p.baudRate) &&
              readInt(ini, "Parity", p.parity) && readInt(ini, "DataBits", p.dataBits) &&
              readInt(ini, "StopBits", p.stopBits);
    // Values outside what a serial port takes are not recalled: the defaults are safer.
    ok = ok && p.portNo >= 1 && p.portNo <= kPortCount && p.baudRate > 0 && p.parity >= 0 &&
         p.parity <= 4 && p.dataBits >= 5 && p.dataBits <= 8 &&
         (p.stopBits == 1 || p.stopBits == 2);
    if (!ok) return false;
    for (int i = 0; i < kPortCount; ++i) {
        if (auto d = ini.get(kSection, "Device" + std::to_string(i + 1)))
            p.devices[static_cast<std::size_t>(i)] = *d;
    }
    out = p;
    return true;
}

// `error` is filled only when saving fails and a pointer was given.
bool savePortSettings(const std::string& path, const PortSettings& p, std::string* error) {
    std::string reason;
    // Under the file's lock, read again and only the port section written anew: a section
    // another program keeps in the file stays.
    const bool saved = files::updateFile(
        path, config::IniFile::kMaxFileBytes,
        [&p](std::string& bytes, std::string&) {
            config::IniFile ini;
            ini.loadData(bytes);
            // The section is rewritten whole, in the order a new file has it.
            for (const std::string& key : ini.keys(kSection)) ini.remove(kSection, key);
            ini.set(kSection, "PortNo", std::to_string(p.portNo));
            ini.set(kSection, "BaudRate", std::to_string(p.baudRate));
            ini.set(kSection, "Parity", std::to_string(p.parity));
            ini.set(kSection, "DataBits", std::to_string(p.dataBits));
            ini.set(kSection, "StopBits", std::to_string(p.stopBits));
            for (int i = 0; i < kPortCount; ++i) {
                const std::string& d = p.devices[static_cast<std::size_t>(i)];
                // An empty device name writes no key, so a later load keeps that port's default.
                if (!d.empty()) ini.set(kSection, "Device" + std::to_string(i + 1), d);
            }
            bytes = ini.text();
            return true;
        },
        reason);
    if (!saved && error) *error = reason;
    return saved;
}

// With the in-memory store, nothing kept yet reads as no recalled settings.
bool recallPortSettings(const PortContext& c, PortSettings& out) {
    const PortSettingsStore& store = c.kept;
    if (!store.inMemoryOnly) return loadPortSettings(c.paths.portIniPath(), out);
    if (!store.kept) return false;
    out = *store.kept;
    return true;
}

// A failed save is reported to the user with the file's path and the reason, and false is
// returned.
bool keepPortSettings(const PortContext& c, const PortSettings& p) {
    PortSettingsStore& store = c.kept;
    if (store.inMemoryOnly) {
        store.kept = p;
        return true;
    }
    const std::string path = c.paths.portIniPath();
    std::string error;
    if (savePortSettings(path, p, &error)) return true;
    c.link.ui.sendWarnMessage(c.link.warn(Warn::CannotCreateFile) + " " + path + ": " + error);
    return false;
}

// The error text of the removal is not passed on.
void forgetPortSettings(const PortContext& c) {
    PortSettingsStore& store = c.kept;
    std::string error;
    if (store.inMemoryOnly)
        store.kept.reset();
    else
        files::removeFile(c.paths.portIniPath(), error);
}

bool isPseudoTerminal(const std::string& device) {
    return device.starts_with("/dev/pts/") || device == "/dev/ptmx" || device == "/dev/tty";
}

// On failure the negative result is returned with `portOpen` false and no callback installed.
int openWorkingPort(const LinkContext& c) {
    const PortSettings& p = c.port;
    const int r = c.serial.OpenComConfig(p.portNo, p.baudRate, p.parity, p.dataBits, p.stopBits,
                                         kWorkQueue, kWorkQueue);
    c.link.portOpen = r >= 0;
    if (r < 0) return r;
    c.serial.SetComTime(p.portNo, 1.0);
    c.serial.FlushInQ(p.portNo);
    c.serial.FlushOutQ(p.portNo);
    installLineCallback(c);
    return r;
}

// A recalled port wins over the current one unless a device was named on the command line; then
// only the line settings are taken.
int portStartup(const PortContext& pc, bool reportFailure) {
    const LinkContext& c = pc.link;
    PortSettings recalled;
    if (recallPortSettings(pc, recalled)) {
        // A device named on the command line stays what it is; the line settings are recalled.
        if (pc.namedOnCommandLine) {
            recalled.portNo = c.port.portNo;
            const auto i = static_cast<std::size_t>(c.port.portNo - 1);
            recalled.devices[i] = c.port.devices[i];
        }
        c.port = recalled;
    }
    applyDevices(c, c.port);
    // Port 1 counts as none found yet: scanPorts leaves 1 when no other port opens.
    if (c.port.portNo == 1 && !pc.namedOnCommandLine) scanPorts(pc, c.port);

    // Only the third open counts: some adapters need a few opens to settle.
    const PortSettings& p = c.port;
    int r = 0;
    // Before each reopen the previous open is closed, so `r` holds only the third open's result.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) c.serial.CloseCom(p.portNo);
        r = c.serial.OpenComConfig(p.portNo, p.baudRate, p.parity, p.dataBits, p.stopBits,
                                   kWorkQueue, kWorkQueue);
    }
    c.link.portOpen = r >= 0;
    if (r < 0) {
        if (reportFailure) reportPortFailure(c, r);
        return r;
    }
    c.serial.SetComTime(p.portNo, 1.0);
    c.serial.FlushInQ(p.portNo);
    c.serial.FlushOutQ(p.portNo);
    installLineCallback(c);
    return r;
}

void reportPortFailure(const LinkContext& c, int openResult) {
    // The reason goes into the text: a window manager cuts long titles.
    c.ui.messagePopup(c.warn(Warn::ProgramTitle), c.warn(Warn::PortUnavailable) + "\n\n" +
                                                      c.serial.GetRS232ErrorString(openResult));
}

// Each port is opened with the scan queue sizes and closed again after 0.2 s. The first port that
// opens takes the place of 1, except that port 1 itself never does. Example: ports 1 and 3 open,
// so 3 is chosen; only port 1 opens, so 1 stays.
int scanPorts(const PortContext& pc, PortSettings& p) {
    const LinkContext& c = pc.link;
    c.ui.messagePopup(c.warn(Warn::PortSearchTitle), c.warn(Warn::PortSearchPrompt));
    for (int i = 0; i < 3; ++i) c.ui.wait(1.0);
    p.portNo = 1;
    for (int port = 1; port <= kPortCount; ++port) {
        c.ui.showScanPort(port, true);
        // Another program's terminal must never receive a logger command.
        if (isPseudoTerminal(c.serial.portDevice(port))) continue;
        const int r = c.serial.OpenComConfig(port, p.baudRate, p.parity, p.dataBits, p.stopBits,
                                             kScanQueue, kScanQueue);
        if (r >= 0 && p.portNo == 1) p.portNo = port;
        c.ui.wait(0.2);
        c.serial.CloseCom(port);
    }
    // The working port was closed too when its turn came.
    c.link.portOpen = false;
    c.ui.showScanPort(p.portNo, false);
    // The result becomes the recalled settings, so the next startup can skip the scan.
    keepPortSettings(pc, p);
    return p.portNo;
}

PortSearchResult searchPorts(const PortContext& pc, PortSettings& shown) {
    const LinkContext& c = pc.link;
    const bool wasOpen = c.link.portOpen;
    PortSearchResult result;
    result.portNo = scanPorts(pc, shown);
    // Since scanPorts leaves 1 when nothing else opened, only a higher port counts as found.
    result.found = result.portNo > 1;
    result.device = c.serial.portDevice(result.portNo);
    // The scan closed every port, the working one too: until OK applies another, the link goes
    // on where it was. A command left waiting times out as usual.
    if (wasOpen && openWorkingPort(c) >= 0) c.link.portLost = false;
    return result;
}

bool applyPortSettings(const PortContext& pc, const PortSettings& chosen) {
    const LinkContext& c = pc.link;
    PortSettings& p = c.port;
    // Data bits, parity and stop bits are taken before the open, so they stay even if it fails.
    // Port number, baud rate and devices are taken only after the open succeeds.
    p.dataBits = chosen.dataBits;
    p.parity = chosen.parity;
    p.stopBits = chosen.stopBits;
    c.serial.CloseCom(p.portNo);
    c.link.portOpen = false;
    applyDevices(c, chosen);
    const int r = c.serial.OpenComConfig(chosen.portNo, chosen.baudRate, p.parity, p.dataBits,
                                         p.stopBits, kWorkQueue, kWorkQueue);
    // On failure the working port stays closed with `portOpen` false until another open succeeds.
    if (r < 0) {
        c.ui.messagePopup(c.warn(Warn::PortUnavailable),
                          c.warn(Warn::PortUnavailable) + "\n\n" + c.serial.GetRS232ErrorString(r));
        return false;
    }
    p.portNo = chosen.portNo;
    p.baudRate = chosen.baudRate;
    p.devices = chosen.devices;
    c.link.portOpen = true;
    c.link.portLost = false;
    c.serial.SetComTime(p.portNo, 1.0);
    c.serial.FlushInQ(p.portNo);
    c.serial.FlushOutQ(p.portNo);
    installLineCallback(c);
    char text[160];
    // A message too long for the buffer is cut to 159 characters.
    std::snprintf(text, sizeof text, "COM%d %s", p.portNo, c.msg(Msg::PortOpened).c_str());
    c.ui.sendUserMessage(text);
    // The logger on the new port is unknown, so its identity, schedule and status are asked again.
    c.link.requestIdentification();
    lockSettings(c);
    c.ui.showId("ID=");
    keepPortSettings(pc, p);
    return true;
}

} // namespace yavlo::link
