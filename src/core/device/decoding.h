#pragma once
// Sample decoding by model: the raw integers of one sample answer become the channel values of
// the model's layout, in the record's unit. An error reading keeps its code above kErrorBase.

#include <array>
#include <cstdint>

namespace yavlo::device {

// A channel value above this is a logger error code (value - 10000); 10000.0 itself is valid.
inline constexpr double kErrorBase = 10000.0;

struct DecodedSample {
    // By channel number; a channel the model lacks holds kErrorBase, which no extreme takes.
    std::array<double, 3> value{kErrorBase, kErrorBase, kErrorBase};
    std::array<bool, 3> present{};
};

// Decodes the raw values (in the order the logger sends them) for the device type. `unit` is the
// record's unit letter; the thermistor decoding remembers its last accepted count in
// `lastThermistorCount`.
DecodedSample decodeSample(int deviceType, const std::array<int32_t, 3>& raw, char unit,
                           int32_t& lastThermistorCount);

// Thermistor decoding of one converter count (updates the last accepted count). Before any count
// has been accepted an out-of-range count gives the error value 10099.00001 ("E99").
double decodeThermistor(int32_t count, char unit, int32_t& lastThermistorCount);

} // namespace yavlo::device
