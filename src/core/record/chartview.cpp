/*
 * Turns the session's sample store into what the chart window shows: a display series per channel
 * with gaps filled, a sample window, time-axis tick labels and readout lines for the window edges
 * and two cursors. setChartWindow sets chartOffset and chartGain, and disLength,
 * buildDisplayValues, xLabelString, keepCursorsOnRecord and cursorReadouts all read that window
 * from the ViewState. updateCursorLocation turns cursor positions measured from the window start
 * into store indexes before building the readouts. Each time shown goes through a
 * SampleTimeFormatter built from the record's time basis and the chosen view, so tick labels and
 * readouts read the same clock.
 */
#include "core/record/chartview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/clock.h"
#include "core/device/traits.h"
#include "core/record/numbertext.h"

namespace yavlo::record {

namespace {

// Channel values of the store for a channel number, or null when the layout has no such channel.
const double* channelValues(const ChartContext& c, int channel) {
    // A channel the layout lacks gives null. The default branch reads humidity for any other
    // channel the layout has.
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
    // Example: a loggedLength of 20000 in a store of capacity 16000 reads 16000 samples, and a
    // negative length reads none. kMaxSamples also caps it, since that is the size of the view's
    // arrays.
    return std::clamp(st.loggedLength, 0, std::min(st.capacity(), kMaxSamples));
}

bool validTimeIndex(const SampleStore& st, int index) {
    // Bounds the index only by a null times array and kMaxSamples, not by the logged length.
    return st.times != nullptr && index >= 0 && index < kMaxSamples;
}

// Appends printf output of any length.
template <typename... Args> void appendf(std::string& out, const char* format, Args... args) {
    // The output is formatted once into a small buffer, and a second time only when it did not
    // fit.
    char small[64];
    const int n = std::snprintf(small, sizeof small, format, args...);
    if (n < 0) return;
    // snprintf's count excludes the NUL, so any count below 64 means the whole text is in the
    // buffer.
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    const std::size_t at = out.size();
    // The extra byte is room for the NUL that snprintf writes; the resize after the call drops it.
    // Example: a 100-character output grows the string by 101 and then shrinks it to 100.
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, args...);
    out.resize(at + static_cast<std::size_t>(n));
}

void appendValue(std::string& out, const double* values, int index, const std::string& unit) {
    // A layout without the channel adds nothing; the caller must already have checked the index.
    if (values == nullptr) return;
    out += valueText(values[index], unit);
}

} // namespace

void startRecordView(ViewState& v, int deviceType) {
    v.leftAxisMode = 255;
    // Only models with a second temperature let the user choose the left axis.
    v.leftAxisSelectable = device::hasSecondTemperature(deviceType) ? 1 : 0;
}

void setChartWindow(ViewState& v, int deviceType, int startField, int spanRing) {
    v.startFieldValue = startField;
    v.spanRingValue = spanRing;
    // Example: capacity 8000, start field 7000 and span 2000 keep the offset at 7000 and cut
    // chartGain to 1000. startFieldValue and spanRingValue still hold 7000 and 2000.
    const int capacity = device::capacityOf(deviceType);
    v.chartOffset = startField;
    v.chartGain = spanRing;
    // The span ring keeps the user's choice; only the window is capped.
    if (v.chartOffset + v.chartGain >= capacity) v.chartGain = capacity - v.chartOffset;
}

int disLength(const ViewState& v, const SampleStore& store) {
    // Example: 500 logged samples, offset 400 and gain 200 give 100, the samples that remain after
    // the offset.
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
    // An error-coded sample takes the last valid value, or 0 before any, and a flag of 1. lead
    // grows only while every sample so far was an error.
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
        // Example: [E, E, 5, 6] gives lead 2 and a fill of 6, so the series becomes [6, 6, 5, 6].
        // [E, E, 5] fills with 5. When every sample is an error, the series stays at 0 and the
        // function returns false.
        const double fill = lead + 1 < length ? v.tmpValArray[lead + 1] : v.tmpValArray[lead];
        std::fill_n(v.tmpValArray.begin(), lead, fill);
    }

    const bool offsetInside = v.chartOffset >= 0 && v.chartOffset < kMaxSamples;
    // nameHeight is the display value at the window's first sample, or 0 when the offset lies
    // outside the arrays.
    nameHeight = offsetInside ? static_cast<float>(v.tmpValArray[v.chartOffset]) : 0.0f;
    return anyValid;
}

