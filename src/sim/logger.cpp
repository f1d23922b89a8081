/*
 * SimLogger turns command lines from the PC into answer bytes and produces a sample stream one
 * line at a time. The constructor takes device type and version from the model text and bounds the
 * configured values. command() splits a line into fields and dispatches on its first letter:
 * setting commands (C, J, S, A, R) change state that later answers (M, r) and the stream report.
 * "D" or startUnasked() starts a stream, and the caller then calls nextStreamLine() until it
 * returns false. Readings come from waveforms indexed by sample number, with the random walks
 * cached in mutable members.
 */
#include "sim/logger.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/clock.h"
#include "core/device/models.h"
#include "core/device/probe.h"
#include "core/device/traits.h"

namespace yavlo::sim {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Fields separated by single spaces; two spaces in a row give an empty field, as the PC's
// formats produce for an empty identifier.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t sp = line.find(' ', pos);
        // When no space is left, substr(pos, npos) takes the rest of the line.
        out.push_back(line.substr(pos, sp == std::string_view::npos ? sp : sp - pos));
        if (sp == std::string_view::npos) break;
        pos = sp + 1;
    }
    return out;
}

// A leading '+' is dropped because from_chars rejects it. The whole text must be consumed, so
// "12x" fails, and so do empty text and out-of-range values. For an unsigned T, a minus sign also
// fails. On failure `out` is not meant to be used.
template <typename T> bool toNumber(std::string_view text, T& out) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Integer hash that scatters an index over 32 bits. The same index always gives the same value, so
// the walk steps depend only on the sample number.
uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Lines a confused device might send; none begins with an answer word.
constexpr std::string_view kGarbage[] = {"x\r", "?? 17 zz\r", "\nQUIET 5\r", "#\x01\x7f junk!\r",
                                         "12 34 56\r"};

} // namespace

// An id longer than 10 characters is cut to 10, a negative sample count becomes 0, and an interval
// of 70000 becomes 65535. Both clock values are passed through pc2Log with this model's version.
SimLogger::SimLogger(SimConfig config, uint32_t now) : cfg_(std::move(config)), now_(now) {
    const device::Identification ident = device::identifyModel(cfg_.model);
    deviceType_ = ident.deviceType;
    version_ = ident.version;
    id_ = cfg_.id.substr(0, 10);
    samples_ = std::max(0, cfg_.samples);
    interval_ = std::clamp(cfg_.interval, 1, 65535);
    unit_ = cfg_.unit;
    startLog_ = pc2Log(cfg_.start, version_);
    clockLog_ = pc2Log(now, version_);
}

int SimLogger::valuesPerSample() const {
    return device::valuesPerSample(deviceType_);
}

// For example "i YS000001 K113\r". An empty id leaves two spaces in a row.
std::string SimLogger::identityAnswer() const {
    return "i " + id_ + " " + cfg_.model + "\r";
}

// The count is in values, not samples: 100 samples of a two-value model report 200. The start goes
// out as two 4-digit hex words, high word first: 0x12345678 gives "1234 5678".
std::string SimLogger::scheduleAnswer() const {
    char buf[96];
    const long count = static_cast<long>(samples_) * valuesPerSample();
    // The interval goes out as a signed 16-bit number; the PC restores values above 32767.
    const int wireInterval = static_cast<int16_t>(static_cast<uint16_t>(interval_));
    std::snprintf(buf, sizeof buf, "m %ld %d %c %04X %04X\r", count, wireInterval, unit_,
                  static_cast<unsigned>(startLog_ >> 16),
                  static_cast<unsigned>(startLog_ & 0xFFFF));
    return buf;
}

// With the defaults, a three-point model answers "r 144 1000 2000 3000 4667\r". Humidity models
// send the two stored texts as they were set. Any other model gets an empty answer, so "r" goes
// unanswered.
std::string SimLogger::calibrationAnswer() const {
    const device::Calibration calibration = device::modelTraits(deviceType_).calibration;
    if (calibration == device::Calibration::ThreePoints) {
        std::string s = "r";
        for (int v : tempCali_) {
            s += ' ';
            s += std::to_string(v);
        }
        s += '\r';
        return s;
    }
    if (calibration == device::Calibration::Humidity)
        return "r " + rhCaliZ_ + " " + rhCaliS_ + "\r";
    return {};
}

