#include "core/record/datafile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/device/traits.h"

namespace yavlo::record {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr std::size_t kDisplayMax = 36;
constexpr std::size_t kLineMax = 78;         // characters of a line the reader keeps
constexpr std::size_t kChunkBytes = 1 << 16; // the writer's block
// Clock codes from 2101-01-01 on have no calendar form of their own; the clock clamps them.
constexpr uint32_t kLastPlainStamp = 3187296000u;

// Token buffers of the reader (characters, without the terminator).
constexpr std::size_t kNumberTokenMax = 19;
constexpr std::size_t kDateTokenMax = 12;
constexpr std::size_t kTimeTokenMax = 11;
constexpr std::size_t kValueTokenMax = 19;
constexpr std::size_t kIdTokenMax = 14;

// ---- number texts, independent of the C locale (a GUI may switch it to one with a comma) ----

// Appends `v` as printf's "%5.1f" would in the "C" locale.
void appendFixed1(std::string& out, double v) {
    // Fast path in integers, taken only where rounding v * 10 cannot differ from rounding the
    // exact binary value (far from a tie, moderate magnitude).
    const double tenths = v * 10.0;
    if (std::fabs(tenths) < 1e12) {
        const double whole = std::floor(tenths);
        const double frac = tenths - whole;
        if (std::fabs(frac - 0.5) > 1e-6) {
            const auto t = static_cast<long long>(whole) + (frac > 0.5 ? 1 : 0);
            const bool negative = t < 0 || (t == 0 && std::signbit(v));
            const unsigned long long mag =
                t < 0 ? static_cast<unsigned long long>(-t) : static_cast<unsigned long long>(t);
            char buf[32];
            char* p = buf + sizeof buf;
            *--p = static_cast<char>('0' + mag % 10);
            *--p = '.';
            unsigned long long ip = mag / 10;
            do {
                *--p = static_cast<char>('0' + ip % 10);
                ip /= 10;
            } while (ip);
            if (negative) *--p = '-';
            const auto len = static_cast<std::size_t>(buf + sizeof buf - p);
            if (len < 5) out.append(5 - len, ' ');
            out.append(p, len);
            return;
        }
    }
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    std::size_t len = r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - buf) : 0;
    if (len < 5) out.append(5 - len, ' ');
    out.append(buf, len);
}

void appendInt(std::string& out, long long v, int width, char pad) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    const auto len = static_cast<int>(r.ptr - buf);
    if (len < width) {
        // Zero padding goes after a minus sign, as printf does.
        if (pad == '0' && v < 0) {
            out += '-';
            out.append(static_cast<std::size_t>(width - len), '0');
            out.append(buf + 1, static_cast<std::size_t>(len - 1));
            return;
        }
        out.append(static_cast<std::size_t>(width - len), pad);
    }
    out.append(buf, static_cast<std::size_t>(len));
}

void appendRightAligned(std::string& out, const std::string& text, std::size_t width) {
    if (text.size() < width) out.append(width - text.size(), ' ');
    out += text;
}

// The leading decimal number of [p, end): optional sign, digits, optional fraction. Returns
// false when there is no digit.
bool leadingDouble(const char* p, const char* end, double& out) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* start = p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    uint64_t mantissa = 0;
    int digitCount = 0, fractionDigits = 0;
    const char* digits = p;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digitCount)
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    bool any = p > digits;
    if (p < end && *p == '.') {
        const char* frac = ++p;
        for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digitCount, ++fractionDigits)
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        any = any || p > frac;
    }
    if (!any) return false;
    if (digitCount <= 15) {
        // An exact integer over an exact power of ten rounds correctly: the same double as the
        // full conversion, without it.
        const double v = static_cast<double>(mantissa) / kPow10[fractionDigits];
        out = *start == '-' ? -v : v;
        return true;
    }
    if (*start == '+') ++start;
    double v = 0.0;
    std::from_chars(start, p, v);
    out = v;
    return true;
}

