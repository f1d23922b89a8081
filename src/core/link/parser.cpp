#include "core/link/parser.h"

#include <algorithm>
#include <climits>

namespace yavlo::link {

namespace {

// The answer words.
constexpr std::string_view kAnswerWords[] = {">", "i", "m", "d", "r", "t"};

// Characters of the humidity calibration texts the logger's answer may fill.
constexpr std::size_t kZeroMax = 9;
constexpr std::size_t kSlopeMax = 8;

// A character of a token; past its end reads as the NUL that ended it.
char ch(std::string_view t, std::size_t i) {
    return i < t.size() ? t[i] : '\0';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool startsNumber(std::string_view t) {
    return isDigit(ch(t, 0)) || ((ch(t, 0) == '+' || ch(t, 0) == '-') && isDigit(ch(t, 1)));
}

// Signed decimal reading like atoi, but saturating instead of overflowing.
long long readDecimal(std::string_view t) {
    std::size_t i = 0;
    bool negative = false;
    if (ch(t, 0) == '+' || ch(t, 0) == '-') negative = t[i++] == '-';
    long long v = 0;
    for (; isDigit(ch(t, i)); ++i)
        if (v < 10000000000LL) v = v * 10 + (t[i] - '0');
    return negative ? -v : v;
}

int32_t saturate(long long v) {
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// A number token: a sensor error "E<n>" keeps its code as 100000 + 10 n, which the decoding
// scales to 10000 + n.
int32_t numberOf(std::string_view t) {
    if (ch(t, 0) == 'E' && isDigit(ch(t, 1)))
        return saturate(100000 + 10 * readDecimal(t.substr(1)));
    return saturate(readDecimal(t));
}

// The interval field of the schedule answer: the logger sends it as a signed 16-bit number.
int32_t decodeInterval(std::string_view t) {
    if (ch(t, 0) == '-' && ch(t, 1) == '-') return 32768;
    if (ch(t, 0) == '\v') return 32767;
    if (ch(t, 0) == 'E' && startsNumber(t.substr(1)))
        return saturate(32767 - readDecimal(t.substr(1)));
    const int32_t v = saturate(readDecimal(t));
    return v > 0 ? v : v + 65536;
}

std::string cut(std::string_view text, std::size_t capacity) {
    return std::string(text.substr(0, std::min(text.size(), capacity)));
}

} // namespace

int hexDigit(char c) {
    if (c >= '1' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

bool matchesWord(std::string_view token, std::string_view word) {
    for (std::size_t k = 0; k < token.size(); ++k)
        if (token[k] != ch(word, k)) return false;
    return true;
}

LineReader::LineReader(std::string_view line)
    : line_(line.substr(0, std::min<std::size_t>(line.size(), kLineMax))) {}

bool LineReader::isIgnored() const {
    return line_.empty() || (line_.size() == 1 && line_[0] != '>');
}

bool LineReader::acknowledges() const {
    if (isIgnored()) return false;
    const char first = line_[0];
    return first == '>' || (first >= 'a' && first <= 'z' && first != 'r' && first != 't');
}

char LineReader::at(int pos) const {
    return pos < static_cast<int>(line_.size()) ? line_[static_cast<std::size_t>(pos)] : '\0';
}

bool LineReader::delimits(char c) {
    switch (c) {
    case '\0':
        atEnd_ = true;
        return true;
    case '\t':
    case '\n':
    case '\r':
    case ' ':
        return true;
    default:
        return false;
    }
}

std::optional<std::string_view> LineReader::nextToken() {
    // Past the line's end (and the three NULs that end it) there is nothing more to step over.
    const int stop = static_cast<int>(line_.size()) + 3;
    cursor_ = std::clamp(cursor_, 0, stop);
    const int start = cursor_;
    int moved = 0;
    while (moved < kTokenMax && !delimits(at(cursor_))) {
        ++cursor_;
        ++moved;
    }
    if (moved == 0) {
        if (cursor_ < stop) ++cursor_;
        return std::nullopt;
    }
    // The token ends at its delimiter, or at the eleventh character of a longer run, which is
    // lost.
    ++cursor_;
    return line_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(moved));
}

char LineReader::readAnswerWord() {
    const std::optional<std::string_view> t = nextToken();
    if (!t) return 0;
    for (std::string_view w : kAnswerWords)
        if (matchesWord(*t, w)) return w[0];
    return 0;
}

std::string_view LineReader::readString() {
    return nextToken().value_or(std::string_view());
}

int32_t LineReader::readNumber() {
    const std::optional<std::string_view> t = nextToken();
    return t ? numberOf(*t) : 0;
}

char LineReader::readCharacter() {
    const std::optional<std::string_view> t = nextToken();
    return t ? (*t)[0] : '\0';
}

int32_t LineReader::readHexNumber() {
    const std::optional<std::string_view> t = nextToken();
    if (!t) return 0;
    int32_t v = 0;
    for (std::size_t k = 0; k < 4 && k < t->size(); ++k) v = v * 16 + hexDigit((*t)[k]);
    return v;
}

std::optional<Answer> LineReader::next(const Expectation& expect) {
    if (isIgnored()) return std::nullopt;
    while (!atEnd_) {
        switch (readAnswerWord()) {
        case '>':
            return Prompt{};
        case 'i': {
            // An identity that is not taken leaves its fields to be skipped as no answer words.
            if (!expect.takesIdentity) break;
            Identity a;
            a.id = std::string(readString());
            a.model = std::string(readString());
            return a;
        }
        case 'm': {
            Schedule a;
            a.readings = readNumber();
            if (const std::optional<std::string_view> t = nextToken())
                a.interval = decodeInterval(*t);
            a.unit = readCharacter();
            const auto high = static_cast<uint32_t>(readHexNumber());
            const auto low = static_cast<uint32_t>(readHexNumber());
            a.start = high * 65536u + low;
            return a;
        }
        case 'd': {
            Sample a;
            if (!expect.takesSamples) return a; // the values are skipped as no answer words
            a.read = true;
            // A value that is not there is not read as 0: such a line is no whole sample.
            a.whole = true;
            for (int k = 0; k < expect.valuesPerSample && k < 3 && a.whole; ++k) {
                const std::optional<std::string_view> t = nextToken();
                if (t)
                    a.values[static_cast<std::size_t>(k)] = numberOf(*t);
                else
                    a.whole = false;
            }
            return a;
        }
        case 'r': {
            Calibration a;
            a.form = expect.calibration;
            switch (a.form) {
            case device::Calibration::ThreePoints:
                for (int32_t& v : a.points) v = readNumber();
                break;
            case device::Calibration::Humidity:
                a.zero = cut(readString(), kZeroMax);
                a.slope = cut(readString(), kSlopeMax);
                break;
            case device::Calibration::None:
                break;
            }
            return a;
        }
        case 't':
            return Status{readNumber()};
        default: // no token, a number, any other text
            break;
        }
    }
    return std::nullopt;
}

ParsedLine parseLine(std::string_view line, const Expectation& expect) {
    LineReader reader(line);
    ParsedLine out;
    out.acknowledges = reader.acknowledges();
    while (std::optional<Answer> a = reader.next(expect)) out.answers.push_back(std::move(*a));
    return out;
}

} // namespace yavlo::link
