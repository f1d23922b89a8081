#include "core/device/decoding.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/device/probe.h"
#include "core/device/traits.h"

namespace yavlo::device {

namespace {

// The value stored for a thermistor count that cannot be decoded because no count has been
// accepted yet: error code 99, so views draw it as an error and extremes skip it.
constexpr double kNoThermistorReading = kErrorBase + 99.0 + 0.00001;

constexpr int32_t kThermistorLow = 74;    // counts at or below are glitches
constexpr int32_t kThermistorHigh = 5110; // counts at or above are glitches

double scaled(int32_t raw) {
    return raw / 10.0 + 0.00001;
}

// Models that report Celsius only: the PC converts when the record is in Fahrenheit. An error
// code keeps its number.
double toUnit(double v, char unit) {
    if (v > kErrorBase) return v;
    return (unit == 'F' || unit == 'f') ? v * 1.8 + 32.0 : v;
}

} // namespace

double decodeThermistor(int32_t count, char unit, int32_t& last) {
    int32_t x = count;
    if (x <= kThermistorLow || x >= kThermistorHigh) x = last;
    last = x;
    if (x <= kThermistorLow || x >= kThermistorHigh) return kNoThermistorReading;
    // Resistance in units of 100 ohms; both divisions truncate.
    const int64_t r100 = (int64_t{x} * 5110) / (5110 - x);
    // The count just below full scale gives more ohms than 32 bits hold; it is colder than the
    // table anyway, so clamp rather than wrap to a negative resistance.
    const int64_t ohms = std::min<int64_t>(r100 * 100, std::numeric_limits<int32_t>::max());
    const float t = res2Temp(static_cast<int32_t>(ohms), unit);
    return std::trunc(t * 10.0 + 0.5) / 10.0;
}

DecodedSample decodeSample(int deviceType, const std::array<int32_t, 3>& raw, char unit,
                           int32_t& lastThermistorCount) {
    DecodedSample out;
    const ModelTraits& model = modelTraits(deviceType);
    switch (model.decoding) {
    case SampleDecoding::Thermistor:
        out.value[kTemperature] = decodeThermistor(raw[0], unit, lastThermistorCount);
        out.present[kTemperature] = true;
        break;
    case SampleDecoding::Tenths: {
        // Values come in channel order: first temperature, second temperature, humidity.
        double t1 = scaled(raw[0]);
        if (model.reportsCelsiusOnly) t1 = toUnit(t1, unit);
        out.value[kTemperature] = t1;
        out.present[kTemperature] = true;
        const bool hasT2 = layoutHasChannel(model.layout, kTemperature2);
        if (hasT2) {
            out.value[kTemperature2] = scaled(raw[1]);
            out.present[kTemperature2] = true;
        }
        if (layoutHasChannel(model.layout, kHumidity)) {
            out.value[kHumidity] = scaled(hasT2 ? raw[2] : raw[1]);
            out.present[kHumidity] = true;
        }
        break;
    }
    case SampleDecoding::None: // a type only data files set: nothing to decode
        break;
    }
    return out;
}

} // namespace yavlo::device