// The leading decimal integer of [p, end), saturated to 32 bits. Returns the characters read,
// 0 when there is no digit.
std::size_t leadingInt(const char* p, const char* end, int32_t& out) {
    const char* start = p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* digits = p;
    int64_t v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        v = std::min<int64_t>(v * 10 + (*p - '0'), int64_t{1} << 40);
        ++p;
    }
    if (p == digits) return 0;
    if (negative) v = -v;
    v = std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::max());
    out = static_cast<int32_t>(v);
    return static_cast<std::size_t>(p - start);
}

// ---- the reader's line and token buffers ----

// A token of the current line, cut to its buffer's capacity (the text stays in the line).
struct Token {
    const char* p = nullptr;
    std::size_t len = 0;
    const char* begin() const { return p; }
    const char* end() const { return p + len; }
    char at(std::size_t i) const { return i < len ? p[i] : '\0'; }
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\0';
}

// Splits `line` into at most `maxTokens` blank-delimited tokens, each cut to its capacity.
// Returns the number of tokens found (counting no further than maxTokens).
int splitTokens(const char* line, std::size_t len, Token* out, int maxTokens,
                const std::size_t* caps) {
    int n = 0;
    std::size_t i = 0;
    while (n < maxTokens) {
        while (i < len && isBlank(line[i])) ++i;
        if (i >= len) break;
        const std::size_t start = i;
        while (i < len && !isBlank(line[i])) ++i;
        out[n].p = line + start;
        out[n].len = std::min(i - start, caps[n]);
        ++n;
    }
    return n;
}

// A value token: "E<n>" is error code n, anything else its leading decimal number.
double fileValue(const char* p, const char* end) {
    if (p < end && *p == 'E') {
        double n = 0.0;
        leadingDouble(p + 1, end, n);
        const double v = kErrorBase + n;
        // An E token is always an error reading; E00 must not turn into the valid 10000.0.
        return v > kErrorBase ? v : kErrorBase + 0.00001;
    }
    double v = 0.0;
    leadingDouble(p, end, v);
    return v;
}

