#include "core/record/chartview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/clock.h"
#include "core/device/traits.h"

namespace yavlo::record {

namespace {

constexpr uint32_t kSecondsPerDay = 24u * 60u * 60u;

// Channel values of the store for a channel number, or null when the layout has no such channel.
const double* channelValues(const ChartContext& c, int channel) {
    if (!device::hasChannel(c.record.deviceType, channel)) return nullptr;
    switch (channel) {
    case device::kTemperature:
        return c.record.samples.temperature;
    case device::kTemperature2:
        return c.record.samples.temperature2;
    default:
        return c.record.samples.humidity;
    }
}

// Samples that may be read from the store: never more than its channel arrays hold.
int readableLength(const SampleStore& st) {
    return std::clamp(st.loggedLength, 0, std::min(st.capacity(), kMaxSamples));
}

bool validTimeIndex(const SampleStore& st, int index) {
    return st.times != nullptr && index >= 0 && index < kMaxSamples;
}

// Appends printf output of any length.
template <typename... Args> void appendf(std::string& out, const char* format, Args... args) {
    char small[64];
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
    out += valueText(values[index], unit);
}

} // namespace

void startRecordView(ViewState& v, int deviceType) {
    v.leftAxisMode = 255;
    v.leftAxisSelectable = device::hasSecondTemperature(deviceType) ? 1 : 0;
}

void setChartWindow(ViewState& v, int deviceType, int startField, int spanRing) {
    v.startFieldValue = startField;
    v.spanRingValue = spanRing;
    const int capacity = device::capacityOf(deviceType);
    v.chartOffset = startField;
    v.chartGain = spanRing;
    // The span ring keeps the user's choice; only the window is capped.
    if (v.chartOffset + v.chartGain >= capacity) v.chartGain = capacity - v.chartOffset;
}

int disLength(const ViewState& v, const SampleStore& store) {
    if (store.loggedLength < v.chartOffset + v.chartGain) return store.loggedLength - v.chartOffset;
    return v.chartGain;
}

bool buildDisplayValues(ViewState& v, const ChartContext& c, int channel, float& nameHeight) {
    const double* values = channelValues(c, channel);
    if (values == nullptr) return false;

    const int length = readableLength(c.record.samples);
    double last = 0.0;
    int lead = 0;
    bool anyValid = false;
    for (int j = 0; j < length; ++j) {
        const double value = values[j];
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
        const double fill = lead + 1 < length ? v.tmpValArray[lead + 1] : v.tmpValArray[lead];
        std::fill_n(v.tmpValArray.begin(), lead, fill);
    }

    const bool offsetInside = v.chartOffset >= 0 && v.chartOffset < kMaxSamples;
    nameHeight = offsetInside ? static_cast<float>(v.tmpValArray[v.chartOffset]) : 0.0f;
    return anyValid;
}

AxisLabels xLabelString(const ViewState& v, const ChartContext& c) {
    AxisLabels labels;
    const int first = v.chartOffset + 1;
    const int end = std::min(v.chartOffset + v.chartGain, c.record.samples.loggedLength);
    const int step = (end - v.chartOffset) / 10;
    // Times alone would repeat from one day to the next: a window of more than a day carries the
    // date as well.
    const bool withDate =
        validTimeIndex(c.record.samples, first - 1) && validTimeIndex(c.record.samples, end - 1) &&
        c.record.samples.times[end - 1] > c.record.samples.times[first - 1] + kSecondsPerDay;
    std::string date, time;
    for (int i = 0; i < 11; ++i) {
        const int p = i < 10 ? first + i * step : end;
        labels.position[i] = p;
        if (validTimeIndex(c.record.samples, p - 1)) {
            cRtc2Rtc(c.record.samples.times[p - 1], c.dateFormat, date, time);
            labels.text[i] = withDate ? date + " " + time : time;
        }
    }
    labels.count = 11;
    return labels;
}

std::string valueText(double value, const std::string& unit) {
    std::string out;
    if (isErrorCode(value)) {
        // Codes above 99 keep all their digits; absurd values are held to a printable range.
        const double code = std::min(std::trunc(value - kErrorBase), 1.0e15);
        appendf(out, "E%02lld ", static_cast<long long>(code));
        return out;
    }
    appendf(out, "%5.1f", value);
    out += unit;
    out += ' ';
    return out;
}

std::string sampleReadout(const ChartContext& c, int layout, int index) {
    std::string line;
    if (index < 0 || index >= readableLength(c.record.samples)) return line;
    const SampleStore& st = c.record.samples;
    const std::string& tUnit = temperatureUnitText(c);
    const std::string& rhUnit = c.texts.wRhUnit;
    switch (layout) {
    case device::kTempRh:
        appendf(line, "#%5d T=", index + 1);
        appendValue(line, st.temperature, index, tUnit);
        line += " RH=";
        appendValue(line, st.humidity, index, rhUnit);
        break;
    case device::kTwoTemp:
        appendf(line, "#%5d T1=", index + 1);
        appendValue(line, st.temperature, index, tUnit);
        line += " T2=";
        appendValue(line, st.temperature2, index, tUnit);
        break;
    case device::kTwoTempRh:
        appendf(line, "#%5d T1=", index + 1);
        appendValue(line, st.temperature, index, tUnit);
        line += " T2=";
        appendValue(line, st.temperature2, index, tUnit);
        line += " RH=";
        appendValue(line, st.humidity, index, rhUnit);
        break;
    default:
        appendf(line, "#%5d T=", index + 1);
        appendValue(line, st.temperature, index, tUnit);
        break;
    }
    std::string date, time;
    if (validTimeIndex(st, index)) cRtc2Rtc(st.times[index], c.dateFormat, date, time);
    line += ' ';
    line += date;
    line += ' ';
    line += time;
    return line;
}

namespace {

// trunc(x + 0.001), held to the int range so a wild position cannot overflow.
int cursorPoint(double x) {
    if (!std::isfinite(x)) return x > 0 ? kMaxSamples : 0;
    return static_cast<int>(std::clamp(std::trunc(x + 0.001), -1.0e9, 1.0e9));
}

std::string cursorLine(const ChartContext& c, int index) {
    if (index < 0 || index >= c.record.samples.loggedLength) return {};
    return sampleReadout(c, device::layoutOf(c.record.deviceType), index);
}

} // namespace

bool updateCursorLocation(ViewState& v, const ChartContext& c, double cursor1x, double cursor2x,
                          CursorReadouts& out) {
    const SampleStore& st = c.record.samples;
    if (st.loggedLength == 0) return false;

    int e = v.chartOffset + v.chartGain - 1;
    if (e > st.loggedLength - 1) e = st.loggedLength - 1;

    std::string date, time;
    out.windowStart.clear();
    if (validTimeIndex(st, v.chartOffset)) {
        cRtc2Rtc(st.times[v.chartOffset], c.dateFormat, date, time);
        out.windowStart = "[" + date + " " + time;
    }
    out.windowEnd.clear();
    if (validTimeIndex(st, e)) {
        cRtc2Rtc(st.times[e], c.dateFormat, date, time);
        out.windowEnd = date + " " + time + "]";
    }

    v.cursor1X = cursorPoint(cursor1x) + v.chartOffset;
    out.cursor1 = cursorLine(c, v.cursor1X);
    v.cursor2X = cursorPoint(cursor2x) + v.chartOffset;
    out.cursor2 = cursorLine(c, v.cursor2X);
    return true;
}

const std::string& temperatureUnitText(const ChartContext& c) {
    const char u = c.record.unit;
    return (u == 'F' || u == 'f') ? c.texts.wDegree[1] : c.texts.wDegree[0];
}

} // namespace yavlo::record
