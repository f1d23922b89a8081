#pragma once
// What the attached logger last told us: identity, schedule, the raw values of the sample being
// decoded and the calibration values. Data files fill the same fields when they are opened.

#include <array>
#include <cstdint>
#include <string>

namespace yavlo {

struct LoggerState {
    std::string eId;         // at most 14 characters (15-byte text)
    std::string eDeviceName; // at most 11 characters
    float eVersion = 2.4f;
    int currDeviceId = 1;
    int prevDeviceId = 1;
    int32_t eLength = 0;
    int32_t eSampleRate = 0;
    char eUnit = 'C';
    uint32_t eSampleTime = 0;
    int32_t eValue1 = 0, eValue2 = 0, eValue3 = 0;
    std::array<int32_t, 5> tempCaliData{};
    std::string rhCaliZstr; // at most 9 characters
    std::string rhCaliSstr; // at most 8 characters
    // Last accepted thermistor count, private to the decoding.
    int32_t lastThermistorCount = 0;
};

} // namespace yavlo
