#pragma once
// Everything that varies by logger model, one row per device type (1..24). No other part of the
// program compares or switches on a device-type number: it asks this table. Adding a model is
// one row here and one row in the table's test.

#include <array>
#include <cstdint>

namespace yavlo::device {

inline constexpr int kDeviceTypes = 24;

inline bool validDeviceType(int d) {
    return d >= 1 && d <= kDeviceTypes;
}

// Channel numbers, shared by chart, table, statistics and alarm settings.
enum Channel : int { kTemperature = 0, kTemperature2 = 1, kHumidity = 2 };

// Channel layouts of the sample store.
enum Layout : int {
    kOneTemp = 0,   // first temperature
    kTempRh = 1,    // temperature and humidity
    kTwoTemp = 2,   // first and second temperature
    kTwoTempRh = 3, // first and second temperature and humidity
};

// How the raw integers of a sample become values.
enum class SampleDecoding : uint8_t {
    None,       // never decoded (a type only data files set)
    Thermistor, // one converter count through the probe table
    Tenths,     // every value in tenths
};

// The form of the alarm command ("A ...") and which limit pairs it carries.
enum class AlarmCommand : uint8_t {
    None,
    Temperature,           // A h0 l0
    TemperatureOrHumidity, // A h0 l0, or A h2 l2 under a lower-case unit
    TwoTemperatures,       // A h0 l0 h1 l1
    TemperatureHumidity,   // A h0 l0 h2 l2
    All,                   // A h0 l0 h1 l1 h2 l2
};

// How the logger-setting OK turns a limit value into the integer the command carries.
enum class LimitConversion : uint8_t {
    None,
    ThermistorCount,      // the converter count of the temperature
    TenthsOfCelsius,      // tenths; a Fahrenheit temperature converted to Celsius first
    TenthsOfSelectedUnit, // tenths of the value as typed
};

enum class Calibration : uint8_t {
    None,
    ThreePoints, // temperature points; the logger keeps five values
    Humidity,    // a zero and a slope text
};

// Column headings of the printed report.
enum class ReportHeading : uint8_t { Air, AirRh, AirExt, T1T2, AirExtRh };

// Start modes the logger-setting window offers, as bits of startModeBits. Mode 20 (start at
// once) comes first in the list, the others follow in ascending order.
enum StartModeBit : uint8_t {
    kStartAt = 1u << 0,  // mode 0: at a given moment
    kStartM1 = 1u << 1,  // mode 1
    kStartM2 = 1u << 2,  // mode 2
    kStartM3 = 1u << 3,  // mode 3
    kStartM4 = 1u << 4,  // mode 4
    kStartNow = 1u << 5, // mode 20
};

struct ModelTraits {
    int8_t valuesPerSample;    // integers in one sample answer
    Layout layout;             // channels of the store
    SampleDecoding decoding;   // raw integers -> values
    bool reportsCelsiusOnly;   // the logger sends Celsius; Fahrenheit records convert on the PC
    AlarmCommand alarmCommand; // the "A" command's form
    LimitConversion limitConversion;
    uint8_t limitChannelBits;     // channels (bit = 1 << channel) whose limits OK converts
    bool unitCaseSelectsHumidity; // lower-case units edit and send the humidity limits
    bool alarmChannelList;        // the alarm channel list is enabled
    int16_t largestSampleCount;   // the sample-count list offers this and below (0: none)
    uint8_t startModeBits;        // StartModeBit
    int8_t spanRingExtras;        // chart span entries beyond the standard six; -1 unchanged
    int16_t startFieldMax;        // maximum of the chart start field; 0 unchanged
    Calibration calibration;
    bool lockedWithoutStatus;  // no status answer: the settings stay locked
    bool settingsButtonDimmed; // the logger-setting button never unlocks
    ReportHeading reportHeading;
    bool insideOutsideNames;   // channel captions of the `_K1220` variants
    int8_t typeWithMoreValues; // a data file whose records carry more values is this type
};

// The row of a device type. A type outside 1..24 has the store layout of type 1 and nothing
// else: no decoding, no commands, no lists.
const ModelTraits& modelTraits(int deviceType);

inline int valuesPerSample(int d) {
    return modelTraits(d).valuesPerSample;
}
inline int layoutOf(int d) {
    return modelTraits(d).layout;
}
inline bool layoutHasChannel(int layout, int channel) {
    switch (channel) {
    case kTemperature:
        return true;
    case kTemperature2:
        return layout == kTwoTemp || layout == kTwoTempRh;
    case kHumidity:
        return layout == kTempRh || layout == kTwoTempRh;
    default:
        return false;
    }
}
inline bool hasChannel(int d, int channel) {
    return layoutHasChannel(layoutOf(d), channel);
}
// Samples the store holds for a layout: 16000, 8000 or 5333.
int layoutCapacity(int layout);
inline int capacityOf(int d) {
    return layoutCapacity(layoutOf(d));
}
// Models with a second temperature may fix the chart's left axis to one channel.
inline bool hasSecondTemperature(int d) {
    return hasChannel(d, kTemperature2);
}
inline bool namesInsideOutside(int d) {
    return modelTraits(d).insideOutsideNames;
}

// The start modes a model offers, in list order.
struct StartModes {
    std::array<int, 6> codes{};
    int count = 0;
};
StartModes startModesOf(int deviceType);

} // namespace yavlo::device
