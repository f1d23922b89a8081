#include "core/setup/presets.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/clock.h"
#include "core/config/ini.h"
#include "core/files/lockedupdate.h"

namespace yavlo::setup {

namespace {

// The keys of a preset section as the program writes them.
constexpr const char* kPoints = "POINTS";
constexpr const char* kHours = "Rate_Hour";
constexpr const char* kMinutes = "Rate_Min";
constexpr const char* kSeconds = "Rate_Sec";
constexpr const char* kMode = "Mode";
constexpr const char* kChannel = "CHANNEL";
constexpr const char* kHigh[3] = {"TEMP_HI", "TEMP2_HI", "RH_HI"};
constexpr const char* kLow[3] = {"TEMP_LO", "TEMP2_LO", "RH_LO"};
constexpr const char* kSchedule = "Schedule";

// What the limit fields can hold, rounded outward to the tenth.
constexpr double kLimitBound = 3276.8;

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Names compare as the ini library orders them: byte by byte, ignoring ASCII case.
bool lessNoCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
    });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// One line of the file: its bytes without the line end, and where the next line starts.
enum class LineKind { Blank, Comment, Section, Key, Other };
struct Line {
    std::size_t begin = 0, next = 0;
    LineKind kind = LineKind::Other;
    std::string_view name;  // section name
    std::string_view key;   // key
    std::string_view value; // value
};

std::vector<Line> splitLines(std::string_view bytes) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        Line l;
        l.begin = pos;
        const std::size_t nl = bytes.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? bytes.size() : nl;
        l.next = nl == std::string_view::npos ? bytes.size() : nl + 1;
        if (end > pos && bytes[end - 1] == '\r') --end;
        const std::string_view text = trim(bytes.substr(pos, end - pos));
        if (text.empty()) {
            l.kind = LineKind::Blank;
        } else if (text.front() == ';' || text.front() == '#') {
            l.kind = LineKind::Comment;
        } else if (text.front() == '[') {
            const std::size_t close = text.find(']');
            if (close != std::string_view::npos) {
                l.kind = LineKind::Section;
                l.name = trim(text.substr(1, close - 1));
            }
        } else if (const std::size_t eq = text.find('='); eq != std::string_view::npos) {
            l.kind = LineKind::Key;
            l.key = trim(text.substr(0, eq));
            l.value = trim(text.substr(eq + 1));
        }
        lines.push_back(l);
        pos = l.next;
    }
    return lines;
}

// The lines of the first section named `name`: [first, last) indexes of its body, and the index
// of its heading; heading == lines.size() when there is none.
struct SectionSpan {
    std::size_t heading, first, last;
};
SectionSpan findSection(const std::vector<Line>& lines, std::string_view name) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != LineKind::Section || !equalsNoCase(lines[i].name, name)) continue;
        std::size_t j = i + 1;
        while (j < lines.size() && lines[j].kind != LineKind::Section) ++j;
        return {i, i + 1, j};
    }
    return {lines.size(), lines.size(), lines.size()};
}

bool readInt(std::string_view text, int min, int max, int& out) {
    int v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < min || v > max)
        return false;
    out = v;
    return true;
}

// "%.16g", but with a point whatever the C locale of the program says.
std::string realText(double v) {
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 16);
    return std::string(buf, r.ptr);
}

// A value is held as the file's 16 digits can keep it: a hand-typed value with more digits would
// otherwise read back as another preset after the next save.
bool readReal(std::string_view text, double& out) {
    double v = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
        return false;
    const std::string kept = realText(v);
    std::from_chars(kept.data(), kept.data() + kept.size(), v);
    out = v;
    return true;
}

std::string intText(int v) {
    return std::to_string(v);
}

// The key = value pairs a preset writes, in the order they are set.
std::vector<std::pair<std::string, std::string>> presetValues(const Preset& p) {
    std::vector<std::pair<std::string, std::string>> out;
    auto add = [&out](const char* key, const std::optional<std::string>& v) {
        if (v) out.emplace_back(key, *v);
    };
    auto i = [](const std::optional<int>& v) {
        return v ? std::optional<std::string>(intText(*v)) : std::nullopt;
    };
    auto r = [](const std::optional<double>& v) {
        return v ? std::optional<std::string>(realText(*v)) : std::nullopt;
    };
    add(kPoints, i(p.samplePointsPosition));
    add(kHours, i(p.hours));
    add(kMinutes, i(p.minutes));
    add(kSeconds, i(p.seconds));
    add(kMode, i(p.startModePosition));
    add(kChannel, i(p.alarmChannelPosition));
    for (std::size_t c = 0; c < 3; ++c) {
        add(kHigh[c], r(p.high[c]));
        add(kLow[c], r(p.low[c]));
    }
    if (p.schedule) add(kSchedule, realText(static_cast<double>(*p.schedule)));
    return out;
}

