/*
 * Numbers the serial devices behind ports 1 to 16 and turns a port number back into a device path.
 * fromDevices drops empty and pseudo-terminal paths, sorts the rest with numberedBefore (group,
 * then natural name order, then full path), removes duplicates and fills detected_ in that order.
 * detect feeds it the system's port list, or on Windows only the COMn names. device and portOf
 * check overrides_ before detected_. Every per-port accessor takes a 1-based number and gives an
 * empty text or 0 when the number is out of range.
 */
#include "serial/portmap.h"

#include <QSerialPortInfo>
#include <algorithm>
#include <cctype>
#include <string_view>

#include "core/link/portsetup.h"

namespace yavlo::serial {

namespace {

// Only '/' counts as a separator: "/dev/ttyUSB0" gives "ttyUSB0", and a path without one is
// returned whole.
std::string_view baseName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool startsWith(std::string_view s, std::string_view prefix) {
    // substr clamps to the size of s, so an s shorter than the prefix compares unequal instead of
    // throwing.
    return s.substr(0, prefix.size()) == prefix;
}

// 0 built-in UARTs, 1 USB adapters, 2 everything else.
int groupOf(std::string_view path) {
    // Grouping uses the last path component only, so "/dev/ttyS0" and "COM3" both fall in group 0.
    const auto name = baseName(path);
    if (startsWith(name, "ttyS") || startsWith(name, "COM")) return 0;
    if (startsWith(name, "ttyUSB") || startsWith(name, "ttyACM") || startsWith(name, "cu.usb") ||
        startsWith(name, "tty.usb"))
        return 1;
    return 2;
}

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Names compared with runs of digits taken as numbers: ttyUSB2 < ttyUSB10. Returns <0, 0, >0.
int naturalCompare(std::string_view a, std::string_view b) {
    // i and j advance separately because digit runs of different lengths are consumed as one unit
    // each.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && isDigit(a[ie])) ++ie;
            while (je < b.size() && isDigit(b[je])) ++je;
            auto da = a.substr(i, ie - i), db = b.substr(j, je - j);
            while (da.size() > 1 && da.front() == '0') da.remove_prefix(1);
            while (db.size() > 1 && db.front() == '0') db.remove_prefix(1);
            // After the zeros are stripped, the longer run is the bigger number. This is decided
            // without converting, so long runs cannot overflow. For "ttyUSB2" and "ttyUSB10", "2"
            // has size 1 and "10" has size 2, so the result is -1.
            if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db); c != 0) return c;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // When one name is a prefix of the other, the shorter name sorts first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

} // namespace

bool PortMap::numberedBefore(const std::string& a, const std::string& b) {
    const int ga = groupOf(a), gb = groupOf(b);
    if (ga != gb) return ga < gb;
    if (const int c = naturalCompare(baseName(a), baseName(b)); c != 0) return c < 0;
    // Only identical strings compare equal here, which keeps the order strict for std::sort and
    // lets std::unique below drop only true duplicates.
    return a < b; // same name in different folders: any fixed order
}

PortMap PortMap::fromDevices(std::vector<std::string> devices, bool windows) {
    PortMap map;
    if (windows) {
        // The list is ignored here; port n is always "COMn".
        for (int n = 1; n <= kPorts; ++n) map.detected_[n - 1] = "COM" + std::to_string(n);
        return map;
    }
    // Other programs' terminals are never numbered: the scan would write to them.
    devices.erase(
        std::remove_if(devices.begin(), devices.end(),
                       [](const std::string& d) { return d.empty() || link::isPseudoTerminal(d); }),
        devices.end());
    std::sort(devices.begin(), devices.end(), numberedBefore);
    // The sort above must come first, because std::unique removes only adjacent duplicates.
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    // Devices past the sixteenth get no number, and slots with no device stay empty.
    for (std::size_t i = 0; i < devices.size() && i < map.detected_.size(); ++i)
        map.detected_[i] = devices[i];
    return map;
}

PortMap PortMap::detect() {
#ifdef Q_OS_WIN
    return fromDevices({}, true);
#else
    std::vector<std::string> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices.push_back(info.systemLocation().toStdString());
    return fromDevices(std::move(devices), false);
#endif
}

std::string PortMap::device(int port) const {
    if (!inRange(port)) return {};
    const auto& o = overrides_[static_cast<std::size_t>(port - 1)];
    return o.empty() ? detected_[static_cast<std::size_t>(port - 1)] : o;
}

std::string PortMap::detected(int port) const {
    return inRange(port) ? detected_[static_cast<std::size_t>(port - 1)] : std::string();
}

int PortMap::portOf(const std::string& dev) const {
    // Ports with no device hold empty texts, so an empty query would otherwise match the first
    // free port.
    if (dev.empty()) return 0;
    // If two ports resolve to the same device, the lowest port number is returned.
    for (int n = 1; n <= kPorts; ++n)
        if (device(n) == dev) return n;
    return 0;
}

void PortMap::setOverride(int port, const std::string& dev) {
    // Out-of-range numbers are ignored without a report.
    if (inRange(port)) overrides_[static_cast<std::size_t>(port - 1)] = dev;
}

std::string PortMap::overrideOf(int port) const {
    return inRange(port) ? overrides_[static_cast<std::size_t>(port - 1)] : std::string();
}

} // namespace yavlo::serial
