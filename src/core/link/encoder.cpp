#include "core/link/encoder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "core/device/traits.h"
#include "core/session.h"

namespace yavlo::link {

namespace {

constexpr std::size_t kTxMax = 1027; // characters of txBuf, without the terminator
constexpr std::size_t kSetIdMax = 11;
constexpr std::size_t kRhCaliZMax = 9;
constexpr std::size_t kRhCaliSMax = 8;

#if defined(__GNUC__)
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
#endif
std::string format(const char* fmt, ...) {
    char buf[128];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    if (n < 0) return {};
    return std::string(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

// A text field of a command must stay one field: no blank, no control character (a CR would
// even end the command early), and within its capacity.
bool isWireField(const std::string& text, std::size_t capacity) {
    if (text.size() > capacity) return false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 0x7F) return false;
    }
    return true;
}

std::string alarmCommand(const setup::LoggerSetting& r, int deviceType) {
    const auto& H = r.lpHighLimit;
    const auto& L = r.lpLowLimit;
    using device::AlarmCommand;
    switch (device::modelTraits(deviceType).alarmCommand) {
    case AlarmCommand::Temperature:
        return format("A %d %d\r", H[0], L[0]);
    case AlarmCommand::TemperatureOrHumidity:
        // The unit letter's case picks the pair: lower case sets the humidity limits.
        if (r.lpUnit >= 'a') return format("A %d %d\r", H[2], L[2]);
        return format("A %d %d\r", H[0], L[0]);
    case AlarmCommand::TwoTemperatures:
        return format("A %d %d %d %d\r", H[0], L[0], H[1], L[1]);
    case AlarmCommand::TemperatureHumidity:
        return format("A %d %d %d %d\r", H[0], L[0], H[2], L[2]);
    case AlarmCommand::All:
        return format("A %d %d %d %d %d %d\r", H[0], L[0], H[1], L[1], H[2], L[2]);
    case AlarmCommand::None:
        break;
    }
    return {};
}

std::string calibrationCommand(const Session& s) {
    const auto& d = s.logger.tempCaliData;
    switch (device::modelTraits(s.logger.currDeviceId).calibration) {
    case device::Calibration::ThreePoints:
        return format("R %d %d %d %d %d\r", d[0], d[1], d[2], d[3], d[4]);
    case device::Calibration::Humidity:
        if (!isWireField(s.logger.rhCaliZstr, kRhCaliZMax) ||
            !isWireField(s.logger.rhCaliSstr, kRhCaliSMax))
            return {};
        return format("R %s %s\r", s.logger.rhCaliZstr.c_str(), s.logger.rhCaliSstr.c_str());
    case device::Calibration::None:
        break;
    }
    return {};
}

} // namespace

std::string buildCommand(Session& s, char letter) {
    setup::LoggerSetting& r = s.setting;
    switch (letter) {
    case 'I':
    case 'M':
    case 't':
    case 'D':
    case 'Q':
    case 'r':
        return std::string{letter, '\r'};
    case 'C':
        // The logger keeps the corrected form: a second pass leaves it unchanged.
        r.rtcValue = pc2Log(r.rtcValue, s.logger.eVersion);
        return format("C %d\r", static_cast<int32_t>(r.rtcValue));
    case 'S':
        r.lpSchedule = pc2Log(r.lpSchedule, s.logger.eVersion);
        return format("S %d %c %d %d\r", r.lpSampleRate, r.lpUnit,
                      static_cast<int32_t>(r.lpSchedule), r.lpSamplePoints);
    case 'J':
        if (!isWireField(r.lpSetId, kSetIdMax)) return {};
        return format("J %s %d\r", r.lpSetId.c_str(), r.lpSleep);
    case 'A':
        return alarmCommand(r, s.logger.currDeviceId);
    case 'R':
        return calibrationCommand(s);
    default:
        return {};
    }
}

bool sendCommand(Session& s, char letter) {
    const std::string text = buildCommand(s, letter);
    if (text.empty()) return false;
    txCommand(s, text);
    return true;
}

void txCommand(Session& s, const std::string& text) {
    std::string& tx = s.link.txBuf;
    tx.assign(text, 0, std::min(text.size(), kTxMax));
    // Up to the terminator: an embedded NUL ends the command as it would a C text.
    const std::size_t n = std::strlen(tx.c_str());
    s.serial.ComWrt(s.port.portNo, tx.data(), static_cast<int>(n));
}

} // namespace yavlo::link
