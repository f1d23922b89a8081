#include "core/link/portsetup.h"

#include <charconv>
#include <cstdio>
#include <functional>

#include "core/config/ini.h"
#include "core/files/lockedupdate.h"
#include "core/link/scheduler.h"
#include "core/session.h"

namespace yavlo::link {

namespace {

constexpr const char* kSection = "Port";

bool readInt(const config::IniFile& ini, const char* key, int& out) {
    const auto v = ini.get(kSection, key);
    if (!v) return false;
    int value = 0;
    const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), value);
    if (ec != std::errc() || end != v->data() + v->size()) return false;
    out = value;
    return true;
}

void installLineCallback(Session& s) {
    s.serial.InstallComCallback(s.port.portNo, [&s](int port) { comPortCharDetCallBack(s, port); });
}

void applyDevices(Session& s, const PortSettings& p) {
    for (int i = 0; i < kPortCount; ++i)
        s.serial.setPortDevice(i + 1, p.devices[static_cast<std::size_t>(i)]);
}

} // namespace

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
                if (!d.empty()) ini.set(kSection, "Device" + std::to_string(i + 1), d);
            }
            bytes = ini.text();
            return true;
        },
        reason);
    if (!saved && error) *error = reason;
    return saved;
}

bool recallPortSettings(const Session& s, PortSettings& out) {
    const PortSettingsStore& store = s.portSettingsStore;
    if (!store.inMemoryOnly) return loadPortSettings(s.paths.portIniPath(), out);
    if (!store.kept) return false;
    out = *store.kept;
    return true;
}

bool keepPortSettings(Session& s, const PortSettings& p) {
    PortSettingsStore& store = s.portSettingsStore;
    if (store.inMemoryOnly) {
        store.kept = p;
        return true;
    }
    const std::string path = s.paths.portIniPath();
    std::string error;
    if (savePortSettings(path, p, &error)) return true;
    s.ui.sendWarnMessage(s.warn(Warn::CannotCreateFile) + " " + path + ": " + error);
    return false;
}

void forgetPortSettings(Session& s) {
    PortSettingsStore& store = s.portSettingsStore;
    std::string error;
    if (store.inMemoryOnly)
        store.kept.reset();
    else
        files::removeFile(s.paths.portIniPath(), error);
}

bool isPseudoTerminal(const std::string& device) {
    return device.starts_with("/dev/pts/") || device == "/dev/ptmx" || device == "/dev/tty";
}

int openWorkingPort(Session& s) {
    const PortSettings& p = s.port;
    const int r = s.serial.OpenComConfig(p.portNo, p.baudRate, p.parity, p.dataBits, p.stopBits,
                                         kWorkQueue, kWorkQueue);
    s.portOpen = r >= 0;
    if (r < 0) return r;
    s.serial.SetComTime(p.portNo, 1.0);
    s.serial.FlushInQ(p.portNo);
    s.serial.FlushOutQ(p.portNo);
    installLineCallback(s);
    return r;
}

int portStartup(Session& s, bool reportFailure) {
    PortSettings recalled;
    if (recallPortSettings(s, recalled)) {
        // A device named on the command line stays what it is; the line settings are recalled.
        if (s.skipPortScan) {
            recalled.portNo = s.port.portNo;
            const auto i = static_cast<std::size_t>(s.port.portNo - 1);
            recalled.devices[i] = s.port.devices[i];
        }
        s.port = recalled;
    }
    applyDevices(s, s.port);
    if (s.port.portNo == 1 && !s.skipPortScan) Get_ComPort(s, s.port);

    // Only the third open counts: some adapters need a few opens to settle.
    const PortSettings& p = s.port;
    int r = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) s.serial.CloseCom(p.portNo);
        r = s.serial.OpenComConfig(p.portNo, p.baudRate, p.parity, p.dataBits, p.stopBits,
                                   kWorkQueue, kWorkQueue);
    }
    s.portOpen = r >= 0;
    if (r < 0) {
        if (reportFailure) reportPortFailure(s, r);
        return r;
    }
    s.serial.SetComTime(p.portNo, 1.0);
    s.serial.FlushInQ(p.portNo);
    s.serial.FlushOutQ(p.portNo);
    installLineCallback(s);
    return r;
}

void reportPortFailure(Session& s, int openResult) {
    // The reason goes into the text: a window manager cuts long titles.
    s.ui.messagePopup(s.warn(Warn::ProgramTitle), s.warn(Warn::PortUnavailable) + "\n\n" +
                                                      s.serial.GetRS232ErrorString(openResult));
}

int Get_ComPort(Session& s, PortSettings& p) {
    s.ui.messagePopup(s.warn(Warn::PortSearchTitle), s.warn(Warn::PortSearchPrompt));
    for (int i = 0; i < 3; ++i) s.ui.wait(1.0);
    p.portNo = 1;
    for (int port = 1; port <= kPortCount; ++port) {
        s.ui.showScanPort(port, true);
        // Another program's terminal must never receive a logger command.
        if (isPseudoTerminal(s.serial.portDevice(port))) continue;
        const int r = s.serial.OpenComConfig(port, p.baudRate, p.parity, p.dataBits, p.stopBits,
                                             kScanQueue, kScanQueue);
        if (r >= 0 && p.portNo == 1) p.portNo = port;
        s.ui.wait(0.2);
        s.serial.CloseCom(port);
    }
    s.portOpen = false;
    s.ui.showScanPort(p.portNo, false);
    keepPortSettings(s, p);
    return p.portNo;
}

PortSearchResult searchPorts(Session& s, PortSettings& shown) {
    const bool wasOpen = s.portOpen;
    PortSearchResult result;
    result.portNo = Get_ComPort(s, shown);
    result.found = result.portNo > 1;
    result.device = s.serial.portDevice(result.portNo);
    // The scan closed every port, the working one too: until OK applies another, the link goes
    // on where it was. A command left waiting times out as usual.
    if (wasOpen && openWorkingPort(s) >= 0) s.link.portLost = false;
    return result;
}

bool applyPortSettings(Session& s, const PortSettings& chosen) {
    PortSettings& p = s.port;
    p.dataBits = chosen.dataBits;
    p.parity = chosen.parity;
    p.stopBits = chosen.stopBits;
    s.serial.CloseCom(p.portNo);
    s.portOpen = false;
    applyDevices(s, chosen);
    const int r = s.serial.OpenComConfig(chosen.portNo, chosen.baudRate, p.parity, p.dataBits,
                                         p.stopBits, kWorkQueue, kWorkQueue);
    if (r < 0) {
        s.ui.messagePopup(s.warn(Warn::PortUnavailable),
                          s.warn(Warn::PortUnavailable) + "\n\n" + s.serial.GetRS232ErrorString(r));
        return false;
    }
    p.portNo = chosen.portNo;
    p.baudRate = chosen.baudRate;
    p.devices = chosen.devices;
    s.portOpen = true;
    s.link.portLost = false;
    s.serial.SetComTime(p.portNo, 1.0);
    s.serial.FlushInQ(p.portNo);
    s.serial.FlushOutQ(p.portNo);
    installLineCallback(s);
    char text[160];
    std::snprintf(text, sizeof text, "COM%d %s", p.portNo, s.msg(Msg::PortOpened).c_str());
    s.ui.sendUserMessage(text);
    s.link.requestIdentification();
    SetLoggerDisable(s);
    s.ui.showId("ID=");
    keepPortSettings(s, p);
    return true;
}

} // namespace yavlo::link
