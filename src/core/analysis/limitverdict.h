#pragma once
// Whether a record kept within its alarm limits, as a certificate states it: passed, failed with
// how many alarm events and how long above and below the limits, or not checked at all (no limit
// set, or a condition that no value can meet). The same alarm rule as the data table's, so the
// certificate and the table never disagree.

#include <cstdint>
#include <string>

#include "core/analysis/alarms.h"
#include "core/record/store.h"

namespace yavlo::analysis {

struct LimitVerdict {
    enum class Outcome {
        Passed,
        Failed,
        NoLimits, // no limit and no error check is enabled
        NeverMet, // both limits must be crossed at once, and the high limit is above the low
    };
    Outcome outcome = Outcome::NoLimits;
    AlarmSummary alarms;
    // Alarm samples above the high limit, below the low limit, and error-coded, with how long
    // they lasted (samples x the interval). A sample in a band between a high limit set below
    // the low limit counts on both sides.
    int samplesAbove = 0, samplesBelow = 0, errorSamples = 0;
    int64_t secondsAbove = 0, secondsBelow = 0;
};

LimitVerdict checkLimits(const record::SampleStore& store, const AlarmSettings& settings,
                         int32_t intervalSeconds);

// A duration in words for a certificate: the two largest units of days, hours, minutes and
// seconds, zero units left out: "1 h 20 min", "2 d 3 h", "45 s", "0 s".
std::string durationWords(int64_t seconds);

} // namespace yavlo::analysis
