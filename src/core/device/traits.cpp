/*
 * Holds one fixed traits row per device type, indexed by the type, with row 0 as the fallback, and
 * answers lookups from it: a type's row, the sample capacity of a channel layout and the
 * start-mode codes a type offers. The rows set how samples decode, whether the model reports
 * Celsius only, which alarm command and limit conversion apply, and which channels take limits.
 * They also set the start modes, calibration and report heading. Rows 0 and 2 decode nothing and
 * offer no alarm, limits or start modes.
 */
#include "core/device/traits.h"

namespace yavlo::device {

namespace {

using enum ReportHeading;
// Short aliases keep each table row on one line. `using enum ReportHeading` already brings the
// heading names in, so each other enum's None gets its own name. The bare None in the table's
// calibration column is Calibration::None.
constexpr auto Thermistor = SampleDecoding::Thermistor;
constexpr auto Tenths = SampleDecoding::Tenths;
constexpr auto NoDecoding = SampleDecoding::None;
constexpr auto Temperature = AlarmCommand::Temperature;
constexpr auto TemperatureOrHumidity = AlarmCommand::TemperatureOrHumidity;
constexpr auto TwoTemperatures = AlarmCommand::TwoTemperatures;
constexpr auto TemperatureHumidity = AlarmCommand::TemperatureHumidity;
constexpr auto All = AlarmCommand::All;
constexpr auto NoAlarm = AlarmCommand::None;
// In the table, type 1 converts limits as thermistor counts, types 3 and 4 as tenths of Celsius,
// and types 5..24 as tenths of the selected unit.
constexpr auto ThermistorCount = LimitConversion::ThermistorCount;
constexpr auto TenthsOfCelsius = LimitConversion::TenthsOfCelsius;
constexpr auto TenthsOfSelectedUnit = LimitConversion::TenthsOfSelectedUnit;
constexpr auto NoLimits = LimitConversion::None;
constexpr auto ThreePoints = Calibration::ThreePoints;
constexpr auto Humidity = Calibration::Humidity;
constexpr auto None = Calibration::None;

// One bit per channel number (bit 0 temperature, bit 2 humidity), used in the table's limit-bits
// column. Type 1 allows limits on temperature only, and types 3 and 4 on temperature and humidity.
constexpr uint8_t kAllChannels = 0b111;
constexpr uint8_t kTempAndRh = 0b101;
constexpr uint8_t kTempOnly = 0b001;

// Start-mode sets shared by several rows. Every set includes kStartNow and kStartAt; type 15
// instead offers kStartNow alone.
constexpr uint8_t kModes01 = kStartNow | kStartAt | kStartM1;
constexpr uint8_t kModes03 = kStartNow | kStartAt | kStartM3;
constexpr uint8_t kModes0234 = kStartNow | kStartAt | kStartM2 | kStartM3 | kStartM4;
constexpr uint8_t kModes023 = kStartNow | kStartAt | kStartM2 | kStartM3;
constexpr uint8_t kModes0124 = kStartNow | kStartAt | kStartM1 | kStartM2 | kStartM4;

// clang-format off
constexpr std::array<ModelTraits, kDeviceTypes + 1> kTable = {{
//   vals layout      decoding    °C-only alarm                  limits           limit bits  case-RH list  count  modes       span start  calibration  locked dimmed heading   K1220  more
    {1,  kOneTemp,   NoDecoding, false, NoAlarm,               NoLimits,             0,            false, false,     0, 0,           -1,     0, None,        false, false, Air,      false,  0}, // unknown
    {1,  kOneTemp,   Thermistor, false, Temperature,           ThermistorCount,      kTempOnly,   false, false,  8000, kModes01,     1,  7500, None,        false, false, Air,      false,  0}, //  1
    {2,  kTempRh,    NoDecoding, false, NoAlarm,               NoLimits,             0,            false, false,     0, 0,           -1,     0, None,        false, false, AirRh,    false,  0}, //  2
    {1,  kOneTemp,   Tenths,     true,  Temperature,           TenthsOfCelsius,      kTempAndRh,  false, false, 16000, kModes01,     3, 15000, None,        false, false, Air,      false,  0}, //  3
    {2,  kTempRh,    Tenths,     true,  TemperatureOrHumidity, TenthsOfCelsius,      kTempAndRh,  true,  false, 16000, kModes01,     1,  7500, None,        false, false, AirRh,    false,  0}, //  4
    {1,  kOneTemp,   Tenths,     false, Temperature,           TenthsOfSelectedUnit, kAllChannels, false, true,  4000, kModes03,     0,  3000, None,        false, false, Air,      false,  0}, //  5
    {1,  kOneTemp,   Tenths,     false, Temperature,           TenthsOfSelectedUnit, kAllChannels, false, true,  8000, kModes03,     1,  7500, None,        false, false, Air,      false,  0}, //  6
    {1,  kOneTemp,   Tenths,     false, Temperature,           TenthsOfSelectedUnit, kAllChannels, false, true,  4000, kModes03,     0,  3000, None,        false, false, Air,      false,  9}, //  7
    {1,  kOneTemp,   Tenths,     false, Temperature,           TenthsOfSelectedUnit, kAllChannels, false, true,  8000, kModes03,     1,  7500, None,        false, false, Air,      false, 10}, //  8
    {2,  kTwoTemp,   Tenths,     false, TwoTemperatures,       TenthsOfSelectedUnit, kAllChannels, false, true,  8000, kModes0234,   0,  3000, None,        false, false, AirExt,   false,  0}, //  9
    {3,  kTwoTempRh, Tenths,     false, All,                   TenthsOfSelectedUnit, kAllChannels, false, true, 16000, kModes0234,   1,  7500, None,        false, false, AirExtRh, false,  0}, // 10
    {2,  kTwoTemp,   Tenths,     false, TwoTemperatures,       TenthsOfSelectedUnit, kAllChannels, false, true, 16000, kModes0234,   1,  7500, None,        false, false, T1T2,     true,   0}, // 11
    {2,  kTwoTemp,   Tenths,     false, TwoTemperatures,       TenthsOfSelectedUnit, kAllChannels, false, true,  8000, kModes0234,   0,  3000, ThreePoints, false, false, AirExt,   false,  0}, // 12
    {3,  kTwoTempRh, Tenths,     false, All,                   TenthsOfSelectedUnit, kAllChannels, false, true, 16000, kModes0234,   1,  7500, ThreePoints, false, false, AirExtRh, false,  0}, // 13
    {2,  kTwoTemp,   Tenths,     false, TwoTemperatures,       TenthsOfSelectedUnit, kAllChannels, false, true, 16000, kModes0234,   1,  7500, None,        false, false, T1T2,     true,   0}, // 14
    {1,  kOneTemp,   Tenths,     false, Temperature,           TenthsOfSelectedUnit, kAllChannels, false, true,  4000, kStartNow,    0,  3000, None,        true,  false, Air,      false,  0}, // 15
    {2,  kTwoTemp,   Tenths,     false, TwoTemperatures,       TenthsOfSelectedUnit, kAllChannels, false, true, 16000, kModes0234,   1,  7500, None,        false, false, AirExt,   false,  0}, // 16
    {3,  kTwoTempRh, Tenths,     false, All,                   TenthsOfSelectedUnit, kAllChannels, false, true, 16000, kModes0234,   1,  7500, None,        false, false, AirExtRh, false,  0}, // 17
    {2,  kTempRh,    Tenths,     false, TemperatureHumidity,   TenthsOfSelectedUnit, kAllChannels, false, true, 16000, kModes0234,   1,  7500, Humidity,    false, false, AirRh,    false,  0}, // 18
    {2,  kTempRh,    Tenths,     false, TemperatureHumidity,   TenthsOfSelectedUnit, kAllChannels, false, true, 16000, kModes023,    1,  7500, None,        false, false, AirRh,    false,  0}, // 19
    {2,  kTempRh,    Tenths,     false, TemperatureHumidity,   TenthsOfSelectedUnit, kAllChannels, false, true, 16000, kModes023,    1,  7500, None,        false, false, AirRh,    false,  0}, // 20
    {2,  kTwoTemp,   Tenths,     false, TwoTemperatures,       TenthsOfSelectedUnit, kAllChannels, false, true, 16000, kModes0124,   1,  7500, None,        false, false, AirExt,   false,  0}, // 21
    {3,  kTwoTempRh, Tenths,     false, All,                   TenthsOfSelectedUnit, kAllChannels, false, true, 16000, kModes0124,   1,  7500, None,        false, false, AirExtRh, false,  0}, // 22
    {3,  kTwoTempRh, Tenths,     false, All,                   TenthsOfSelectedUnit, kAllChannels, false, true, 16000, kModes0124,   1,  7500, None,        false, false, AirExtRh, false,  0}, // 23
    {2,  kTempRh,    Tenths,     true,  TemperatureHumidity,   TenthsOfSelectedUnit, kAllChannels, false, true, 16000, kModes023,    1,  7500, None,        false, true,  AirRh,    false,  0}, // 24
}};
// clang-format on

} // namespace

// A type that validDeviceType rejects reads row 0, so no lookup indexes past the table.
const ModelTraits& modelTraits(int deviceType) {
    return kTable[static_cast<std::size_t>(validDeviceType(deviceType) ? deviceType : 0)];
}

// Values per channel out of 16000 slots: one channel keeps all 16000, three channels get 16000 / 3
// = 5333 (truncated), and any other layout, two-channel ones included, gets 8000.
int layoutCapacity(int layout) {
    switch (layout) {
    case kOneTemp:
        return 16000;
    case kTwoTempRh:
        return 5333;
    default:
        return 8000;
    }
}

// Turns the row's start-mode bits into the list of codes a type offers. The order is fixed: 20
// first when kStartNow is set, then every set bit among bits 0..4 as its bit number, in ascending
// order.
StartModes startModesOf(int deviceType) {
    StartModes out;
    const uint8_t bits = modelTraits(deviceType).startModeBits;
    // A row with no mode bits, such as types 0 and 2, yields no codes.
    if (bits & kStartNow) out.codes[static_cast<std::size_t>(out.count++)] = 20;
    // Example: bits 0b00101 without kStartNow give the codes 0 and 2.
    for (int mode = 0; mode <= 4; ++mode)
        if (bits & (1u << mode)) out.codes[static_cast<std::size_t>(out.count++)] = mode;
    return out;
}

} // namespace yavlo::device
