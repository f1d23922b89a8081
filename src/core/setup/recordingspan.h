#pragma once
// The plain-language line under the recording section: how long the logger will record with the
// settings shown and until when, e.g. "8000 samples every 00:10:00: 55 days 13 h, until
// 2027-02-09 08:00". It follows every edit, so a wrong interval or start moment shows here
// before OK is pressed.

#include <cstdint>
#include <string>

#include "core/setup/loggerform.h"

namespace yavlo::config {
struct Texts;
} // namespace yavlo::config

namespace yavlo::setup {

// The words of the line, from the language file. `line` holds %1 (the sample count), %2 (the
// interval), %3 (how long) and %4 (the end moment).
struct SpanWords {
    std::string line, day, days, hours, minutes, seconds;
};

// The settings the line is about.
struct SpanInput {
    // The sample-count entry chosen (0: none): readings the logger's memory holds, all channels
    // together, so a model with two values per sample records half as many samples.
    int memory = 0;
    int valuesPerSample = 1;
    int hours = 0, minutes = 0, seconds = 0;
    int startMode = 20;
    std::string startDate, startTime; // used for start mode 0
};

struct RecordingSpan {
    bool valid = false;
    std::string text; // the line, or the text of what is wrong (WARN18, WARN12, WARN13)
};

// The last sample is taken (samples - 1) intervals after the start: the start moment typed for
// start mode 0, otherwise `now`. Nothing to say (empty text) without a sample count.
RecordingSpan recordingSpan(const SpanWords& words, const config::Texts& texts, int dateFormat,
                            uint32_t now, const SpanInput& input);
// The input as the recording section's fields give it for a device type.
SpanInput spanInputOf(const LoggerFormLists& lists, const RecordingFields& fields, int deviceType);

// How long, in the largest two units that matter: "55 days 13 h", "3 h 20 min", "45 s".
std::string durationText(const SpanWords& words, uint64_t seconds);

} // namespace yavlo::setup
