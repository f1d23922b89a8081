// YavloSetting.ini, the logger-setting presets, read and written byte by byte.
//
// Input: byte 0 picks the device type; the rest is the preset file.
//
// Holds: a preset that is read has its values in range; writing a model's preset into any text
// file reads back as that preset, leaves every other model's preset as it was, and writing it again
// changes nothing.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/device/traits.h"
#include "core/setup/presets.h"
#include "fuzz.h"

using namespace yavlo;
using setup::Preset;

namespace {

void checkRanges(const Preset& p) {
    if (p.hours) FUZZ_CHECK(*p.hours >= 0 && *p.hours <= 12, "hours %d", *p.hours);
    if (p.minutes) FUZZ_CHECK(*p.minutes >= 0 && *p.minutes <= 59, "minutes %d", *p.minutes);
    if (p.seconds) FUZZ_CHECK(*p.seconds >= 0 && *p.seconds <= 59, "seconds %d", *p.seconds);
    for (const auto* limits : {&p.high, &p.low})
        for (const std::optional<double>& v : *limits)
            if (v) FUZZ_CHECK(std::isfinite(*v), "limit %g", *v);
}

// What a user saves for a model: every key set.
Preset typicalPreset() {
    Preset p;
    p.samplePointsPosition = 1;
    p.hours = 0, p.minutes = 10, p.seconds = 0;
    p.startModePosition = 0;
    p.alarmChannelPosition = 0;
    p.high = {30.0, 25.37, 80.0};
    p.low = {-5.0, -0.1, 20.0};
    p.schedule = 549590400u;
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0 || size > setup::kPresetFileMax) return 0;
    const int type = data[0] % device::kDeviceTypes + 1;
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::optional<Preset> read = setup::parsePreset(file, type);
    if (read) checkRanges(*read);
    // A file with a NUL byte is no preset file: nothing is read from it and nothing is saved
    // into it.
    if (file.find('\0') != std::string_view::npos) {
        FUZZ_CHECK(!read, "a preset read from a file with a NUL byte");
        return 0;
    }
    const Preset preset = read ? *read : typicalPreset();

    const std::string written = setup::withPreset(file, type, preset);
    const std::optional<Preset> back = setup::parsePreset(written, type);
    FUZZ_CHECK(back.has_value(), "the preset of type %d just written is not read", type);
    FUZZ_CHECK(*back == preset, "the preset of type %d reads back otherwise", type);
    for (int other = 1; other <= device::kDeviceTypes; ++other) {
        if (other == type) continue;
        FUZZ_CHECK(setup::parsePreset(written, other) == setup::parsePreset(file, other),
                   "writing type %d changed the preset of type %d", type, other);
    }
    FUZZ_CHECK(setup::withPreset(written, type, preset) == written,
               "writing the same preset again changed the file");
    return 0;
}
