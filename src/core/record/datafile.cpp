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
#include "core/files/replacingfile.h"
#include "core/timezone/filetokens.h"

namespace yavlo::record {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr std::size_t kDisplayMax = 36;
constexpr std::size_t kLineMax = 78; // characters of a record line the reader keeps
// Line 2 carries key=value tokens after the date (date order, zone, offset): a zone's name can
// take it past the record lines' limit.
constexpr std::size_t kHeaderLineMax = 255;
constexpr std::size_t kChunkBytes = 1 << 16; // the writer's block
// Clock codes from 2101-01-01 on have no calendar form of their own; the clock clamps them.
constexpr uint32_t kLastPlainStamp = 3187296000u;

// Token buffers of the reader (characters, without the terminator).
constexpr std::size_t kNumberTokenMax = 19;
constexpr std::size_t kDateTokenMax = 12;
constexpr std::size_t kTimeTokenMax = 11;
constexpr std::size_t kValueTokenMax = 19;
constexpr std::size_t kIdTokenMax = 14;

// The lowest value a record line holds: a record line (27 characters before its values, three
// values of up to 17) fits the reader's line only with value texts of at most 15 characters, so
// anything lower would be saved into a line whose tail is lost when it is opened. Far below any
// reading (values above 10000 are error codes and have a short form of their own).
constexpr double kLowestFileValue = -999999999999.9;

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

// Reads lines through fixed buffers; a line keeps at most 78 characters, the rest of it is
// dropped. A line ends at CR, LF or CRLF (a run of CRs before an LF counts as one end, as editors
// that convert line ends twice leave them). A UTF-8 byte-order mark is skipped; UTF-16 with a
// byte-order mark is decoded to UTF-8 on the way in.
class LineReader {
public:
    explicit LineReader(std::FILE* f) : f_(f), buf_(kBufferBytes) {}

    // Whether the lines read from now on are checked for control bytes (over their whole
    // length, the dropped tail included).
    void checkControls(bool on) { checkControls_ = on; }
    // The characters the lines read from now on keep (at most kHeaderLineMax).
    void keepCharacters(std::size_t n) { limit_ = std::min(n, kHeaderLineMax); }
    bool hadControl() const { return hadControl_; }
    // The system's reason when reading failed (0: it did not).
    int readError() const { return readError_; }

    bool next() {
        len_ = 0;
        hadControl_ = false;
        // The usual case, once per record: the whole line and its end are in the block.
        if (!afterCr_ && pos_ < end_) {
            const std::size_t stop = lineEndFrom(pos_);
            if (stop < end_) {
                take(stop);
                endLine();
                line_[len_] = '\0';
                return true;
            }
        }
        return nextAcrossBlocks();
    }
    void rewind() {
        std::rewind(f_);
        pos_ = end_ = 0;
        started_ = false;
        afterCr_ = false;
        utf16_ = Utf16::None;
        oddByte_ = -1;
        highSurrogate_ = 0;
        lfAt_ = kUnknown;
    }
    const char* line() const { return line_.data(); }
    std::size_t size() const { return len_; }

private:
    static constexpr std::size_t kBufferBytes = 1 << 16;
    // Raw UTF-16 bytes read per fill: their UTF-8 form (at most 3 bytes per 2) fits the buffer.
    static constexpr std::size_t kRawUtf16Bytes = kBufferBytes / 2;
    static constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
    enum class Utf16 { None, Little, Big };

    // A line that reaches over the end of the block, or follows a line end split over two.
    [[gnu::noinline]] bool nextAcrossBlocks() {
        bool any = false;
        while (true) {
            if (pos_ == end_ && !fill()) break;
            if (afterCr_) {
                // The rest of the previous line end: more CRs, then one LF.
                while (pos_ < end_ && buf_[pos_] == '\r') ++pos_;
                if (pos_ == end_) continue;
                if (buf_[pos_] == '\n') ++pos_;
                afterCr_ = false;
                continue;
            }
            any = true;
            const std::size_t stop = lineEndFrom(pos_);
            take(stop);
            if (stop < end_) {
                endLine();
                break;
            }
        }
        line_[len_] = '\0';
        return any;
    }