// The caller has already removed the CR; leading and trailing newlines and spaces are stripped
// here. Letters are case-sensitive: "t" and "r" are lower case, the others upper case.
std::string SimLogger::command(std::string_view line) {
    while (!line.empty() && (line.front() == '\n' || line.front() == ' ')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) return {};
    const char letter = line.front();
    // A single letter is accepted, but "Dx" is not.
    if (line.size() > 1 && line[1] != ' ') return {}; // not a command word
    // The check comes before any state change, so a silenced "D" starts no stream and a silenced
    // "S" changes nothing.
    if (cfg_.silent.find(letter) != std::string::npos) return {};
    const std::vector<std::string_view> f = splitFields(line);

    switch (letter) {
    case 'I':
        return identityAnswer();
    case 'M':
        return scheduleAnswer();
    case 't':
        return cfg_.locked ? "t 1\r" : "t 0\r";
    case 'r':
        return calibrationAnswer();
    case 'D':
        streaming_ = true;
        askedStream_ = true;
        streamIndex_ = 0;
        // With stopAfter set, extraLines is ignored. Otherwise 100 samples with extraLines 3 give
        // 103 lines. Each "D" restarts at sample 0 and takes over any unasked stream.
        streamLimit_ =
            cfg_.stopAfter >= 0 ? std::min(samples_, cfg_.stopAfter) : samples_ + cfg_.extraLines;
        if (streamLimit_ == 0) streaming_ = false;
        return {};
    case 'Q':
        streaming_ = false;
        return ">\r";
    case 'C': {
        uint32_t t = 0;
        // Exactly one field must follow the letter. The value is stored as received, with no
        // pc2Log conversion.
        if (f.size() != 2 || !toNumber(f[1], t)) return {};
        clockLog_ = t;
        return ">\r";
    }
    case 'J': {
        int sleep = 0;
        if (f.size() != 3 || !toNumber(f[2], sleep)) return {};
        // An empty id field, as in "J  5", sets an empty id.
        id_ = std::string(f[1].substr(0, 10));
        sleep_ = sleep;
        return ">\r";
    }
    case 'S': {
        int rate = 0, code = 0;
        long long start = 0;
        // Form "S RATE UNIT START CODE". The unit may be any single character.
        if (f.size() != 5 || !toNumber(f[1], rate) || f[2].size() != 1 || !toNumber(f[3], start) ||
            !toNumber(f[4], code))
            return {};
        // Every check comes before any assignment, so a rejected command leaves all settings as
        // they were.
        if (rate < 1 || rate > 65535 || code < 0 || code >= static_cast<int>(kSampleCounts.size()))
            return {};
        interval_ = rate;
        unit_ = f[2][0];
        // A start mode instead of a time: the record starts now.
        startLog_ =
            start >= 0 && start <= 20 ? pc2Log(now_, version_) : static_cast<uint32_t>(start);
        // The code sets how many readings the memory holds, all channels together.
        samples_ = kSampleCounts[static_cast<std::size_t>(code)] / valuesPerSample();
        return ">\r";
    }
    case 'A': {
        // f always holds at least the letter, so n cannot underflow.
        const std::size_t n = f.size() - 1;
        // Only 2, 4 or 6 values are accepted. Slots not sent become zero: "A 1 2" stores {1, 2, 0,
        // 0, 0, 0}.
        if (n < 2 || n > alarms_.size() || n % 2 != 0) return {};
        std::array<int, 6> values{};
        for (std::size_t i = 0; i < n; ++i)
            if (!toNumber(f[i + 1], values[i])) return {};
        alarms_ = values;
        return ">\r";
    }
    case 'R': {
        const device::Calibration calibration = device::modelTraits(deviceType_).calibration;
        if (calibration == device::Calibration::ThreePoints) {
            std::array<int, 5> values{};
            if (f.size() != 6) return {};
            for (std::size_t i = 0; i < values.size(); ++i)
                if (!toNumber(f[i + 1], values[i])) return {};
            tempCali_ = values;
            return ">\r";
        }
        if (calibration == device::Calibration::Humidity) {
            if (f.size() != 3) return {};
            // The humidity values are kept as text, cut to 9 and 8 characters, and are not checked
            // as numbers.
            rhCaliZ_ = std::string(f[1].substr(0, 9));
            rhCaliS_ = std::string(f[2].substr(0, 8));
            return ">\r";
        }
        return {};
    }
    default:
        return {};
    }
}