timezone::SampleTimeFormatter timeFormatterOf(const ChartContext& c) {
    const SampleStore& st = c.record.samples;
    const int length = readableLength(st);
    // With no times or no readable samples, both ends of the range come from firstSampleTime, so
    // the formatter still gets a range.
    const bool timed = st.times != nullptr && length > 0;
    const uint32_t first = timed ? st.times[0] : c.record.firstSampleTime;
    const uint32_t last = timed ? st.times[length - 1] : first;
    return timezone::SampleTimeFormatter(c.record.timeBasis, c.timeView, c.dateFormat, first, last);
}

std::string timeViewCaption(const ChartContext& c) {
    return timezone::captionText(timeFormatterOf(c).caption());
}

std::optional<uint32_t> clockOfShownTime(const ChartContext& c, timezone::LocalSeconds wall) {
    const timezone::TimeBasis& basis = c.record.timeBasis;
    switch (c.timeView.view) {
    // The wall time shown is turned back into a logger clock value. In the logger-clock view the
    // wall time is the clock itself, and in the UTC view it is read as the UTC instant.
    case timezone::TimeView::LoggerClock:
        return timezone::clockOfLocalTime(wall);
    case timezone::TimeView::Utc:
        return timezone::clockOfUtc(timezone::SysSeconds{wall.time_since_epoch()}, basis.offset);
    case timezone::TimeView::LocalTime: {
        // For local time, the first offset that localInfo reports for that wall time is taken off
        // to reach the instant.
        const timezone::LocalInfo info = c.timeView.zone.localInfo(wall);
        const timezone::SysSeconds at{(wall - info.first.offset).time_since_epoch()};
        return timezone::clockOfUtc(at, basis.offset);
    }
    }
    // Reached only for a view value outside the three cases.
    return std::nullopt;
}