// The canonical "HH:MM:SS" as seconds of the day, or -1 for any other form.
int32_t plainTimeOfDay(const Token& t) {
    if (t.len != 8 || t.p[2] != ':' || t.p[5] != ':') return -1;
    int v[3];
    for (int f = 0; f < 3; ++f) {
        const char a = t.p[3 * f], b = t.p[3 * f + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
        v[f] = (a - '0') * 10 + (b - '0');
    }
    if (v[0] >= 24 || v[1] >= 60 || v[2] >= 60) return -1;
    return v[0] * 3600 + v[1] * 60 + v[2];
}

// Reads lines through one fixed buffer; a line keeps at most 78 characters, the rest of it is
// dropped. A carriage return before the line feed is dropped, so CRLF and LF both work.
class LineReader {
public:
    explicit LineReader(std::FILE* f) : f_(f), buf_(1 << 16) {}

    bool next() {
        len_ = 0;
        bool any = false;
        while (true) {
            if (pos_ == end_ && !fill()) break;
            any = true;
            const char* start = buf_.data() + pos_;
            const std::size_t avail = end_ - pos_;
            const auto* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
            const std::size_t take = lf ? static_cast<std::size_t>(lf - start) : avail;
            const std::size_t keep = std::min(take, kLineMax - len_);
            std::memcpy(line_.data() + len_, start, keep);
            len_ += keep;
            pos_ += take;
            if (lf) {
                ++pos_;
                break;
            }
        }
        if (len_ > 0 && line_[len_ - 1] == '\r') --len_;
        line_[len_] = '\0';
        return any;
    }
    void rewind() {
        std::rewind(f_);
        pos_ = end_ = 0;
    }
    const char* line() const { return line_.data(); }
    std::size_t size() const { return len_; }

private:
    bool fill() {
        end_ = std::fread(buf_.data(), 1, buf_.size(), f_);
        pos_ = 0;
        return end_ > 0;
    }
    std::FILE* f_;
    std::vector<char> buf_;
    std::size_t pos_ = 0, end_ = 0;
    std::array<char, kLineMax + 1> line_{};
    std::size_t len_ = 0;
};

// ---- the writer ----

// Appends the file to `out` line by line; after each line `done(record)` runs (record 0 for the
// header lines, i for record line i) and may take the text out of `out`; false stops.
template <class Done>
void emitDataFile(const DataFileHeader& h, const SampleStore& st, int dateFormat, std::string& out,
                  Done&& done) {
    out += "   #";
    appendInt(out, h.deviceType, 0, ' ');
    out += kCrLf;
    out += "Date: ";
    out += h.savedDate;
    out += kCrLf;
    out += "ID= ";
    out += h.id;
    out += kCrLf;
    const int32_t rate = h.sampleRate;
    out += "Sample_Rate= ";
    appendInt(out, rate / 3600, 2, '0');
    out += ':';
    appendInt(out, (rate % 3600) / 60, 2, '0');
    out += ':';
    appendInt(out, rate % 60, 2, '0');
    out += kCrLf;
    out += "Total_Records= ";
    appendInt(out, h.totalRecords, 0, ' ');
    out += kCrLf;
    out += "Unit: ";
    if (h.unit != 0) out += h.unit;
    out += kCrLf;
    if (!done(0)) return;

    const int layout = st.layout();
    const bool withTemp2 = device::layoutHasChannel(layout, device::kTemperature2);
    const bool withRh = device::layoutHasChannel(layout, device::kHumidity);
    const int count = std::clamp(st.loggedLength, 0, st.capacity());
    std::string date, time;
    date.reserve(16);
    time.reserve(16);
    uint32_t cachedDay = std::numeric_limits<uint32_t>::max();
    for (int i = 0; i < count; ++i) {
        // Samples of one day share the date text: convert it once per day, and the time of day
        // directly (days are 86400 s, there is no daylight-saving shift in clock codes).
        const uint32_t stamp = st.rtcPtr[i];
        if (stamp >= kLastPlainStamp || stamp / 86400u != cachedDay) {
            cRtc2Rtc(stamp, dateFormat, date, time);
            cachedDay =
                stamp < kLastPlainStamp ? stamp / 86400u : std::numeric_limits<uint32_t>::max();
        } else {
            const uint32_t r = stamp % 86400u;
            time.clear();
            appendInt(time, r / 3600u, 2, '0');
            time += ':';
            appendInt(time, (r % 3600u) / 60u, 2, '0');
            time += ':';
            appendInt(time, r % 60u, 2, '0');
        }
        appendInt(out, i + 1, 5, ' ');
        out += "  ";
        appendRightAligned(out, date, 10);
        out += ' ';
        appendRightAligned(out, time, 8);
        out += ' ';
        BuildFileValStr(out, st.vTemPtr[i]);
        if (withTemp2) BuildFileValStr(out, st.vTem2Ptr[i]);
        if (withRh) BuildFileValStr(out, st.vRhPtr[i]);
        out += kCrLf;
        if (!done(i + 1)) return;
    }
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// The user's documents folder.
std::string documentsFolder() {
#ifdef _WIN32
    if (const char* profile = std::getenv("USERPROFILE"); profile && *profile)
        return std::string(profile) + "\\Documents";
    return ".";
#else
    const char* homeEnv = std::getenv("HOME");
    const std::string home = homeEnv && *homeEnv ? homeEnv : ".";
    if (const char* d = std::getenv("XDG_DOCUMENTS_DIR"); d && *d == '/') return d;
    // The XDG user-directory file: XDG_DOCUMENTS_DIR="$HOME/Documents".
    const char* configEnv = std::getenv("XDG_CONFIG_HOME");
    const std::string config =
        configEnv && *configEnv == '/' ? std::string(configEnv) : home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string entry;
    while (std::getline(in, entry)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (entry.compare(0, key.size(), key) != 0) continue;
        std::string value = entry.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        // "$HOME/" alone means the directory is disabled: fall back to the usual name.
        if (!value.empty() && value.front() == '/' && value != home && value != home + "/")
            return value;
        break;
    }
    return home + "/Documents";
#endif
}

} // namespace

void BuildFileValStr(std::string& out, double value) {
    if (isErrorCode(value)) {
        const double code = std::min(std::trunc(value - kErrorBase), 2147483647.0);
        out += " E";
        appendInt(out, static_cast<long long>(code), 2, '0');
        out += ' ';
        return;
    }
    out += ' ';
    appendFixed1(out, value);
    out += ' ';
}

double GetFileVal(const char* token) {
    if (!token) return 0.0;
    return fileValue(token, token + std::strlen(token));
}

std::string FileNamePrintOut(const std::string& path) {
    const std::size_t len = path.size();
    if (len <= kDisplayMax) return path;
    // Never cut inside a multi-byte UTF-8 character.
    auto cut = [](const std::string& text, std::size_t n) {
        n = std::min(n, text.size());
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
        return text.substr(0, n);
    };
    // The name part follows the last separator; a separator in the first position does not
    // count. "/" separates too, so POSIX paths shorten the same way.
    std::size_t sep = path.find_last_of("\\/");
    if (sep == 0) sep = std::string::npos;
    const std::size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    const std::string name = path.substr(nameStart);
    const std::size_t n = name.size();
    if (n >= 33) return cut(name, 29) + "...";
    const std::string folder = path.substr(0, nameStart);
    const char separator = sep == std::string::npos ? '\\' : path[sep];
    return cut(folder, 32 - n) + "..." + separator + name;
}

std::string defaultDataFolder() {
    std::string folder;
#ifdef _WIN32
    if (const char* user = std::getenv("USERNAME"); user && *user) {
        const std::string documents =
            std::string("C:\\Documents and Settings\\") + user + "\\Documents";
        if (isDirectory(documents)) folder = documents + "\\Yavlo";
    }
    if (folder.empty()) folder = documentsFolder() + "\\Yavlo";
#else
    folder = documentsFolder() + "/Yavlo";
#endif
    // One level only; failing (it exists, or its parent does not) is fine.
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);
    return folder;
}