    // Appends the characters up to `stop` to the line (as many as it keeps).
    void take(std::size_t stop) {
        const char* start = buf_.data() + pos_;
        const std::size_t n = stop - pos_;
        const std::size_t keep = std::min(n, limit_ - len_);
        std::memcpy(line_.data() + len_, start, keep);
        if (checkControls_ && !hadControl_) hadControl_ = holdsControl(start, n);
        len_ += keep;
        pos_ = stop;
    }

    // Steps over the line end at pos_: CRLF, the usual end, is taken at once (with any CRs before
    // it); only an end split over two blocks waits for the next one.
    void endLine() {
        if (buf_[pos_++] != '\r') return;
        while (pos_ < end_ && buf_[pos_] == '\r') ++pos_;
        if (pos_ < end_ && buf_[pos_] == '\n') ++pos_;
        afterCr_ = pos_ == end_;
    }

    static bool holdsControl(const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(p[i]);
            // Tabs separate, and a CR before a CRLF belongs to the line end.
            if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F) return true;
        }
        return false;
    }

    // The index of the next line end at or after `from`, or end_. The LF found is kept, so a
    // block without one (a file of CR line ends) is searched once. Before the LF of a CRLF the
    // line ends at its CR (a CR inside such a line is a blank, as it always was); otherwise a CR
    // before the LF ends the line.
    std::size_t lineEndFrom(std::size_t from) {
        if (lfAt_ == kUnknown || lfAt_ < from) {
            const auto* hit =
                static_cast<const char*>(std::memchr(buf_.data() + from, '\n', end_ - from));
            lfAt_ = hit ? static_cast<std::size_t>(hit - buf_.data()) : end_;
        }
        if (lfAt_ < end_ && lfAt_ > from && buf_[lfAt_ - 1] == '\r') return lfAt_ - 1;
        const auto* cr =
            static_cast<const char*>(std::memchr(buf_.data() + from, '\r', lfAt_ - from));
        return cr ? static_cast<std::size_t>(cr - buf_.data()) : lfAt_;
    }

    bool fill() {
        pos_ = end_ = 0;
        lfAt_ = kUnknown;
        if (!started_) {
            // The first bytes tell the encoding.
            started_ = true;
            char head[3];
            const std::size_t n = read(head, sizeof head);
            const auto at = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
            if (n >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF))) {
                utf16_ = at(0) == 0xFF ? Utf16::Little : Utf16::Big;
                if (n == 3) oddByte_ = at(2);
            } else if (n == 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
                end_ = read(buf_.data(), kBufferBytes);
                return end_ > 0;
            } else {
                std::memcpy(buf_.data(), head, n);
                end_ = n + (n == sizeof head ? read(buf_.data() + n, kBufferBytes - n) : 0);
                return end_ > 0;
            }
        }
        if (utf16_ == Utf16::None) {
            end_ = read(buf_.data(), kBufferBytes);
            return end_ > 0;
        }
        raw_.resize(kRawUtf16Bytes);
        while (end_ == 0) {
            const std::size_t n = read(raw_.data(), raw_.size());
            if (n == 0) {
                if (highSurrogate_ != 0 || oddByte_ >= 0) {
                    // A file that ends inside a character.
                    highSurrogate_ = 0;
                    oddByte_ = -1;
                    put(0xFFFD);
                }
                break;
            }
            decode(raw_.data(), n);
        }
        return end_ > 0;
    }

    std::size_t read(char* into, std::size_t n) {
        const std::size_t got = std::fread(into, 1, n, f_);
        if (got < n && std::ferror(f_) && readError_ == 0) readError_ = errno ? errno : EIO;
        return got;
    }

    // Appends the UTF-8 form of UTF-16 bytes to the buffer; an odd byte or a high surrogate at
    // the end waits for the next block.
    void decode(const char* p, std::size_t n) {
        std::size_t i = 0;
        auto byte = [&](std::size_t k) {
            return static_cast<unsigned>(static_cast<unsigned char>(p[k]));
        };
        while (i < n) {
            unsigned first, second;
            if (oddByte_ >= 0) {
                first = static_cast<unsigned>(oddByte_);
                second = byte(i);
                oddByte_ = -1;
                i += 1;
            } else if (i + 1 < n) {
                first = byte(i);
                second = byte(i + 1);
                i += 2;
            } else {
                oddByte_ = static_cast<int>(byte(i));
                break;
            }
            const unsigned unit =
                utf16_ == Utf16::Little ? first | second << 8 : first << 8 | second;
            if (highSurrogate_ != 0) {
                const unsigned high = highSurrogate_;
                highSurrogate_ = 0;
                if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    put(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                    continue;
                }
                put(0xFFFD);
            }
            if (unit >= 0xD800 && unit <= 0xDBFF)
                highSurrogate_ = unit;
            else if (unit >= 0xDC00 && unit <= 0xDFFF)
                put(0xFFFD);
            else
                put(unit);
        }
    }

    void put(unsigned cp) {
        char* o = buf_.data() + end_;
        if (cp < 0x80) {
            o[0] = static_cast<char>(cp);
            end_ += 1;
        } else if (cp < 0x800) {
            o[0] = static_cast<char>(0xC0 | cp >> 6);
            o[1] = static_cast<char>(0x80 | (cp & 0x3F));
            end_ += 2;
        } else if (cp < 0x10000) {
            o[0] = static_cast<char>(0xE0 | cp >> 12);
            o[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            o[2] = static_cast<char>(0x80 | (cp & 0x3F));
            end_ += 3;
        } else {
            o[0] = static_cast<char>(0xF0 | cp >> 18);
            o[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            o[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            o[3] = static_cast<char>(0x80 | (cp & 0x3F));
            end_ += 4;
        }
    }

    std::FILE* f_;
    std::vector<char> buf_;
    std::vector<char> raw_; // UTF-16 bytes before decoding
    std::size_t pos_ = 0, end_ = 0;
    std::size_t lfAt_ = kUnknown;
    bool started_ = false;
    bool afterCr_ = false;
    Utf16 utf16_ = Utf16::None;
    int oddByte_ = -1;
    unsigned highSurrogate_ = 0;
    bool checkControls_ = false;
    bool hadControl_ = false;
    int readError_ = 0;
    std::array<char, kHeaderLineMax + 1> line_{};
    std::size_t len_ = 0;
    std::size_t limit_ = kLineMax;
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
    // The date order of the record lines, so that a PC set to another order reads them right;
    // then the clock's zone and offset. Readers that follow the format ignore line 2.
    out += " order=";
    out += dateOrderToken(dateFormat);
    if (h.timeBasis) {
        out += ' ';
        out += timezone::timeTokensText(*h.timeBasis);
    }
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
        const uint32_t stamp = st.times[i];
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
        appendFileValue(out, st.temperature[i]);
        if (withTemp2) appendFileValue(out, st.temperature2[i]);
        if (withRh) appendFileValue(out, st.humidity[i]);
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

const char* dateOrderToken(int dateFormat) {
    switch (dateFormat) {
    case kYearMonthDay:
        return "Y-M-D";
    case kDayMonthYear:
        return "D-M-Y";
    default:
        return "M-D-Y"; // the clock reads any other order month first
    }
}

std::optional<int> dateOrderOfToken(std::string_view token) {
    for (const int order : {kMonthDayYear, kDayMonthYear, kYearMonthDay})
        if (token == dateOrderToken(order)) return order;
    return std::nullopt;
}

void appendFileValue(std::string& out, double value) {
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

double readFileValue(const char* token) {
    if (!token) return 0.0;
    return fileValue(token, token + std::strlen(token));
}

std::string shortFileName(const std::string& path) {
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
    files::ReplacingFile file;
    // Lines are gathered into one block per save and written in large pieces.
    std::string chunk;
    if (file.open(path)) {
        chunk.reserve(kChunkBytes + 512);
        emitDataFile(header, store, dateFormat, chunk, [&](int record) {
            if (chunk.size() >= kChunkBytes) {
                if (!file.write(chunk)) return false;
                chunk.clear();
            }
            if (record > 0 && progress) progress(record);
            return true;
        });
    }
    result.ok = file.write(chunk) && file.commit();
    if (!result.ok) result.error = file.error();
    return result;
}

// ---- the reader ----

const char* headerKeyword(int line) {
    static constexpr const char* kKeywords[] = {
        "Date:", "ID=", "Sample_Rate=", "Total_Records=", "Unit:"};
    return line >= 2 && line <= 6 ? kKeywords[line - 2] : "";
}

bool readDataFile(const std::string& path, const ReadOptions& options, DataFileContents& out,
                  SampleStore& samples) {
    std::FILE* f = isDirectory(path) ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) {
        out.refusal = FileRefusal::CannotRead;
        out.error = std::strerror(isDirectory(path) ? EISDIR : errno);
        return false;
    }
    const bool read = parseDataFile(f, options, out, samples);
    std::fclose(f);
    return read;
}

namespace {

// The interval text of line 4: hours, minutes and seconds when the hour field has at least the
// two digits the writer gives it (so "444:26:40" is 1600000 s, and "5:00:00" is 5 s, not five
// hours), else the leading number ("600sec."). Empty when there is no number at all; a negative
// interval is none (0), as it could be neither used nor saved as itself.
std::optional<int32_t> intervalOf(const Token& t) {
    int32_t h = 0, m = 0, sec = 0;
    const char* p = t.begin();
    std::size_t used = leadingInt(p, t.end(), h);
    const std::size_t hourDigits = used - (t.at(0) == '+' || t.at(0) == '-' ? 1 : 0);
    if (used > 0 && hourDigits >= 2 && p + used < t.end() && p[used] == ':') {
        p += used + 1;
        used = leadingInt(p, t.end(), m);
        bool ok = used > 0 && p + used < t.end() && p[used] == ':';
        if (ok) {
            p += used + 1;
            ok = leadingInt(p, t.end(), sec) > 0;
        }
        if (!ok) return std::nullopt;
        const int64_t total = int64_t{h} * 3600 + int64_t{m} * 60 + sec;
        return static_cast<int32_t>(
            std::clamp<int64_t>(total, 0, std::numeric_limits<int32_t>::max()));
    }
    if (int32_t v = 0; leadingInt(t.begin(), t.end(), v) > 0) return std::max(v, 0);
    return std::nullopt;
}

bool beginsWith(const char* line, std::size_t len, const char* keyword) {
    std::size_t i = 0;
    while (i < len && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t k = std::strlen(keyword);
    return len - i >= k && std::memcmp(line + i, keyword, k) == 0;
}

} // namespace

namespace {

// The record lines from the reader's position on, their dates read in `dateFormat`.
// `withProgress`: report each record stored (not on a trial of another date order).
void readRecords(LineReader& in, const ReadOptions& options, int dateFormat, bool withProgress,
                 DataFileContents& out, SampleStore& st) {
    Token tok[6];
    const std::size_t recordCaps[6] = {kNumberTokenMax, kDateTokenMax,  kTimeTokenMax,
                                       kValueTokenMax,  kValueTokenMax, kValueTokenMax};
    st.loggedLength = 0;
    out.badTimeStamps = 0;
    out.skipped = 0;
    const int layout = st.layout();
    const int64_t rate = out.sampleRate.value_or(options.intervalIfAbsent);
    std::string date, time, cachedDate;
    date.reserve(16);
    time.reserve(16);
    cachedDate.reserve(16);
    uint32_t cachedDayStart = 0;
    bool havePrevious = false;
    int64_t previousNumber = 0;
    uint32_t previousTime = 0;
    int64_t highest = 0;       // the highest record number so far
    int64_t outOfSequence = 0; // numbers missing or out of order
    const bool withTemp2 = device::layoutHasChannel(layout, device::kTemperature2);
    const bool withRh = device::layoutHasChannel(layout, device::kHumidity);
    while (in.next()) {
        const int n = splitTokens(in.line(), in.size(), tok, 6, recordCaps);
        if (n < 4) break;
        int32_t number = 0;
        if (leadingInt(tok[0].begin(), tok[0].end(), number) == 0) {
            // Not a numbered record line: skipped, and said.
            ++outOfSequence;
            continue;
        }
        if (number > highest) {
            outOfSequence += number - highest - 1;
            highest = number;
        } else {
            ++outOfSequence;
        }
        // Records are stored in the order read; once the store is full the rest are counted.
        if (st.loggedLength >= st.capacity()) {
            ++out.skipped;
            continue;
        }
        const auto i = static_cast<std::size_t>(st.loggedLength);
        // Records of one day repeat the date text: convert it once, and a plain HH:MM:SS
        // directly; any other form goes through the full conversion. The dates reach as far as
        // the writer writes them.
        uint32_t stamp = 0;
        bool stamped = false;
        const std::string_view dateText(tok[1].begin(), tok[1].len);
        if (const int32_t tod = plainTimeOfDay(tok[2]); tod >= 0) {
            if (dateText != cachedDate) {
                date.assign(dateText);
                cachedDate.clear();
                if (rtc2CRtc(date, "00:00:00", dateFormat, cachedDayStart, kLastShownYear) == 0)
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
            stamped = rtc2CRtc(date, time, dateFormat, stamp, kLastShownYear) == 0;
        }
        if (!stamped) {
            // An unreadable date or time: keep the record, spaced by the interval from the
            // previous one (or from the start of the clock for the first), and no later than the
            // last dated second, so that it is shown and saved as the time it holds.
            ++out.badTimeStamps;
            const int64_t steps = havePrevious ? std::max<int64_t>(number - previousNumber, 1)
                                               : std::max<int64_t>(int64_t{number} - 1, 0);
            const int64_t t = (havePrevious ? int64_t{previousTime} : 0) + rate * steps;
            stamp = static_cast<uint32_t>(std::clamp<int64_t>(t, 0, kLastDatedClock));
        }
        st.times[i] = stamp;
        havePrevious = true;
        previousNumber = number;
        previousTime = stamp;

        // A channel the layout lacks, or whose token is missing, reaches the extremes as 10000.
        const int values = n - 3;
        float ext[3] = {10000.0f, 10000.0f, 10000.0f};
        auto put = [&](double* channel, int token, int extreme) {
            if (!channel || token - 3 >= values) return;
            channel[i] =
                std::max(fileValue(tok[token].begin(), tok[token].end()), kLowestFileValue);
            ext[extreme] = static_cast<float>(channel[i]);
        };
        // Values follow in channel order: first temperature, second temperature, humidity.
        put(st.temperature, 3, device::kTemperature);
        if (withTemp2) put(st.temperature2, 4, device::kTemperature2);
        if (withRh) put(st.humidity, withTemp2 ? 5 : 4, device::kHumidity);
        st.updateExtremes(ext[0], ext[1], ext[2]);
        ++st.loggedLength;
        if (withProgress && options.progress) options.progress(st.loggedLength);
    }
    out.outOfSequence =
        static_cast<int>(std::min<int64_t>(outOfSequence, std::numeric_limits<int>::max()));
    out.dateOrder = dateFormat;
}

// Back to the first record line.
void rewindToRecords(LineReader& in) {
    in.rewind();
    for (int line = 1; line <= 6; ++line) in.next();
}

} // namespace

bool parseDataFile(std::FILE* f, const ReadOptions& options, DataFileContents& out,
                   SampleStore& st) {
    LineReader in(f);
    Token tok[6];
    const std::size_t headerCaps[6] = {kNumberTokenMax, kNumberTokenMax, kNumberTokenMax,
                                       kNumberTokenMax, kNumberTokenMax, kNumberTokenMax};
    const std::size_t idCaps[2] = {kNumberTokenMax, kIdTokenMax};
    const std::size_t recordCaps[6] = {kNumberTokenMax, kDateTokenMax,  kTimeTokenMax,
                                       kValueTokenMax,  kValueTokenMax, kValueTokenMax};

    st.clearLoggedData();
    st.loggedLength = 0;
    auto refuse = [&](FileRefusal why, int line) {
        out.refusal = why;
        out.refusalLine = line;
        if (why == FileRefusal::CannotRead) out.error = std::strerror(in.readError());
        return false;
    };

    // The header must look like one: random bytes or another kind of text are refused rather
    // than read as a record of junk.
    in.checkControls(true);
    if (!in.next() && in.readError() != 0) return refuse(FileRefusal::CannotRead, 1);
    if (in.hadControl()) return refuse(FileRefusal::ControlBytes, 1);

    // Line 1: "#<device type>"; anything else, or a type the model table lacks, reads as 1.
    int device = 1;
    if (splitTokens(in.line(), in.size(), tok, 1, headerCaps) == 1 && tok[0].at(0) == '#') {
        int32_t d = 0;
        if (leadingInt(tok[0].begin() + 1, tok[0].end(), d) > 0 && device::validDeviceType(d))
            device = d;
    }
    // Some one-value types share their model codes with two-channel types: the first record
    // tells which.
    if (const int more = device::modelTraits(device).typeWithMoreValues; more != 0) {
        for (int line = 2; line < 7; ++line) in.next();
        if (in.next() && splitTokens(in.line(), in.size(), tok, 6, recordCaps) >
                             3 + device::valuesPerSample(device))
            device = more;
        in.rewind();
        in.next();
    }

    // Lines 2 to 6: each begins with its keyword; only the token after it is read (line 2, the
    // date of saving, is informative only).
    for (int line = 2; line <= 6; ++line) {
        in.keepCharacters(line == 2 ? kHeaderLineMax : kLineMax);
        const bool present = in.next();
        if (in.readError() != 0) return refuse(FileRefusal::CannotRead, line);
        if (present && in.hadControl()) return refuse(FileRefusal::ControlBytes, line);
        if (!present || !beginsWith(in.line(), in.size(), headerKeyword(line)))
            return refuse(FileRefusal::MissingKeyword, line);
        if (line == 2) {
            const std::string_view text(in.line(), in.size());
            const auto order = timezone::valueOf(timezone::keyValueTokens(text), "order");
            if (order) out.statedDateOrder = dateOrderOfToken(*order);
            out.timeTokens = timezone::readTimeTokens(text);
            continue;
        }
        const int n = splitTokens(in.line(), in.size(), tok, 2, line == 3 ? idCaps : headerCaps);
        if (n < 2) continue;
        const Token& value = tok[1];
        if (line == 3) {
            out.id.emplace(value.begin(), value.len);
        } else if (line == 4) {
            if (const auto rate = intervalOf(value)) out.sampleRate = rate;
        } else if (line == 5) {
            if (int32_t v = 0; leadingInt(value.begin(), value.end(), v) > 0) out.totalRecords = v;
        } else if (line == 6) {
            out.unit = value.at(0);
        }
    }
    in.checkControls(false);
    out.deviceType = device;
    st.layOut(device);
    const int configured = out.statedDateOrder.value_or(options.dateFormat);
    readRecords(in, options, configured, true, out, st);
    // A file from a PC set to another date order and silent about it: when the configured order
    // reads none of its dates and exactly one other order reads them all, that is the file's.
    const int dated = st.loggedLength;
    if (!out.statedDateOrder && in.readError() == 0 && dated > 0 && out.badTimeStamps == dated) {
        std::optional<int> only;
        int readingAll = 0;
        for (const int order : {kMonthDayYear, kDayMonthYear, kYearMonthDay}) {
            if (order == configured) continue;
            rewindToRecords(in);
            readRecords(in, options, order, false, out, st);
            if (in.readError() != 0) break;
            if (out.badTimeStamps == 0) {
                only = order;
                ++readingAll;
            }
        }
        const int chosen = readingAll == 1 ? *only : configured;
        if (in.readError() == 0 && (out.dateOrder != chosen || readingAll != 1)) {
            rewindToRecords(in);
            readRecords(in, options, chosen, false, out, st);
        }
        out.isDateOrderDetected = readingAll == 1;
    }
    // A file that could not be read to its end is not taken for a shorter record.
    if (in.readError() != 0) {
        st.loggedLength = 0;
        return refuse(FileRefusal::CannotRead, 0);
    }
    return true;
}

} // namespace yavlo::record