namespace {

constexpr int64_t kMinute = 60, kHour = 3600, kDay = 86400;
// Round steps of the time axis; months follow.
constexpr int64_t kTickSteps[] = {
    1,        2,           5,           10,           15,           30,
    kMinute,  2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour,    2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay,
    2 * kDay, 7 * kDay};

int64_t floorDiv(int64_t a, int64_t b) {
    // Rounds toward minus infinity. Example: floorDiv(-7, 2) is -3 from the division, then 1 less,
    // giving -4.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Months since year 0 of a day count since 1970-01-01 (civil calendar).
int64_t monthIndexOfDays(int64_t z) {
    // The day count is moved to a year that starts in March, so the leap day ends the year.
    // Example: day 0 (1970-01-01) gives year 1970, month 1, and index 1970 * 12 + 0 = 23640.
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9; // 1..12
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return year * 12 + (month - 1);
}

// Days since 1970-01-01 of the first day of a month index.
int64_t daysOfMonthIndex(int64_t index) {
    // Inverse of monthIndexOfDays. Example: index 23640 gives 0, and index 23641 gives 31
    // (1970-02-01).
    int64_t y = floorDiv(index, 12);
    const int64_t m = index - y * 12 + 1;
    y -= m <= 2 ? 1 : 0;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The first tick at or after wall time `w` (seconds since 1970 on the shown clock).
int64_t nextTick(int64_t w, int64_t step) {
    // Rounds w up to a multiple of step. Example: w 125 with step 60 gives 180, and w 120 stays
    // 120.
    if (step > 0) return -floorDiv(-w, step) * step;
    const int64_t month = monthIndexOfDays(floorDiv(w, kDay));
    const int64_t start = daysOfMonthIndex(month) * kDay;
    // A month step ticks at the start of w's month when w is exactly that start, and otherwise at
    // the start of the next month.
    return start >= w ? start : daysOfMonthIndex(month + 1) * kDay;
}

} // namespace

int64_t timeTickStep(int64_t seconds, int maxTicks) {
    // Example: a span of 3600 seconds with at most 8 ticks fails at 5 minutes (13 ticks) and takes
    // 10 minutes (7 ticks). A span that is too long even for 7-day steps returns 0, which means
    // months.
    maxTicks = std::max(1, maxTicks);
    for (int64_t step : kTickSteps)
        if (seconds / step + 1 <= maxTicks) return step;
    return 0;
}

AxisLabels xLabelString(const ViewState& v, const ChartContext& c, int maxTicks) {
    AxisLabels labels;
    const SampleStore& st = c.record.samples;
    // The window is cut to the readable samples and the arrays. A store without times, or an empty
    // window, gives no labels.
    const int first = std::max(v.chartOffset, 0);
    const int end = std::min({v.chartOffset + v.chartGain, readableLength(st), kMaxSamples});
    if (st.times == nullptr || end <= first) return labels;
    maxTicks = std::clamp(maxTicks, 1, kMaxTimeTicks);

    const timezone::SampleTimeFormatter shown = timeFormatterOf(c);
    // The wall time the view shows of a sample, in seconds since 1970, and the instant.
    auto instantOf = [&](int k) { return shown.utcOf(st.times[k]); };
    auto wallOf = [&](timezone::SysSeconds t) {
        return (t + shown.shownOffsetAt(t)).time_since_epoch().count();
    };
    // The span is measured in shown wall time; abs keeps it positive when the clock runs backward.
    const int64_t span = std::abs(wallOf(instantOf(end - 1)) - wallOf(instantOf(first)));
    const int64_t step = timeTickStep(span, maxTicks);
    labels.stepSeconds = step;
    const bool spansDays = span > kDay;

    auto add = [&](double position, timezone::SysSeconds t) {
        if (labels.count == kMaxTimeTicks) return;
        const timezone::ShownTime text = shown.showInstant(t);
        const int64_t wall = wallOf(t);
        const bool midnight = floorDiv(wall, kDay) * kDay == wall;
        std::string& out = labels.text[static_cast<std::size_t>(labels.count)];
        out.clear();
        // Day and month steps show only the date. Shorter steps show the time cut to 8 characters
        // below a minute and to 5 otherwise, with the date in front at midnight on a span longer
        // than a day.
        if (step == 0 || step >= kDay) {
            out.assign(text.date());
        } else {
            if (midnight && spansDays) {
                out.assign(text.date());
                out += ' ';
            }
            out.append(text.time().substr(0, step < kMinute ? 8 : 5));
        }
        // The repeated hour after the clocks went back: the offset tells its two readings apart.
        if (text.isRepeatedHour()) out.append(text.offset());
        // Positions are the fractional sample index plus one.
        labels.position[static_cast<std::size_t>(labels.count)] = position + 1.0;
        ++labels.count;
    };

    // A tick where the shown time reaches a round value: on a sample, or between two samples
    // (placed by the instant). A change of offset between two samples takes the later sample's
    // offset, so a skipped hour gets no tick and a repeated one its own.
    timezone::SysSeconds before = instantOf(first);
    // The first sample gets a tick only when its own wall time is already round.
    if (nextTick(wallOf(before), step) == wallOf(before)) add(first, before);
    for (int k = first + 1; k < end && labels.count < kMaxTimeTicks; ++k) {
        const timezone::SysSeconds after = instantOf(k);
        const int64_t from = before.time_since_epoch().count();
        const int64_t to = after.time_since_epoch().count();
        // Gaps where time stands still or runs back get no ticks.
        if (to > from) {
            const int64_t offset = shown.shownOffsetAt(after).count();
            // The search starts one second after the earlier sample, so its tick is not repeated,
            // and includes the later sample. Example: from 0 to 1200 with step 600 gives ticks at
            // 600 and 1200, at positions k - 0.5 and k.
            for (int64_t tick = nextTick(from + offset + 1, step); tick - offset <= to;
                 tick = nextTick(tick + 1, step)) {
                const int64_t at = tick - offset;
                add(k - 1 + static_cast<double>(at - from) / static_cast<double>(to - from),
                    timezone::SysSeconds{timezone::seconds{at}});
                if (labels.count == kMaxTimeTicks) break;
            }
        }
        before = after;
    }
    return labels;
}

std::string valueText(double value, const std::string& unit) {
    std::string out;
    if (isErrorCode(value)) {
        // Codes above 99 keep all their digits; absurd values are held to a printable range.
        out += 'E';
        appendInt(out, errorCodeOf(value), 2, '0');
        out += ' ';
        return out;
    }
    appendFixed1(out, value, 5);
    out += unit;
    out += ' ';
    return out;
}

std::string sampleReadout(const ChartContext& c, int layout, int index) {
    std::string line;
    // An index outside the readable samples gives an empty line.
    if (index < 0 || index >= readableLength(c.record.samples)) return line;
    const SampleStore& st = c.record.samples;
    const std::string& tUnit = temperatureUnitText(c);
    const std::string& rhUnit = c.texts.wRhUnit;
    switch (layout) {
    case device::kTempRh:
        // The sample number is one-based and right-aligned in five columns: index 41 prints "#
        // 42 T=".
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
    // Layout 0 and any unknown layout show the first temperature only.
    default:
        appendf(line, "#%5d T=", index + 1);
        appendValue(line, st.temperature, index, tUnit);
        break;
    }
    line += ' ';
    // Without a valid time index, the line ends with a second space instead of the time.
    if (validTimeIndex(st, index)) {
        const timezone::ShownTime t = timeFormatterOf(c).show(st.times[index]);
        line += t.date();
        line += ' ';
        line += t.timeAndOffset();
    } else {
        line += ' ';
    }
    return line;
}

namespace {

// trunc(x + 0.001), held to the int range so a wild position cannot overflow.
int cursorPoint(double x) {
    // NaN and minus infinity give 0, and plus infinity gives kMaxSamples. The 0.001 lets a
    // position such as 12.9995 count as 13.
    if (!std::isfinite(x)) return x > 0 ? kMaxSamples : 0;
    return static_cast<int>(std::clamp(std::trunc(x + 0.001), -1.0e9, 1.0e9));
}

std::string cursorLine(const ChartContext& c, int index) {
    // Only logged samples get a readout line; any other index gives an empty one.
    if (index < 0 || index >= c.record.samples.loggedLength) return {};
    return sampleReadout(c, device::layoutOf(c.record.deviceType), index);
}

} // namespace

bool updateCursorLocation(ViewState& v, const ChartContext& c, double cursor1x, double cursor2x,
                          CursorReadouts& out) {
    if (c.record.samples.loggedLength == 0) return false;
    // Cursor positions are measured from the window start. Example: offset 1000 and position
    // 12.9995 give index 1013.
    v.cursor1X = cursorPoint(cursor1x) + v.chartOffset;
    v.cursor2X = cursorPoint(cursor2x) + v.chartOffset;
    return cursorReadouts(v, c, out);
}

void keepCursorsOnRecord(ViewState& v, int length) {
    if (length <= 0) return;
    if (!v.cursorsPlaced) {
        // A third and two thirds into the window, as a fresh chart places them.
        const int first = std::clamp(v.chartOffset, 0, length - 1);
        // The lower bound first + 1 keeps last at or after first. Example: offset 0, gain 300 and
        // length 1000 give first 0, last 299 and cursors 100 and 199. A length of 100 gives
        // cursors 33 and 66.
        const int last = std::clamp(v.chartOffset + v.chartGain, first + 1, length) - 1;
        const int n = last - first;
        v.cursor1X = first + static_cast<int>(std::lround(n / 3.0));
        v.cursor2X = first + static_cast<int>(std::lround(2.0 * n / 3.0));
        v.cursorsPlaced = true;
        return;
    }
    // Cursors that are already placed are only held inside the record.
    v.cursor1X = std::clamp(v.cursor1X, 0, length - 1);
    v.cursor2X = std::clamp(v.cursor2X, 0, length - 1);
}

bool cursorReadouts(const ViewState& v, const ChartContext& c, CursorReadouts& out) {
    const SampleStore& st = c.record.samples;
    if (st.loggedLength == 0) return false;

    // The window's last sample, cut to the last logged one.
    int e = v.chartOffset + v.chartGain - 1;
    if (e > st.loggedLength - 1) e = st.loggedLength - 1;

    const timezone::SampleTimeFormatter shown = timeFormatterOf(c);
    // "[date time" and "date time]".
    auto dateTime = [&](std::string& text, int index, const char* before, const char* after) {
        const timezone::ShownTime t = shown.show(st.times[index]);
        text.clear();
        text.append(before);
        text += t.date();
        text += ' ';
        text += t.timeAndOffset();
        text += after;
    };
    out.windowStart.clear();
    // A bound without a valid time index leaves its text empty.
    if (validTimeIndex(st, v.chartOffset)) dateTime(out.windowStart, v.chartOffset, "[", "");
    out.windowEnd.clear();
    if (validTimeIndex(st, e)) dateTime(out.windowEnd, e, "", "]");
    out.cursor1 = cursorLine(c, v.cursor1X);
    out.cursor2 = cursorLine(c, v.cursor2X);
    return true;
}

const std::string& temperatureUnitText(const ChartContext& c) {
    const char u = c.record.unit;
    // 'F' or 'f' picks wDegree[1]; any other unit picks wDegree[0].
    return (u == 'F' || u == 'f') ? c.texts.wDegree[1] : c.texts.wDegree[0];
}

} // namespace yavlo::record