// main calls this after every command. Only the first call acts, because unaskedDone_ is set even
// when a download is already streaming, and then no unasked stream is ever sent.
void SimLogger::startUnasked() {
    if (unaskedDone_ || cfg_.streamUnasked <= 0) return;
    unaskedDone_ = true;
    if (streaming_) return;
    streaming_ = true;
    // The damage options (shortLine, longLine, cutLast) test askedStream_, so they never touch
    // unasked lines.
    askedStream_ = false;
    streamIndex_ = 0;
    streamLimit_ = cfg_.streamUnasked;
}

double SimLogger::temperatureC(int index) const {
    switch (cfg_.wave) {
    case Wave::Ramp:
        // The ramp repeats every 100 samples: index 125 gives 20 + 25 × 0.1 = 22.5.
        return 20.0 + (index % 100) * 0.1;
    case Wave::Sine:
        // One period is 48 samples, swinging between 16 and 28 degrees.
        return 22.0 + 6.0 * std::sin(2.0 * kPi * index / 48.0);
    case Wave::Walk:
        // Asking for an earlier index restarts the walk from index 0 at 22.0. Because each step
        // depends only on its index, a given index yields the same value in any order of calls.
        if (index < walkIndex_ || walkIndex_ < 0) {
            walkIndex_ = 0;
            walkValue_ = 22.0;
        }
        while (walkIndex_ < index) {
            ++walkIndex_;
            // Steps range from -0.3 to +0.3 degrees.
            const int step = static_cast<int>(mix(static_cast<uint32_t>(walkIndex_)) % 7) - 3;
            walkValue_ = std::clamp(walkValue_ + step * 0.1, -20.0, 60.0);
        }
        return walkValue_;
    }
    return 20.0;
}

double SimLogger::humidityPercent(int index) const {
    // A series of its own: in the chart the humidity line never just repeats the temperature.
    switch (cfg_.wave) {
    case Wave::Ramp:
        // Rises from 40 to 59.6 and repeats every 50 samples.
        return 40.0 + (index % 50) * 0.4;
    case Wave::Sine:
        return 55.0 + 15.0 * std::sin(2.0 * kPi * index / 70.0 + 1.0);
    case Wave::Walk:
        if (index < rhWalkIndex_ || rhWalkIndex_ < 0) {
            rhWalkIndex_ = 0;
            rhWalkValue_ = 55.0;
        }
        while (rhWalkIndex_ < index) {
            ++rhWalkIndex_;
            // XORing the index before hashing makes these steps differ from the temperature walk's
            // at the same index. Steps range from -0.8 to +0.8, clamped to 10..95.
            const uint32_t r = mix(static_cast<uint32_t>(rhWalkIndex_) ^ 0x5BD1E995u);
            rhWalkValue_ =
                std::clamp(rhWalkValue_ + (static_cast<int>(r % 9) - 4) * 0.2, 10.0, 95.0);
        }
        return rhWalkValue_;
    }
    return 50.0;
}

int SimLogger::wireTemperature(double celsius) const {
    // Some models always send Celsius and leave Fahrenheit to the PC.
    const bool pcConverts = device::modelTraits(deviceType_).reportsCelsiusOnly;
    // Compared case-insensitively, so an "f" set by "S" also counts as Fahrenheit.
    const bool fahrenheit = std::toupper(static_cast<unsigned char>(unit_)) == 'F';
    const double t = fahrenheit && !pcConverts ? celsius * 1.8 + 32.0 : celsius;
    // Sent in rounded tenths: 22.5 °C in Fahrenheit is 72.5, sent as 725. Models that report
    // Celsius only send 225.
    return static_cast<int>(std::lround(t * 10.0));
}

