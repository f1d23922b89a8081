#pragma once
// The attached logger as it last answered: who it is, what it holds and how it records, and its
// calibration values. Nothing here describes the record on screen (record/record.h): a download
// copies what it needs when the data are asked for.

#include <array>
#include <cstdint>
#include <string>

namespace yavlo {

struct LoggerState {
    std::string id;               // at most 14 characters
    std::string model;            // the model text without its version, at most 11 characters
    bool modelKnown = true;       // false: no known model; nothing is downloaded or sent
    float firmwareVersion = 2.4f; // old firmware counts time in its own form
    int deviceType = 1;
    int previousDeviceType = 1; // before the last identity answer
    int32_t readings = 0;       // readings it holds, all channels together (at most 16000)
    int32_t interval = 0;       // seconds between samples
    char unit = 'C';
    uint32_t firstSampleTime = 0;               // clock value of its first sample
    std::array<int32_t, 5> calibrationPoints{}; // temperature calibration as read back
    std::string humidityZero;                   // humidity calibration as read back (9 characters)
    std::string humiditySlope;                  // (8 characters)
};

} // namespace yavlo
