#pragma once
// The thermistor probe of the one-channel thermistor models: resistance <-> temperature.

#include <array>
#include <cstdint>

namespace yavlo::device {

inline constexpr float coef[3] = {0.00075105f, 0.00021704f, 1.0266e-7f};
// Ohms for -40 C .. +90 C in steps of 5 C.
inline constexpr std::array<int32_t, 27> resTable = {
    2616314, 1898399, 1395564, 1033169, 774386, 583760, 444891, 341378, 264480,
    205946,  161850,  127771,  101745,  81514,  65712,  53220,  43389,  35522,
    29267,   24209,   20143,   16823,   14113,  11883,  10057,  8544,   7286};
inline constexpr double Rp100 = 5110.0;
inline constexpr double Rp = 511000.0;

// Unit 'C', 'F' or 'K'.
float res2Temp(int32_t ohms, char unit);
int32_t temp2Res(float t, char unit);

} // namespace yavlo::device