bool isPresetKey(std::string_view key) {
    for (const char* k : {kPoints, kHours, kMinutes, kSeconds, kMode, kChannel, kSchedule})
        if (equalsNoCase(key, k)) return true;
    for (std::size_t c = 0; c < 3; ++c)
        if (equalsNoCase(key, kHigh[c]) || equalsNoCase(key, kLow[c])) return true;
    return false;
}

// Reads one key into the preset; false when its value is not of the key's form and range.
bool readKey(std::string_view key, std::string_view value, Preset& p) {
    int n = 0;
    double v = 0.0;
    auto integer = [&](std::optional<int>& target, int min, int max) {
        if (!readInt(value, min, max, n)) return false;
        target = n;
        return true;
    };
    auto limit = [&](std::optional<double>& target) {
        if (!readReal(value, v) || v < -kLimitBound || v > kLimitBound) return false;
        target = v;
        return true;
    };
    constexpr int kAny = 0x7FFFFFFF;
    if (equalsNoCase(key, kPoints)) return integer(p.samplePointsPosition, -kAny, kAny);
    if (equalsNoCase(key, kHours)) return integer(p.hours, 0, 12);
    if (equalsNoCase(key, kMinutes)) return integer(p.minutes, 0, 59);
    if (equalsNoCase(key, kSeconds)) return integer(p.seconds, 0, 59);
    if (equalsNoCase(key, kMode)) return integer(p.startModePosition, -kAny, kAny);
    if (equalsNoCase(key, kChannel)) return integer(p.alarmChannelPosition, -kAny, kAny);
    for (std::size_t c = 0; c < 3; ++c) {
        if (equalsNoCase(key, kHigh[c])) return limit(p.high[c]);
        if (equalsNoCase(key, kLow[c])) return limit(p.low[c]);
    }
    if (equalsNoCase(key, kSchedule)) {
        // A clock code kept as a real: truncated to its whole seconds.
        if (!readReal(value, v) || v < 0.0 || v >= 4294967296.0) return false;
        p.schedule = static_cast<uint32_t>(v);
        return true;
    }
    return true; // a key of someone else's: not ours to judge
}

} // namespace

std::string presetSectionName(int deviceType) {
    std::string name = "#";
    name += std::to_string(deviceType);
    return name;
}

PresetRead readPreset(std::string_view bytes, int deviceType) {
    PresetRead out;
    // A NUL byte is no text file of ours: whatever it holds is not trusted.
    if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
        out.damagedLine =
            1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + nul, '\n'));
        return out;
    }
    const std::vector<Line> lines = splitLines(bytes);
    const SectionSpan span = findSection(lines, presetSectionName(deviceType));
    if (span.heading == lines.size()) return out;
    Preset p;
    std::vector<std::string_view> seen;
    for (std::size_t i = span.first; i < span.last; ++i) {
        const Line& l = lines[i];
        if (l.kind == LineKind::Blank || l.kind == LineKind::Comment) continue;
        // A cut or garbled line, or a value not of its key's form: the whole preset is not used.
        const auto damaged = [&] {
            out.damagedLine = static_cast<int>(i) + 1;
            return out;
        };
        if (l.kind != LineKind::Key) return damaged();
        // The first of repeated keys counts, as the ini reader takes it.
        if (std::any_of(seen.begin(), seen.end(),
                        [&](std::string_view k) { return equalsNoCase(k, l.key); }))
            continue;
        seen.push_back(l.key);
        if (!readKey(l.key, l.value, p)) return damaged();
    }
    out.preset = p;
    return out;
}

std::optional<Preset> parsePreset(std::string_view bytes, int deviceType) {
    return readPreset(bytes, deviceType).preset;
}

