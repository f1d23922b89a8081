#include "core/link/parser.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/clock.h"
#include "core/device/traits.h"
#include "core/link/download.h"
#include "core/link/scheduler.h"
#include "core/session.h"

namespace yavlo::link {

namespace {

// Answer words.
constexpr const char* ev1 = ">";
constexpr const char* ev2 = "i";
constexpr const char* ev3 = "m";
constexpr const char* ev4 = "d";
constexpr const char* ev6 = "r";
constexpr const char* ev7 = "t";

// Capacities of the texts filled from answers (characters, without the terminator).
constexpr std::size_t kIdMax = 14;
constexpr std::size_t kDeviceNameMax = 11;
constexpr std::size_t kRhCaliZMax = 9;
constexpr std::size_t kRhCaliSMax = 8;

// Everything from rxLen on reads as NUL, so stale bytes of an earlier, longer line are never
// taken for fields, and the cursor never leaves the buffer.
int lineEnd(const Session& s) {
    return std::clamp(s.rx.rxLen, 0, kRxMax);
}
char charAt(const Session& s, int pos) {
    return pos < lineEnd(s) ? s.rx.rxBuf[static_cast<std::size_t>(pos)] : '\0';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool startsNumber(const char* p) {
    return isDigit(p[0]) || ((p[0] == '+' || p[0] == '-') && isDigit(p[1]));
}

// Signed decimal reading like atoi, but saturating instead of overflowing.
long long readDecimal(const char* p) {
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long v = 0;
    while (isDigit(*p)) {
        if (v < 10000000000LL) v = v * 10 + (*p - '0');
        ++p;
    }
    return negative ? -v : v;
}

int32_t saturate(long long v) {
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// A number token: a sensor error "E<n>" keeps its code as 100000 + 10 n, which the decoding
// scales to 10000 + n.
int numberOf(const char* t) {
    if (t[0] == 'E' && isDigit(t[1])) return saturate(100000 + 10 * readDecimal(t + 1));
    return saturate(readDecimal(t));
}

// Reads the next token as a number into `out`; false when there is none.
bool readValue(Session& s, int32_t& out) {
    const char* t = nextToken(s, s.rx.istEvent);
    if (!t) return false;
    out = numberOf(t);
    return true;
}

void assignCut(std::string& dst, std::string_view src, std::size_t capacity) {
    dst.assign(src.substr(0, std::min(src.size(), capacity)));
}

// The interval field of the schedule answer: the logger sends it as a signed 16-bit number.
int32_t decodeInterval(const char* t) {
    if (t[0] == '-' && t[1] == '-') return 32768;
    if (t[0] == '\v') return 32767;
    if (t[0] == 'E' && startsNumber(t + 1)) return saturate(32767 - readDecimal(t + 1));
    const int32_t v = saturate(readDecimal(t));
    return v > 0 ? v : v + 65536;
}

void readSchedule(Session& s) {
    LoggerState& lg = s.logger;
    lg.eLength = readNumber(s);
    // A schedule answer that stops before its interval keeps the previous interval rather than
    // inventing one.
    if (const char* t = nextToken(s, s.rx.istEvent)) lg.eSampleRate = decodeInterval(t);
    lg.eUnit = readCharacter(s);
    const uint32_t high = static_cast<uint32_t>(readHexNumber(s));
    const uint32_t low = static_cast<uint32_t>(readHexNumber(s));
    lg.eSampleTime = log2Pc(high * 65536u + low, lg.eVersion, s.now());
    updateSchedule(s);
}

void readIdentity(Session& s) {
    // Once samples stream in, a line that reads as an identity is no answer to "I" (asked before
    // "D"): the record keeps the model it was started for.
    if (s.link.fDownloadNow && s.store.loggedLength > 0) return;
    assignCut(s.logger.eId, readString(s), kIdMax);
    assignCut(s.logger.eDeviceName, readString(s), kDeviceNameMax);
    updateDeviceName(s);
    updateId(s);
    if (s.logger.prevDeviceId != s.logger.currDeviceId) s.ui.loggerModelChanged();
}

void readSample(Session& s) {
    LinkState& l = s.link;
    if (!l.fDownloadNow || !l.dataRequested) {
        // Data nobody asked for (also before "D" of a download went out, which would put a stream
        // of old samples in front of the record): have the scheduler stop the stream.
        l.keyEnd = 1;
        l.fEndCnt = kStopTicks;
        return;
    }
    l.fRecvD = kSilentTicks;
    if (l.keyEnd) return; // values are left unread; the loop skips them
    // A value that is not there is not read as 0: such a line is no sample.
    LoggerState& e = s.logger;
    const int n = device::valuesPerSample(e.currDeviceId);
    const bool whole = readValue(s, e.eValue1) && (n < 2 || readValue(s, e.eValue2)) &&
                       (n < 3 || readValue(s, e.eValue3));
    if (!whole) {
        ++l.shortLines;
        return;
    }
    updatePoint(s);
}

void readCalibration(Session& s) {
    const bool fillWindow = s.link.calibration == CalibrationRequest::AwaitRead;
    switch (device::modelTraits(s.logger.currDeviceId).calibration) {
    case device::Calibration::ThreePoints:
        for (int32_t& v : s.logger.tempCaliData) v = readNumber(s);
        s.ui.calibrationAnswer(fillWindow);
        break;
    case device::Calibration::Humidity:
        assignCut(s.logger.rhCaliZstr, readString(s), kRhCaliZMax);
        assignCut(s.logger.rhCaliSstr, readString(s), kRhCaliSMax);
        s.ui.calibrationAnswer(fillWindow);
        break;
    case device::Calibration::None:
        s.link.calibration = CalibrationRequest::None;
        return;
    }
    s.link.calibration = CalibrationRequest::None;
    // The answer is the logger's reply to "r": it still waits out its period, but it must not
    // be judged unacknowledged (which would reopen the port and report a failure).
    if (s.link.sendCmdChar == 'r') s.link.fCmdFail = 0;
}

void readStatus(Session& s) {
    s.link.statusHandled = true;
    if (readNumber(s) == 1)
        SetLoggerDisable(s);
    else
        SetLoggerEnable(s);
}

bool acknowledges(char first) {
    return first == '>' || (first >= 'a' && first <= 'z' && first != 'r' && first != 't');
}

bool completesOnlyByTimeout(char cmd) {
    return cmd == 'A' || cmd == 'S' || cmd == 'C' || cmd == 'J' || cmd == 'R';
}

} // namespace

int delimits(Session& s, char c) {
    switch (c) {
    case '\0':
        s.rx.endOfBuf = true;
        return 1;
    case '\t':
    case '\n':
    case '\r':
    case ' ':
        return 1;
    default:
        return 0;
    }
}

const char* nextToken(Session& s, bool restart) {
    RxState& rx = s.rx;
    if (restart) rx.mLast = 0;
    rx.istEvent = false;
    // Past the line's end (and the three NULs after it) there is nothing more to step over.
    const int stop = lineEnd(s) + 3;
    rx.mLast = std::clamp(rx.mLast, 0, stop);
    rx.mPre = rx.mLast;
    int moved = 0;
    while (moved < kTokenMax && !delimits(s, charAt(s, rx.mLast))) {
        ++rx.mLast;
        ++moved;
    }
    if (moved == 0) {
        if (rx.mLast < stop) ++rx.mLast;
        return nullptr;
    }
    // Ends the token over its delimiter, or over the eleventh character of a longer run.
    rx.rxBuf[static_cast<std::size_t>(rx.mLast)] = '\0';
    ++rx.mLast;
    return &rx.rxBuf[static_cast<std::size_t>(rx.mPre)];
}

int lookupCommand(const char* token, const char* word) {
    for (std::size_t k = 0; token[k] != '\0'; ++k)
        if (token[k] != word[k]) return 0;
    return 1;
}

char readCommand(Session& s) {
    const char* t = nextToken(s, s.rx.istEvent);
    if (!t) return 0;
    for (const char* w : {ev1, ev2, ev3, ev4, ev6, ev7})
        if (lookupCommand(t, w)) return w[0];
    return 0;
}

std::string_view readString(Session& s) {
    const char* t = nextToken(s, s.rx.istEvent);
    return t ? std::string_view(t) : std::string_view();
}

int readNumber(Session& s) {
    const char* t = nextToken(s, s.rx.istEvent);
    return t ? numberOf(t) : 0;
}

char readCharacter(Session& s) {
    const char* t = nextToken(s, s.rx.istEvent);
    return t ? t[0] : '\0';
}

int readHexNumber(Session& s) {
    const char* t = nextToken(s, s.rx.istEvent);
    if (!t) return 0;
    int v = 0;
    for (int k = 0; k < 4 && t[k] != '\0'; ++k) v = v * 16 + hex2Dec(t[k]);
    return v;
}

int hex2Dec(char c) {
    if (c >= '1' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

void parseRxLine(Session& s) {
    RxState& rx = s.rx;
    const int len = lineEnd(s);
    if (len == 0) return;
    const char first = rx.rxBuf[0];
    if (len == 1 && first != '>') return;

    rx.istEvent = true;
    rx.endOfBuf = false;
    while (!rx.endOfBuf) {
        rx.eCmd = readCommand(s);
        switch (rx.eCmd) {
        case 'i':
            readIdentity(s);
            break;
        case 'm':
            readSchedule(s);
            break;
        case 'd':
            readSample(s);
            break;
        case 'r':
            readCalibration(s);
            break;
        case 't':
            readStatus(s);
            break;
        default: // the prompt, no token, or anything else
            break;
        }
    }

    LinkState& l = s.link;
    if (l.sendCmdChar == 'C') s.ui.sendUserMessage(s.msg(Msg::ClockSet));
    if (l.sendCmdChar == 'S') s.ui.sendUserMessage(s.msg(Msg::SettingsAccepted));

    if (acknowledges(first)) {
        l.fCmdFail = 0;
        if (!completesOnlyByTimeout(l.sendCmdChar)) l.sendCmdChar = 0;
    }
}

void parseLine(Session& s, std::string_view line) {
    const std::size_t n = std::min<std::size_t>(line.size(), kRxMax);
    if (n == 0) return;
    std::memcpy(s.rx.rxBuf.data(), line.data(), n);
    s.rx.rxBuf[n] = s.rx.rxBuf[n + 1] = s.rx.rxBuf[n + 2] = '\0';
    s.rx.rxLen = static_cast<int>(n);
    parseRxLine(s);
}

} // namespace yavlo::link
