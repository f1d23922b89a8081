/*
 * Turns a record's samples and alarm settings into a certificate verdict, and writes durations in
 * words. checkLimits returns early when no check is enabled or when the settings can never
 * trigger. Otherwise it takes the event count from countAlarms and walks the chosen channel with
 * the same isInAlarm rule. Each alarm sample is sorted as error-coded, above or below, and the
 * seconds come from those counts. durationWords then renders those seconds for the certificate.
 */
#include "core/analysis/limitverdict.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/analysis/channels.h"

namespace yavlo::analysis {

LimitVerdict checkLimits(const record::SampleStore& store, const AlarmSettings& settings,
                         int32_t intervalSeconds) {
    LimitVerdict v;
    const AlarmSettings& a = settings;
    if (!a.highEnabled && !a.lowEnabled && !a.errorsEnabled) return v;
    // Condition 0 with both limits set means both must be crossed at once. A high limit more than
    // twice the tolerance above the low makes that impossible. An enabled error check could still
    // raise alarms, so it keeps the full count.
    if (a.condition == 0 && a.highEnabled && a.lowEnabled && a.high - a.low > 2 * kLimitTolerance &&
        !a.errorsEnabled) {
        v.outcome = LimitVerdict::Outcome::NeverMet;
        return v;
    }
    v.alarms = countAlarms(store, a, intervalSeconds);
    if (const double* values = channelValues(store, a.channel)) {
        const int length = readableLength(store);
        for (int k = 0; k < length; ++k) {
            const double value = values[k];
            if (!isInAlarm(value, a)) continue;
            // Error codes are counted separately and never reach the limit comparisons, so they
            // add no time above or below.
            if (record::isErrorCode(value)) {
                ++v.errorSamples;
                continue;
            }
            if (a.highEnabled && value > a.high - kLimitTolerance) ++v.samplesAbove;
            if (a.lowEnabled && value < a.low + kLimitTolerance) ++v.samplesBelow;
        }
    }
    // A negative interval counts as 0, so durations never go negative; for example, 12 samples
    // above at 300 s give 3600 s.
    const int64_t interval = std::max(intervalSeconds, 0);
    v.secondsAbove = v.samplesAbove * interval;
    v.secondsBelow = v.samplesBelow * interval;
    v.outcome =
        v.alarms.events == 0 ? LimitVerdict::Outcome::Passed : LimitVerdict::Outcome::Failed;
    return v;
}

std::string durationWords(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const std::array<std::pair<int64_t, const char*>, 4> units = {{{seconds / 86400, "d"},
                                                                   {seconds / 3600 % 24, "h"},
                                                                   {seconds / 60 % 60, "min"},
                                                                   {seconds % 60, "s"}}};
    // The largest unit that is not zero, and the next one when it is not zero either.
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i].first == 0) continue;
        out = std::to_string(units[i].first) + ' ' + units[i].second;
        if (i + 1 < units.size() && units[i + 1].first != 0)
            out += ' ' + std::to_string(units[i + 1].first) + ' ' + units[i + 1].second;
        break;
    }
    return out.empty() ? "0 s" : out;
}

} // namespace yavlo::analysis