std::string withPreset(std::string_view bytes, int deviceType, const Preset& preset) {
    const std::string name = presetSectionName(deviceType);
    const std::vector<Line> lines = splitLines(bytes);
    const SectionSpan span = findSection(lines, name);

    // The section's keys: ours replaced, anybody else's kept; sorted as the ini library keeps
    // them, ignoring case.
    std::vector<std::pair<std::string, std::string>> keys = presetValues(preset);
    if (span.heading < lines.size()) {
        for (std::size_t i = span.first; i < span.last; ++i) {
            const Line& l = lines[i];
            if (l.kind != LineKind::Key || isPresetKey(l.key)) continue;
            const bool known = std::any_of(keys.begin(), keys.end(), [&](const auto& kv) {
                return equalsNoCase(kv.first, l.key);
            });
            if (!known) keys.emplace_back(std::string(l.key), std::string(l.value));
        }
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return lessNoCase(a.first, b.first); });
    std::string block = "[" + name + "]\r\n";
    for (const auto& [k, v] : keys) block += k + " = " + v + "\r\n";

    std::string out;
    out.reserve(bytes.size() + block.size() + 4);
    if (span.heading < lines.size()) {
        // Replaced up to its last key line; the blank lines and comments after it stay, so the
        // separation from the next section is kept as it was.
        std::size_t end = lines[span.heading].next;
        for (std::size_t i = span.first; i < span.last; ++i)
            if (lines[i].kind != LineKind::Blank && lines[i].kind != LineKind::Comment)
                end = lines[i].next;
        out.append(bytes.substr(0, lines[span.heading].begin));
        out += block;
        out.append(bytes.substr(end));
        return out;
    }
    // A new section goes before the first one whose name sorts after it.
    for (const Line& l : lines) {
        if (l.kind == LineKind::Section && lessNoCase(name, l.name)) {
            out.append(bytes.substr(0, l.begin));
            out += block;
            out += "\r\n";
            out.append(bytes.substr(l.begin));
            return out;
        }
    }
    out.append(bytes);
    if (!out.empty()) {
        // A last line without its line end is completed; one cut after its CR only needs the LF
        // (another CR would leave a stray one on the line, damaging its section).
        if (out.back() != '\n') out += out.back() == '\r' ? "\n" : "\r\n";
        const bool blankLineBefore =
            out.size() >= 2 && (out.ends_with("\n\n") || out.ends_with("\n\r\n") || out == "\r\n");
        if (!blankLineBefore) out += "\r\n";
    }
    out += block;
    return out;
}

PresetRead readPresetFile(const std::string& path, int deviceType) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kPresetFileMax) return {};
    std::string bytes;
    if (!config::IniFile::readBytes(path, bytes)) return {};
    return readPreset(bytes, deviceType);
}

std::optional<Preset> loadPreset(const std::string& path, int deviceType) {
    return readPresetFile(path, deviceType).preset;
}

PresetSaveResult savePreset(const std::string& path, int deviceType, const Preset& preset) {
    PresetSaveResult result;
    int err = 0;
    // Under the file's lock, read again and only this model's section changed: another program
    // saving its own model's preset meanwhile keeps it.
    result.ok = files::updateFile(
        path, kPresetFileMax,
        [&](std::string& bytes, std::string&) {
            // Nor is a file with a NUL byte ours: the preset written into it could never be read.
            if (bytes.find('\0') != std::string::npos) {
                result.notAPresetFile = true;
                return false;
            }
            bytes = withPreset(bytes, deviceType, preset);
            return true;
        },
        result.error, &err);
    // Far too big to be ours: rewriting it would lose what it holds.
    if (err == EFBIG) result.notAPresetFile = true;
    return result;
}

Preset presetOf(const SetupContext& c, const RecordingFields& f) {
    Preset p;
    p.samplePointsPosition = f.samplePointsIndex;
    p.hours = f.hours;
    p.minutes = f.minutes;
    p.seconds = f.seconds;
    p.startModePosition = f.startModeIndex;
    p.alarmChannelPosition = f.alarmChannelIndex;
    for (std::size_t ch = 0; ch < 3; ++ch) {
        p.high[ch] = c.setting.high[ch];
        p.low[ch] = c.setting.low[ch];
    }
    // Whatever the start mode: fields that hold no valid moment store 0, which is never
    // restored (it lies in the past).
    uint32_t start = 0;
    p.schedule = rtc2CRtc(f.startDate, f.startTime, c.dateFormat(), start) == 0 ? start : 0u;
    return p;
}

void applyPreset(const SetupContext& c, const Preset& p, const LoggerFormLists& lists,
                 RecordingFields& f) {
    auto select = [](const std::optional<int>& position, std::size_t count, int& index) {
        if (position && *position >= 0 && static_cast<std::size_t>(*position) < count)
            index = *position;
    };
    select(p.samplePointsPosition, lists.samplePoints.size(), f.samplePointsIndex);
    if (p.hours) f.hours = *p.hours;
    if (p.minutes) f.minutes = *p.minutes;
    if (p.seconds) f.seconds = *p.seconds;
    select(p.startModePosition, lists.startModes.size(), f.startModeIndex);
    for (std::size_t ch = 0; ch < 3; ++ch) {
        if (p.high[ch]) c.setting.high[ch] = *p.high[ch];
        if (p.low[ch]) c.setting.low[ch] = *p.low[ch];
    }
    // The fields show the channel they edit (humidity for device type 4 under a lower-case
    // unit), so that OK stores them where they came from.
    const auto shown = static_cast<std::size_t>(std::clamp(c.setting.alarmChannel, 0, 2));
    f.high = c.setting.high[shown];
    f.low = c.setting.low[shown];
    if (p.schedule && *p.schedule >= c.now())
        cRtc2Rtc(*p.schedule, c.dateFormat(), f.startDate, f.startTime);
}

} // namespace yavlo::setup
