/*
 * Turns the session's sample store into what the chart view shows: a window of samples, chart
 * values with gaps filled, axis time labels and the text under two cursors.
 * getDisplayControlSetting sets the window (chartOffset, chartGain) in the view state, and the
 * other view functions read it. Store reads are bounded by readableLength and validTimeIndex.
 */
#include "view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "clock.h"
#include "models.h"
#include "session.h"
#include "store.h"

namespace yavlo {

namespace {

// Channel values of the store for a channel number, or null when the layout has no such channel.
const double* channelValues(const Session& s, int channel) {
    // Channel 0 is always the first temperature; channels 1 and 2 exist only for layouts with a
    // second temperature or a humidity.
    const int layout = layoutOf(s.logger.currDeviceId);
    switch (channel) {
    case 0:
        return s.store.vTemPtr;
    case 1:
        return (layout == kTwoTemp || layout == kTwoTempRh) ? s.store.vTem2Ptr : nullptr;
    case 2:
        return (layout == kTempRh || layout == kTwoTempRh) ? s.store.vRhPtr : nullptr;
    default:
        return nullptr;
    }
}

// Samples that may be read from the store: never more than its channel arrays hold.
int readableLength(const Session& s) {
    // A negative or oversized loggedLength is clamped here, so no read passes the channel arrays.
    return std::clamp(s.store.loggedLength, 0, std::min(s.store.capacity(), kMaxSamples));
}

bool validTimeIndex(const Session& s, int index) {
    return s.store.rtcPtr != nullptr && index >= 0 && index < kMaxSamples;
}

// Appends printf output of any length.
template <typename... Args> void appendf(std::string& out, const char* format, Args... args) {
    char small[64];
    // The 64-byte stack buffer covers usual output; snprintf returns the full length needed, so
    // longer text is printed again into the string, with one extra byte for its NUL that the last
    // resize drops.
    const int n = std::snprintf(small, sizeof small, format, args...);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, args...);
    out.resize(at + static_cast<std::size_t>(n));
}

void appendValue(std::string& out, const double* values, int index, const std::string& unit) {
    if (values == nullptr) return;
    out += BuildValStr(values[index], unit);
}

} // namespace

void getDisplayControlSetting(Session& s, int startField, int spanRing) {
    ViewState& v = s.view;
    v.startFieldValue = startField;
    v.spanRingValue = spanRing;
    const int capacity = capacityOf(s.logger.currDeviceId);
    v.chartOffset = startField;
    v.chartGain = spanRing;
    // The span ring keeps the user's choice; only the window is capped.
    if (v.chartOffset + v.chartGain >= capacity) v.chartGain = capacity - v.chartOffset;
}

int disLength(const Session& s) {
    const ViewState& v = s.view;
    if (s.store.loggedLength < v.chartOffset + v.chartGain)
        return s.store.loggedLength - v.chartOffset;
    return v.chartGain;
}

bool buildDisplayValues(Session& s, int channel, float& nameHeight) {
    ViewState& v = s.view;
    const double* values = channelValues(s, channel);
    if (values == nullptr) return false;

    const int length = readableLength(s);
    double last = 0.0;
    int lead = 0;
    bool anyValid = false;
    for (int j = 0; j < length; ++j) {
        const double value = values[j];
        // An error sample takes the last valid value before it and is flagged; lead counts the
        // error samples at the very start, which have no earlier value.
        if (isErrorCode(value)) {
            v.tmpValArray[j] = last;
            v.chartFlag[j] = 1;
            if (j == lead) ++lead;
        } else {
            v.tmpValArray[j] = value;
            last = value;
            v.chartFlag[j] = 0;
            anyValid = true;
        }
    }
    // Missing samples before the first valid one are drawn at the height of the sample after it;
    // when that one lies past the end, the first valid sample is the only candidate.
    if (anyValid && lead > 0) {
        // With samples E, E, 20.5, 21.0, lead is 2 and both leading slots take 21.0; with only E,
        // E, 20.5 they take 20.5.
        const double fill = lead + 1 < length ? v.tmpValArray[lead + 1] : v.tmpValArray[lead];
        std::fill_n(v.tmpValArray.begin(), lead, fill);
    }

    const bool offsetInside = v.chartOffset >= 0 && v.chartOffset < kMaxSamples;
    nameHeight = offsetInside ? static_cast<float>(v.tmpValArray[v.chartOffset]) : 0.0f;
    return anyValid;
}

AxisLabels xLabelString(const Session& s) {
    const ViewState& v = s.view;
    AxisLabels labels;
    const int first = v.chartOffset + 1;
    const int end = std::min(v.chartOffset + v.chartGain, s.store.loggedLength);
    // With chartOffset 0 and 250 logged samples in a 300-sample window, end is 250 and step 25,
    // giving positions 1, 26, ..., 226 and 250.
    const int step = (end - v.chartOffset) / 10;
    std::string date, time;
    for (int i = 0; i < 11; ++i) {
        const int p = i < 10 ? first + i * step : end;
        labels.position[i] = p;
        // Positions are 1-based, so the time is read at p - 1; an unreadable time leaves that
        // label empty.
        if (validTimeIndex(s, p - 1)) {
            cRtc2Rtc(s.store.rtcPtr[p - 1], s.dateFormat(), date, time);
            labels.text[i] = time;
        }
    }
    labels.count = 11;
    return labels;
}

