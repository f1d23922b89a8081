#include "decode.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "models.h"
#include "probe.h"
#include "scheduler.h"
#include "session.h"

namespace yavlo {

namespace {

// The value stored for a thermistor count that cannot be decoded because no count has been
// accepted yet: error code 99, so views draw it as an error and extremes skip it.
constexpr double kNoThermistorReading = kErrorBase + 99.0 + 0.00001;

constexpr int32_t kThermistorLow = 74;    // counts at or below are glitches
constexpr int32_t kThermistorHigh = 5110; // counts at or above are glitches

double scaled(int32_t raw) {
    return raw / 10.0 + 0.00001;
}

// Types 3, 4 and 24 report Celsius; the PC converts when the record is in Fahrenheit. An error
// code keeps its number.
double toUnit(double v, char unit) {
    if (isErrorCode(v)) return v;
    return (unit == 'F' || unit == 'f') ? v * 1.8 + 32.0 : v;
}

} // namespace

void showCountMessage(Session& s, const std::string* caption, int n) {
    // Built by hand into the store's reused string: this runs once per sample, so no printf and
    // no allocation once the string's capacity suffices.
    std::string& out = s.store.statusText;
    out.clear();
    if (caption) {
        out += *caption;
        out += ": ";
    }
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    const auto len = static_cast<std::size_t>(r.ptr - digits);
    if (len < 4) out.append(4 - len, ' ');
    out.append(digits, len);
    out += ' ';
    out += s.texts.wPoints;
    out += '.';
    s.ui.sendUserMessage(out);
}

double decodeThermistor(Session& s, int32_t count) {
    int32_t& last = s.logger.lastThermistorCount;
    int32_t x = count;
    if (x <= kThermistorLow || x >= kThermistorHigh) x = last;
    last = x;
    if (x <= kThermistorLow || x >= kThermistorHigh) return kNoThermistorReading;
    // Resistance in units of 100 ohms; both divisions truncate.
    const int64_t r100 = (int64_t{x} * 5110) / (5110 - x);
    // The count just below full scale gives more ohms than 32 bits hold; it is colder than the
    // table anyway, so clamp rather than wrap to a negative resistance.
    const int64_t ohms = std::min<int64_t>(r100 * 100, std::numeric_limits<int32_t>::max());
    const float t = res2Temp(static_cast<int32_t>(ohms), s.logger.eUnit);
    return std::trunc(t * 10.0 + 0.5) / 10.0;
}

bool updatePoint(Session& s) {
    SampleStore& st = s.store;
    if (st.loggedLength < 0) st.loggedLength = 0;
    if (st.loggedLength >= st.capacity()) return false;

    const LoggerState& e = s.logger;
    const int k = st.loggedLength;
    // A channel the model lacks reaches the extremes as 10000 (skipped).
    double t1 = kErrorBase, t2 = kErrorBase, rh = kErrorBase;
    bool hasT1 = true, hasT2 = false, hasRh = false;
    switch (e.currDeviceId) {
    case 1:
        t1 = decodeThermistor(s, e.eValue1);
        break;
    case 3:
        t1 = toUnit(scaled(e.eValue1), e.eUnit);
        break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 15:
        t1 = scaled(e.eValue1);
        break;
    case 4:
    case 24:
        t1 = toUnit(scaled(e.eValue1), e.eUnit);
        rh = scaled(e.eValue2);
        hasRh = true;
        break;
    case 18:
    case 19:
    case 20:
        t1 = scaled(e.eValue1);
        rh = scaled(e.eValue2);
        hasRh = true;
        break;
    case 9:
    case 11:
    case 12:
    case 14:
    case 16:
    case 21:
        t1 = scaled(e.eValue1);
        t2 = scaled(e.eValue2);
        hasT2 = true;
        break;
    case 10:
    case 13:
    case 17:
    case 22:
    case 23:
        t1 = scaled(e.eValue1);
        t2 = scaled(e.eValue2);
        rh = scaled(e.eValue3);
        hasT2 = hasRh = true;
        break;
    default: // type 2 (never identified) and anything else: no decoding
        hasT1 = false;
        break;
    }
    // Write only into channels the current layout has.
    if (hasT1 && st.vTemPtr) st.vTemPtr[k] = t1;
    if (hasT2 && st.vTem2Ptr) st.vTem2Ptr[k] = t2;
    if (hasRh && st.vRhPtr) st.vRhPtr[k] = rh;

    GetLogMaxMinVal(s, static_cast<float>(t1), static_cast<float>(t2), static_cast<float>(rh));
    st.rtcPtr[k] = e.eSampleTime + static_cast<uint32_t>(e.eSampleRate) * static_cast<uint32_t>(k);
    st.loggedLength = k + 1;

    showCountMessage(s, nullptr, st.loggedLength);
    s.ui.downloadProgress(st.loggedLength, expectedSamples(s));
    return true;
}

void GetLogMaxMinVal(Session& s, float t1, float t2, float rh) {
    const float v[3] = {t1, t2, rh};
    for (int c = 0; c < 3; ++c) {
        if (!(v[c] < static_cast<float>(kErrorBase))) continue;
        if (v[c] > s.store.lpMaxVal[c]) s.store.lpMaxVal[c] = v[c];
        if (v[c] < s.store.lpMinVal[c]) s.store.lpMinVal[c] = v[c];
    }
}

void updateId(Session& s) {
    s.link.gFlag |= kIdentified;
    s.ui.showId("ID=" + s.logger.eId);
    s.ui.sendUserMessage(s.msg(1));
}

void updateSchedule(Session& s) {
    LoggerState& e = s.logger;
    s.link.gFlag |= kScheduleRead;
    const int32_t rate = e.eSampleRate;
    char hms[48];
    std::snprintf(hms, sizeof hms, "%02d:%02d:%02d", rate / 3600, (rate % 3600) / 60, rate % 60);
    std::string text = std::to_string(e.eLength);
    text += ' ';
    text += s.texts.wRecords;
    text += ", ";
    text += s.texts.wRate;
    text += '=';
    text += hms;
    text += ", ";
    text += s.texts.wUnit;
    text += '=';
    if (e.eUnit != 0) text += e.eUnit;
    s.ui.showSchedule(text);
    // The text shows the logger's own count; the store holds at most 16000 values.
    if (e.eLength > kMaxSamples) e.eLength = kMaxSamples;
    e.eUnit = static_cast<char>(std::toupper(static_cast<unsigned char>(e.eUnit)));
    s.ui.sendUserMessage(s.msg(2));
}

int expectedSamples(const Session& s) {
    const int32_t n = s.logger.eLength / dataNum(s.logger.currDeviceId);
    return n > 0 ? n : 0;
}

bool updateAllPoint(Session& s) {
    const bool complete = s.store.loggedLength >= expectedSamples(s) || s.link.keyEnd != 0;
    // Redraw either way: an incomplete record keeps the samples received and should show them.
    s.ui.updateTemperatureChart();
    if (complete) {
        s.link.gFlag |= kCompleteUnsaved;
        s.ui.sendUserMessage(s.msg(3));
    } else {
        s.ui.sendUserMessage(s.warn(8));
        s.ui.messagePopup(s.warn(11), s.warn(8));
    }
    s.ui.downloadFinished(complete);
    return complete;
}

bool cStartCallBack(Session& s) {
    if (s.link.keyEnd) return false;
    if (s.store.loggedLength > 0 && !s.ui.confirmPopup(s.warn(9), s.warn(10))) return false;
    const int port = s.port.portNo;
    s.serial.FlushInQ(port);
    s.serial.InstallComCallback(port, [&s](int p) { comPortCharDetCallBack(s, p); });
    s.link.gFlag &= static_cast<uint8_t>(
        ~(kIdentified | kScheduleRead | kCompleteUnsaved | kStatusAsked | kStatusHandled));
    SetLoggerDisable(s);
    s.link.keyStart = 1;
    s.link.keyEnd = 0;
    s.link.fDownloadNow = 1;
    s.link.fRecvD = kSilentTicks;
    s.store.clearLoggedData();
    s.store.loggedLength = 0;
    s.ui.clearTemperatureChart();
    s.ui.updateTable();
    s.ui.sendUserMessage(s.warn(4));
    return true;
}

void cEndCallBack(Session& s) {
    if (s.link.fRecvD == 0) return;
    s.link.keyEnd = 1;
    s.link.fEndCnt = kStopTicks;
    s.ui.updateTemperatureChart();
    s.ui.sendUserMessage(s.warn(5));
}

bool tTitle1CallBack(Session& s) {
    if (s.store.loggedLength != 0 && !s.ui.confirmPopup(s.warn(9), s.warn(10))) return false;
    s.link.gFlag &= static_cast<uint8_t>(
        ~(kIdentified | kScheduleRead | kCompleteUnsaved | kStatusAsked | kStatusHandled));
    SetLoggerDisable(s);
    s.ui.showId("ID=");
    s.ui.showSchedule("");
    s.store.loggedLength = 0;
    s.ui.clearTemperatureChart();
    s.ui.updateTable();
    return true;
}

} // namespace yavlo
