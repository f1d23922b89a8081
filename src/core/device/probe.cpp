#include "core/device/probe.h"

#include <cmath>

namespace yavlo::device {

float res2Temp(int32_t ohms, char unit) {
    // Steinhart-Hart in single precision, as the probe constants are given. A non-positive
    // resistance has no logarithm; it reads as absolute zero rather than NaN.
    double kelvin = 0.0;
    if (ohms > 0) {
        const float l = std::log(static_cast<float>(ohms));
        const float denom = coef[0] + coef[1] * l + coef[2] * l * l * l;
        kelvin = 1.0f / denom;
    }
    switch (unit) {
    case 'F':
    case 'f':
        return static_cast<float>((kelvin - 273.15) * 1.8 + 32.0);
    case 'K':
    case 'k':
        return static_cast<float>(kelvin);
    default:
        return static_cast<float>(kelvin - 273.15);
    }
}

int32_t temp2Res(float t, char unit) {
    if (unit == 'F' || unit == 'f') t = static_cast<float>((t - 32.0f) / 1.8);
    // The table covers -40 C <= t < +90 C; outside it the table ends are the answer (NaN too).
    if (!(t >= -40.0f)) return resTable.front();
    if (!(t < 90.0f)) return resTable.back();
    const float u = t + 40.0f;
    int i = static_cast<int>(u / 5.0f);
    if (i > 25) i = 25; // u just below 130 may round up to the last row
    const float d = 5.0f * static_cast<float>(i + 1) - u;
    const auto lo = static_cast<std::size_t>(i);
    if (d < 0.05f) return resTable[lo + 1];
    const double r =
        resTable[lo + 1] + d * static_cast<double>(resTable[lo] - resTable[lo + 1]) / 5.0 + 0.5;
    return static_cast<int32_t>(r);
}

} // namespace yavlo::device