std::string BuildValStr(double value, const std::string& unit) {
    std::string out;
    if (isErrorCode(value)) {
        // Codes above 99 keep all their digits; absurd values are held to a printable range.
        const double code = std::min(std::trunc(value - kErrorBase), 1.0e15);
        appendf(out, "E%02lld ", static_cast<long long>(code));
        return out;
    }
    // One decimal, right-aligned in at least five characters: 3.5 becomes "  3.5".
    appendf(out, "%5.1f", value);
    out += unit;
    out += ' ';
    return out;
}

std::string BuildCursorValstr(const Session& s, int layout, int index) {
    std::string line;
    if (index < 0 || index >= readableLength(s)) return line;
    const SampleStore& st = s.store;
    const std::string& tUnit = temperatureUnitText(s);
    const std::string& rhUnit = s.texts.wRhUnit;
    switch (layout) {
    case kTempRh:
        // The 1-based sample number is padded to five characters: index 11 gives "#   12 T=".
        appendf(line, "#%5d T=", index + 1);
        appendValue(line, st.vTemPtr, index, tUnit);
        line += " RH=";
        appendValue(line, st.vRhPtr, index, rhUnit);
        break;
    case kTwoTemp:
        appendf(line, "#%5d T1=", index + 1);
        appendValue(line, st.vTemPtr, index, tUnit);
        line += " T2=";
        appendValue(line, st.vTem2Ptr, index, tUnit);
        break;
    case kTwoTempRh:
        appendf(line, "#%5d T1=", index + 1);
        appendValue(line, st.vTemPtr, index, tUnit);
        line += " T2=";
        appendValue(line, st.vTem2Ptr, index, tUnit);
        line += " RH=";
        appendValue(line, st.vRhPtr, index, rhUnit);
        break;
    default:
        appendf(line, "#%5d T=", index + 1);
        appendValue(line, st.vTemPtr, index, tUnit);
        break;
    }
    std::string date, time;
    // When no time can be read, date and time stay empty and the line ends in two spaces.
    if (validTimeIndex(s, index)) cRtc2Rtc(st.rtcPtr[index], s.dateFormat(), date, time);
    line += ' ';
    line += date;
    line += ' ';
    line += time;
    return line;
}

namespace {

// trunc(x + 0.001), held to the int range so a wild position cannot overflow.
int cursorPoint(double x) {
    // NaN fails isfinite and, as x > 0 is then false, gives 0; the 0.001 lifts a position such as
    // 4.9999 to 5.
    if (!std::isfinite(x)) return x > 0 ? kMaxSamples : 0;
    return static_cast<int>(std::clamp(std::trunc(x + 0.001), -1.0e9, 1.0e9));
}

std::string cursorLine(const Session& s, int index) {
    if (index < 0 || index >= s.store.loggedLength) return {};
    return BuildCursorValstr(s, layoutOf(s.logger.currDeviceId), index);
}

} // namespace

bool updateCursorLocation(Session& s, double cursor1x, double cursor2x, CursorReadouts& out) {
    ViewState& v = s.view;
    if (s.store.loggedLength == 0) return false;

    int e = v.chartOffset + v.chartGain - 1;
    if (e > s.store.loggedLength - 1) e = s.store.loggedLength - 1;

    std::string date, time;
    out.windowStart.clear();
    if (validTimeIndex(s, v.chartOffset)) {
        cRtc2Rtc(s.store.rtcPtr[v.chartOffset], s.dateFormat(), date, time);
        out.windowStart = "[" + date + " " + time;
    }
    out.windowEnd.clear();
    if (validTimeIndex(s, e)) {
        cRtc2Rtc(s.store.rtcPtr[e], s.dateFormat(), date, time);
        out.windowEnd = date + " " + time + "]";
    }

    // Cursor positions are relative to the window, so chartOffset is added; an index outside the
    // logged samples gives an empty readout.
    v.cursor1X = cursorPoint(cursor1x) + v.chartOffset;
    out.cursor1 = cursorLine(s, v.cursor1X);
    v.cursor2X = cursorPoint(cursor2x) + v.chartOffset;
    out.cursor2 = cursorLine(s, v.cursor2X);

    s.ui.updateTable();
    return true;
}

const std::string& temperatureUnitText(const Session& s) {
    const char u = s.logger.eUnit;
    // Any eUnit other than 'F' or 'f' picks the first degree text.
    return (u == 'F' || u == 'f') ? s.texts.wDegree[1] : s.texts.wDegree[0];
}

} // namespace yavlo
