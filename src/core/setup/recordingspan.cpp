/*
 * Turns the recording section's settings into one line of text, or into a warning. spanInputOf
 * gathers the form fields and the device's values per sample into a SpanInput. recordingSpan
 * checks that input and works out the sample count, the time from the first sample to the last,
 * and the end moment. It then fills the language file's line through fill, with durationText
 * giving the length in its two largest units. Nothing is kept between calls; `now` comes from the
 * caller.
 */
#include "core/setup/recordingspan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/clock.h"
#include "core/config/localisation.h"
#include "core/device/traits.h"

namespace yavlo::setup {

namespace {

// Upper limit of the interval in seconds (12:00:00); a longer interval, or one under a second,
// gets the bad-interval warning.
constexpr int kMaxInterval = 43200;

// Replaces %1 .. %4 in one pass, so that a value never has its own "%n" replaced.
std::string fill(const std::string& pattern, const std::string (&values)[4]) {
    std::string out;
    out.reserve(pattern.size() + 48);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A '%' that ends the pattern, or is followed by anything but 1 to 4, is copied as it
        // stands.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
            pattern[i + 1] <= '4') {
            out += values[pattern[i + 1] - '1'];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string amount(uint64_t n, const std::string& word) {
    return std::to_string(n) + " " + word;
}

} // namespace

std::string durationText(const SpanWords& w, uint64_t total) {
    // Example: 4799400 s is 55 days (4752000 s), leaving 47400 s, which is 13 h and 10 min with 0
    // s; the days branch drops the minutes, giving "55 days 13 h".
    const uint64_t days = total / 86400, hours = total % 86400 / 3600, minutes = total % 3600 / 60,
                   seconds = total % 60;
    if (days > 0) {
        // Only days chooses between a singular and a plural word; the other units use one word
        // each.
        std::string out = amount(days, days == 1 ? w.day : w.days);
        if (hours > 0) {
            out += ' ';
            out += amount(hours, w.hours);
        }
        return out;
    }
    if (hours > 0) {
        std::string out = amount(hours, w.hours);
        if (minutes > 0) {
            out += ' ';
            out += amount(minutes, w.minutes);
        }
        return out;
    }
    if (minutes > 0) {
        std::string out = amount(minutes, w.minutes);
        if (seconds > 0) {
            out += ' ';
            out += amount(seconds, w.seconds);
        }
        return out;
    }
    // Under a minute, zero included, only the seconds are shown.
    return amount(seconds, w.seconds);
}

RecordingSpan recordingSpan(const SpanWords& w, const config::Texts& t, int dateFormat,
                            uint32_t now, const SpanInput& in) {
    RecordingSpan out;
    // The memory counts readings over all channels, so 16000 with 2 values per sample gives 8000
    // samples. max keeps a zero or negative divisor from being used. A count of zero returns empty
    // text with valid false.
    const int samples = in.memory / std::max(1, in.valuesPerSample);
    if (samples <= 0) return out;
    const int64_t interval = int64_t{in.hours} * 3600 + int64_t{in.minutes} * 60 + in.seconds;
    if (interval < 1 || interval > kMaxInterval) {
        out.text = t[Warn::BadInterval];
        return out;
    }
    uint32_t start = now;
    if (in.startMode == 0) {
        // Only start mode 0 reads the typed date and time. A result of -1 gets the date warning
        // and any other nonzero result the time warning.
        const int rc = rtc2CRtc(in.startDate, in.startTime, dateFormat, start);
        if (rc != 0) {
            out.text = rc == -1 ? t[Warn::BadDate] : t[Warn::BadTime];
            return out;
        }
    }
    // samples - 1 intervals separate the first and last samples: 8000 samples every 600 s take
    // 7999 × 600 = 4799400 s. The product is taken in 64 bits so that it cannot overflow.
    const uint64_t total = static_cast<uint64_t>(samples - 1) * static_cast<uint64_t>(interval);
    // The end is capped at the largest 32-bit clock code instead of wrapping round.
    const uint64_t endValue =
        std::min<uint64_t>(uint64_t{start} + total, std::numeric_limits<uint32_t>::max());
    const auto end = static_cast<uint32_t>(endValue);
    char every[16];
    std::snprintf(every, sizeof every, "%02d:%02d:%02d", static_cast<int>(interval / 3600),
                  static_cast<int>(interval % 3600 / 60), static_cast<int>(interval % 60));
    // The order must match %1 to %4 of the line. The end's time keeps only its first five
    // characters.
    const std::string values[4] = {std::to_string(samples), every, durationText(w, total),
                                   dateText(end, dateFormat) + " " + timeText(end).substr(0, 5)};
    out.valid = true;
    out.text = fill(w.line, values);
    return out;
}

SpanInput spanInputOf(const LoggerFormLists& lists, const RecordingFields& f, int deviceType) {
    SpanInput in;
    // A negative or out-of-range index leaves memory at 0, so recordingSpan returns empty text.
    // atoi also gives 0 for an entry that does not start with a number.
    if (f.samplePointsIndex >= 0 &&
        static_cast<std::size_t>(f.samplePointsIndex) < lists.samplePoints.size())
        in.memory = std::atoi(
            lists.samplePoints[static_cast<std::size_t>(f.samplePointsIndex)].text.c_str());
    in.valuesPerSample = device::valuesPerSample(deviceType);
    in.hours = f.hours;
    in.minutes = f.minutes;
    in.seconds = f.seconds;
    in.startMode = recordingFormOf(lists, f).startMode;
    in.startDate = f.startDate;
    in.startTime = f.startTime;
    return in;
}

} // namespace yavlo::setup