std::string defaultFileName(uint32_t now) {
    BRtc b;
    cRtc2BRtc(now, b);
    std::string name;
    appendInt(name, b.year, 4, '0');
    appendInt(name, b.month, 2, '0');
    appendInt(name, b.day, 2, '0');
    name += ".txt";
    return name;
}

std::string dataFileText(const DataFileHeader& header, const SampleStore& store, int dateFormat) {
    std::string text;
    text.reserve(static_cast<std::size_t>(std::max(store.loggedLength, 0)) * 48 + 160);
    emitDataFile(header, store, dateFormat, text, [](int) { return true; });
    return text;
}

WriteResult writeDataFile(const std::string& path, const DataFileHeader& header,
                          const SampleStore& store, int dateFormat,
                          const std::function<void(int record)>& progress) {
    WriteResult result;
    if (path.empty() || isDirectory(path)) {
        result.error = std::strerror(EISDIR);
        return result;
    }
    // Write beside the target and rename over it only when everything was written, so a
    // failure never leaves a truncated file where a good one was.
    std::string tmp;
    std::FILE* f = nullptr;
    int err = 0;
    for (int attempt = 0; attempt < 100 && !f; ++attempt) {
        tmp = path + ".tmp";
        if (attempt > 0) tmp += std::to_string(attempt);
        errno = 0;
        f = std::fopen(tmp.c_str(), "wbx");
        if (!f) {
            err = errno;
            if (err != EEXIST) break;
        }
    }
    if (!f) {
        result.error = std::strerror(err ? err : EIO);
        return result;
    }

    // Lines are gathered into one block per save and written in large pieces.
    bool ok = true;
    std::string chunk;
    chunk.reserve(kChunkBytes + 512);
    auto writeChunk = [&] {
        if (ok && std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size()) {
            err = errno;
            ok = false;
        }
        chunk.clear();
        return ok;
    };
    emitDataFile(header, store, dateFormat, chunk, [&](int record) {
        if (chunk.size() >= kChunkBytes && !writeChunk()) return false;
        if (record > 0 && progress) progress(record);
        return true;
    });
    writeChunk();
    if (ok && std::fflush(f) != 0) {
        err = errno;
        ok = false;
    }
    if (std::ferror(f) && ok) {
        err = errno;
        ok = false;
    }
    if (std::fclose(f) != 0 && ok) {
        err = errno;
        ok = false;
    }
    std::error_code ec;
    if (!ok) {
        std::filesystem::remove(tmp, ec);
        result.error = std::strerror(err ? err : EIO);
        return result;
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        result.error = ec.message();
        return result;
    }
    result.ok = true;
    return result;
}

