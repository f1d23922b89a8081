#include "core/link/encoder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "core/device/traits.h"

namespace yavlo::link {

namespace {

constexpr std::size_t kSentMax = 1027; // characters of a command text kept, without the NUL
constexpr std::size_t kIdMax = 11;
constexpr std::size_t kZeroMax = 9;
constexpr std::size_t kSlopeMax = 8;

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

struct Encoder {
    const Addressee& to;

    std::string operator()(const StartDownload&) const { return plainCommand('D'); }
    std::string operator()(const ReadCalibration&) const { return plainCommand('r'); }
    std::string operator()(const SetClock& c) const {
        // Old firmware keeps its own form of the time; a second pass would leave it unchanged.
        return format("C %d\r", static_cast<int32_t>(pc2Log(c.time, to.firmwareVersion)));
    }
    std::string operator()(const SetRecording& r) const {
        return format("S %d %c %d %d\r", r.interval, r.unit,
                      static_cast<int32_t>(pc2Log(r.start, to.firmwareVersion)), r.samplePoints);
    }
    std::string operator()(const SetIdentifier& j) const {
        if (!isWireField(j.id, kIdMax)) return {};
        return format("J %s %d\r", j.id.c_str(), j.sleep);
    }
    std::string operator()(const SetAlarmLimits& a) const {
        const auto& H = a.high;
        const auto& L = a.low;
        using device::AlarmCommand;
        switch (device::modelTraits(to.deviceType).alarmCommand) {
        case AlarmCommand::Temperature:
            return format("A %d %d\r", H[0], L[0]);
        case AlarmCommand::TemperatureOrHumidity:
            // The unit letter's case picks the pair: lower case sets the humidity limits.
            if (a.unit >= 'a') return format("A %d %d\r", H[2], L[2]);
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
    std::string operator()(const WriteCalibration& w) const {
        const auto& d = w.points;
        switch (device::modelTraits(to.deviceType).calibration) {
        case device::Calibration::ThreePoints:
            return format("R %d %d %d %d %d\r", d[0], d[1], d[2], d[3], d[4]);
        case device::Calibration::Humidity:
            if (!isWireField(w.zero, kZeroMax) || !isWireField(w.slope, kSlopeMax)) return {};
            return format("R %s %s\r", w.zero.c_str(), w.slope.c_str());
        case device::Calibration::None:
            break;
        }
        return {};
    }
};

} // namespace

std::string plainCommand(char letter) {
    return std::string{letter, '\r'};
}

std::string commandText(const Command& command, const Addressee& to) {
    return std::visit(Encoder{to}, command);
}

void transmit(const LinkContext& c, const std::string& text) {
    std::string& sent = c.link.lastSent;
    sent.assign(text, 0, std::min(text.size(), kSentMax));
    // Up to the terminator: an embedded NUL ends the command as it would a C text.
    const std::size_t n = std::strlen(sent.c_str());
    c.serial.ComWrt(c.port.portNo, sent.data(), static_cast<int>(n));
}

} // namespace yavlo::link