std::array<int, 3> SimLogger::sampleValues(int index) const {
    const double t = temperatureC(index);
    // The second temperature channel always reads 3.5 degrees below the first.
    const double t2 = t - 3.5;
    const int rhWire = static_cast<int>(std::lround(humidityPercent(index) * 10.0));
    if (device::modelTraits(deviceType_).decoding == device::SampleDecoding::Thermistor) {
        // The thermistor models send converter counts: count = 5110 R / (5110 + R), R in 100 ohm.
        const double r100 = device::temp2Res(static_cast<float>(t), 'C') / 100.0;
        // For R = 10000 ohm, r100 = 100, so the count is 5110 × 100 / 5210 ≈ 98.08, sent as 98.
        const int count = static_cast<int>(std::lround(5110.0 * r100 / (5110.0 + r100)));
        return {std::clamp(count, 75, 5109), rhWire, 0};
    }
    switch (device::layoutOf(deviceType_)) {
    case device::kTempRh:
        return {wireTemperature(t), rhWire, 0};
    case device::kTwoTemp:
        return {wireTemperature(t), wireTemperature(t2), 0};
    case device::kTwoTempRh:
        return {wireTemperature(t), wireTemperature(t2), rhWire};
    // Layouts not listed fall back to one temperature; unused slots are always zero.
    default:
        return {wireTemperature(t), 0, 0};
    }
}

bool SimLogger::nextStreamLine(std::string& out) {
    // Also clears streaming_ when called after the end, so a late call stays harmless.
    if (!streaming_ || streamIndex_ >= streamLimit_) {
        streaming_ = false;
        return false;
    }
    // Garbage precedes samples 2, 7, 12 and so on, in asked and unasked streams alike. extraCount_
    // cycles through the garbage lines in turn.
    if (cfg_.garbage && streamIndex_ % 5 == 2) {
        out += kGarbage[static_cast<std::size_t>(extraCount_++) % std::size(kGarbage)];
    }
    // Overlong lines precede samples 5, 15, 25 and so on.
    if (cfg_.overlong && streamIndex_ % 10 == 5) {
        // Longer than the PC's 1024-byte line and made of tokens longer than 10 characters.
        out.append(kOverlongLength, 'Z');
        out += '\r';
    }
    const std::array<int, 3> v = sampleValues(streamIndex_);
    const std::size_t lineStart = out.size();
    // Lines of the download proper (not the unasked stream) may be damaged on purpose.
    const bool asked = askedStream_;
    const int values =
        asked && cfg_.shortLine == streamIndex_ + 1 ? valuesPerSample() - 1 : valuesPerSample();
    out += 'd';
    for (int i = 0; i < values; ++i) {
        ++valueCount_;
        out += ' ';
        // valueCount_ runs across all lines and streams. With errorsEvery 3, values 3, 6 and 9
        // become E1, E2 and E3, and value 30 gives (10 - 1) % 9 + 1 = 1, so E1 again.
        if (cfg_.errorsEvery > 0 && valueCount_ % cfg_.errorsEvery == 0) {
            out += 'E';
            out += std::to_string((valueCount_ / cfg_.errorsEvery - 1) % 9 + 1);
        } else {
            out += std::to_string(v[static_cast<std::size_t>(i)]);
        }
    }
    // A line that runs on far beyond any sample line, its start a good sample's.
    if (asked && cfg_.longLine == streamIndex_ + 1)
        while (out.size() - lineStart < static_cast<std::size_t>(kLongLineLength)) out += " 1";
    out += '\r';
    ++streamIndex_;
    // sent_ counts unasked and extra lines too, and unplugDue() relies on it.
    ++sent_;
    if (streamIndex_ >= streamLimit_) {
        streaming_ = false;
        // The logger falls silent in the middle of its last line.
        if (cfg_.cutLast && asked) out.resize(std::max(lineStart + 1, out.size() - 2));
    }
    return true;
}

} // namespace yavlo::sim