// ---- the reader ----

bool readDataFile(const std::string& path, const ReadOptions& options, DataFileContents& out,
                  SampleStore& samples) {
    std::FILE* f = isDirectory(path) ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) {
        out.error = std::strerror(isDirectory(path) ? EISDIR : errno);
        return false;
    }
    parseDataFile(f, options, out, samples);
    std::fclose(f);
    return true;
}

void parseDataFile(std::FILE* f, const ReadOptions& options, DataFileContents& out,
                   SampleStore& st) {
    LineReader in(f);
    Token tok[6];
    const std::size_t headerCaps[6] = {kNumberTokenMax, kNumberTokenMax, kNumberTokenMax,
                                       kNumberTokenMax, kNumberTokenMax, kNumberTokenMax};
    const std::size_t idCaps[2] = {kNumberTokenMax, kIdTokenMax};
    const std::size_t recordCaps[6] = {kNumberTokenMax, kDateTokenMax,  kTimeTokenMax,
                                       kValueTokenMax,  kValueTokenMax, kValueTokenMax};
    // Reads the next line's first `n` tokens; an absent line gives none.
    auto header = [&](int n, const std::size_t* caps) {
        return in.next() ? splitTokens(in.line(), in.size(), tok, n, caps) : 0;
    };

    st.clearLoggedData();

    // Line 1: "#<device type>"; anything else, or a type the model table lacks, reads as 1.
    int device = 1;
    if (header(1, headerCaps) == 1 && tok[0].at(0) == '#') {
        int32_t d = 0;
        if (leadingInt(tok[0].begin() + 1, tok[0].end(), d) > 0 && device::validDeviceType(d))
            device = d;
    }
    // Some one-value types share their model codes with two-channel types: the first record
    // tells which.
    if (const int more = device::modelTraits(device).typeWithMoreValues; more != 0) {
        for (int line = 2; line < 7; ++line) in.next();
        if (header(6, recordCaps) > 3 + device::valuesPerSample(device)) device = more;
        in.rewind();
        in.next();
    }
    out.deviceType = device;
    st.ValPtrInit(device);
    const int layout = st.layout();

    in.next(); // line 2, the date of saving, is informative only

    if (header(2, idCaps) == 2) out.id.emplace(tok[1].begin(), tok[1].len);

    if (header(2, headerCaps) == 2) {
        const Token& t = tok[1];
        int32_t h = 0, m = 0, sec = 0;
        if (t.at(2) == ':') {
            const char* p = t.begin();
            std::size_t used = leadingInt(p, t.end(), h);
            bool ok = used > 0 && p + used < t.end() && p[used] == ':';
            if (ok) {
                p += used + 1;
                used = leadingInt(p, t.end(), m);
                ok = used > 0 && p + used < t.end() && p[used] == ':';
            }
            if (ok) {
                p += used + 1;
                ok = leadingInt(p, t.end(), sec) > 0;
            }
            if (ok) {
                const int64_t total = int64_t{h} * 3600 + int64_t{m} * 60 + sec;
                out.sampleRate = static_cast<int32_t>(
                    std::clamp<int64_t>(total, std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max()));
            }
        } else if (int32_t v = 0; leadingInt(t.begin(), t.end(), v) > 0) {
            out.sampleRate = v; // "600sec.": the number is taken whatever follows it
        }
    }
    if (header(2, headerCaps) == 2) {
        int32_t v = 0;
        if (leadingInt(tok[1].begin(), tok[1].end(), v) > 0) out.totalRecords = v;
    }
    if (header(2, headerCaps) == 2) out.unit = tok[1].at(0);
    const int64_t rate = out.sampleRate.value_or(options.intervalIfAbsent);

    st.loggedLength = 0;
    std::string date, time, cachedDate;
    date.reserve(16);
    time.reserve(16);
    cachedDate.reserve(16);
    uint32_t cachedDayStart = 0;
    bool havePrevious = false;
    int previousIndex = 0;
    uint32_t previousTime = 0;
    const bool withTemp2 = device::layoutHasChannel(layout, device::kTemperature2);
    const bool withRh = device::layoutHasChannel(layout, device::kHumidity);
    while (in.next()) {
        const int n = splitTokens(in.line(), in.size(), tok, 6, recordCaps);
        if (n < 4) break;
        int32_t number = 0;
        leadingInt(tok[0].begin(), tok[0].end(), number);
        const int64_t k = int64_t{number} - 1;
        // Outside the layout, or once the store is full (repeated numbers), a record is skipped:
        // nothing may index past the store.
        if (k < 0 || k >= st.capacity() || st.loggedLength >= st.capacity()) {
            ++out.skipped;
            continue;
        }
        const auto i = static_cast<std::size_t>(k);
        // Records of one day repeat the date text: convert it once, and a plain HH:MM:SS
        // directly; any other form goes through the full conversion.
        uint32_t stamp = 0;
        bool stamped = false;
        const std::string_view dateText(tok[1].begin(), tok[1].len);
        if (const int32_t tod = plainTimeOfDay(tok[2]); tod >= 0) {
            if (dateText != cachedDate) {
                date.assign(dateText);
                cachedDate.clear();
                if (rtc2CRtc(date, "00:00:00", options.dateFormat, cachedDayStart) == 0)
                    cachedDate.assign(dateText);
            }
            if (!cachedDate.empty() && dateText == cachedDate) {
                stamp = cachedDayStart + static_cast<uint32_t>(tod);
                stamped = true;
            }
        }
        if (!stamped) {
            date.assign(dateText);
            time.assign(tok[2].begin(), tok[2].len);
            stamped = rtc2CRtc(date, time, options.dateFormat, stamp) == 0;
        }
        if (!stamped) {
            // An unreadable date or time: keep the record, spaced by the interval from the
            // previous one (or from the start of the clock for the first).
            ++out.badTimeStamps;
            const int64_t t =
                havePrevious ? int64_t{previousTime} + rate * (k - previousIndex) : rate * k;
            stamp = static_cast<uint32_t>(
                std::clamp<int64_t>(t, 0, std::numeric_limits<uint32_t>::max()));
        }
        st.rtcPtr[i] = stamp;
        havePrevious = true;
        previousIndex = static_cast<int>(k);
        previousTime = stamp;

        // A channel the layout lacks, or whose token is missing, reaches the extremes as 10000.
        const int values = n - 3;
        float ext[3] = {10000.0f, 10000.0f, 10000.0f};
        auto put = [&](double* channel, int token, int extreme) {
            if (!channel || token - 3 >= values) return;
            channel[i] = fileValue(tok[token].begin(), tok[token].end());
            ext[extreme] = static_cast<float>(channel[i]);
        };
        // Values follow in channel order: first temperature, second temperature, humidity.
        put(st.vTemPtr, 3, device::kTemperature);
        if (withTemp2) put(st.vTem2Ptr, 4, device::kTemperature2);
        if (withRh) put(st.vRhPtr, withTemp2 ? 5 : 4, device::kHumidity);
        st.updateExtremes(ext[0], ext[1], ext[2]);
        ++st.loggedLength;
        if (options.progress) options.progress(static_cast<int>(k) + 1);
    }
}

} // namespace yavlo::record
