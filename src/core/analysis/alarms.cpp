/*
 * Checks alarm limits on one channel of a sample store. isInAlarm judges a single value;
 * countAlarms, markAlarmRows and alarmSamples apply it over the readable samples to give a
 * summary, the flagged rows of one table page or the indexes in alarm. roundLimit and durationText
 * turn limits and durations into values and text for display.
 */
#include "core/analysis/alarms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/analysis/channels.h"

namespace yavlo::analysis {

double roundLimit(double value) {
    const double sign = value < 0.0 ? -1.0 : 1.0;
    return sign * std::trunc(std::abs(value) * 10.0 + 0.5) / 10.0;
}

bool isInAlarm(double value, const AlarmSettings& a) {
    // Error codes ignore the limits and are in alarm only when errors are enabled.
    if (record::isErrorCode(value)) return a.errorsEnabled;
    // The tolerance widens each limit, so a value equal to high counts as above and one equal to
    // low as below.
    const bool above = value > a.high - kLimitTolerance;
    const bool below = value < a.low + kLimitTolerance;
    // With a non-zero condition a value is in alarm past either enabled limit; with condition 0
    // and both limits it must pass both, e.g. high 10 and low 20 flag 15.
    if (a.condition != 0) return (a.highEnabled && above) || (a.lowEnabled && below);
    if (a.highEnabled && a.lowEnabled) return above && below;
    if (a.highEnabled) return above;
    if (a.lowEnabled) return below;
    return false;
}

AlarmSummary countAlarms(const record::SampleStore& store, const AlarmSettings& settings,
                         int32_t intervalSeconds) {
    AlarmSummary out;
    const double* values = channelValues(store, settings.channel);
    if (values == nullptr) return out;
    // Only samples up to readableLength are judged.
    const int length = readableLength(store);
    int run = 0;
    for (int k = 0; k < length; ++k) {
        if (!isInAlarm(values[k], settings)) {
            run = 0;
            continue;
        }
        // A new event starts at each first alarm after a clear sample: alarm, alarm, clear, alarm
        // gives 2 events, a longest run of 2 and 3 samples.
        if (run == 0) ++out.events;
        ++run;
        out.longestRun = std::max(out.longestRun, run);
        // The first sample in alarm gives firstIndex and firstTime.
        if (out.samples++ == 0) {
            out.firstIndex = k;
            out.firstTime = store.times[k];
        }
    }
    // A negative interval counts as 0; 3 samples at 60 seconds give 180 seconds.
    out.timeInAlarmSeconds = static_cast<int64_t>(out.samples) * std::max(intervalSeconds, 0);
    return out;
}

void markAlarmRows(const record::SampleStore& store, const AlarmSettings& settings, int pageStart,
                   std::bitset<kTableRows>& rows) {
    // Cleared first so rows past the data or on a missing channel stay unset.
    rows.reset();
    const double* values = channelValues(store, settings.channel);
    if (values == nullptr) return;
    const int length = readableLength(store);
    for (int i = 0; i < kTableRows; ++i) {
        // k can fall past the data on the last page or below 0, and such rows are left clear.
        const int k = pageStart + i;
        if (k >= 0 && k < length && isInAlarm(values[k], settings))
            rows.set(static_cast<std::size_t>(i));
    }
}

std::vector<int> alarmSamples(const record::SampleStore& store, const AlarmSettings& settings) {
    std::vector<int> found;
    const double* values = channelValues(store, settings.channel);
    if (values == nullptr) return found;
    const int length = readableLength(store);
    for (int k = 0; k < length; ++k)
        if (isInAlarm(values[k], settings)) found.push_back(k);
    return found;
}

std::string durationText(int64_t seconds) {
    // A negative duration is shown as 0s.
    if (seconds < 0) seconds = 0;
    // 90061 seconds gives 1d 01h 01m 01s; the largest unit is unpadded and smaller ones padded, so
    // 61 gives 1m 01s and 59 gives 59s.
    const int64_t d = seconds / 86400, h = seconds / 3600 % 24, m = seconds / 60 % 60,
                  s = seconds % 60;
    char text[64];
    if (d > 0)
        std::snprintf(text, sizeof text, "%lldd %02lldh %02lldm %02llds", static_cast<long long>(d),
                      static_cast<long long>(h), static_cast<long long>(m),
                      static_cast<long long>(s));
    else if (h > 0)
        std::snprintf(text, sizeof text, "%lldh %02lldm %02llds", static_cast<long long>(h),
                      static_cast<long long>(m), static_cast<long long>(s));
    else if (m > 0)
        std::snprintf(text, sizeof text, "%lldm %02llds", static_cast<long long>(m),
                      static_cast<long long>(s));
    else
        std::snprintf(text, sizeof text, "%llds", static_cast<long long>(s));
    return text;
}

} // namespace yavlo::analysis
