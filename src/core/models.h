#pragma once
// The logger model table: model code -> device type index (1..24) and the per-type tables.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace yavlo {

inline constexpr int kDeviceTypes = 24;

// Channel layouts of the sample store.
enum Layout : int {
    kOneTemp = 0,   // first temperature
    kTempRh = 1,    // temperature and humidity
    kTwoTemp = 2,   // first and second temperature
    kTwoTempRh = 3, // first and second temperature and humidity
};

struct ModelCode {
    std::string_view code;
    int deviceType;
};

// The 33 model codes the loggers send.
extern const std::array<ModelCode, 33> kModelCodes;

// Indexed by device type; entry 0 is never read.
inline constexpr std::array<int, 25> LOGGER_DATANUM = {0, 1, 2, 1, 2, 1, 1, 1, 1, 2, 3, 2, 2,
                                                       3, 2, 1, 2, 3, 2, 2, 2, 2, 3, 3, 2};
inline constexpr std::array<int, 25> LOGGER_TYPE = {0, 0, 1, 0, 1, 0, 0, 0, 0, 2, 3, 2, 2,
                                                    3, 2, 0, 2, 3, 1, 1, 1, 2, 3, 3, 1};

// Alarm-limit bounds by channel (0 temp, 1 temp2, 2 humidity) and unit (0 C, 1 F).
inline constexpr float LimitMaxVal[3][2] = {
    {3276.7f, 3276.7f}, {3276.7f, 3276.7f}, {3276.7f, 3276.7f}};
inline constexpr float LimitMinVal[3][2] = {
    {-3276.8f, -3276.8f}, {-3276.8f, -3276.8f}, {-3276.8f, -3276.8f}};

inline bool validDeviceType(int d) {
    return d >= 1 && d <= kDeviceTypes;
}
// Safe table access: out-of-range types read as type 1.
inline int dataNum(int d) {
    return LOGGER_DATANUM[validDeviceType(d) ? d : 1];
}
inline int layoutOf(int d) {
    return LOGGER_TYPE[validDeviceType(d) ? d : 1];
}
// Samples the store holds for the type's layout: 16000, 8000 or 5333.
int capacityOf(int deviceType);
// 1 for models with a second temperature (layouts 2 and 3).
inline int leftYScalEnableOf(int d) {
    return layoutOf(d) >= kTwoTemp ? 1 : 0;
}
// Models K123 and K1220 use the `_K1220` channel captions.
inline bool usesK1220Captions(int d) {
    return d == 11 || d == 14;
}

struct Identification {
    int deviceType = 1;
    float version = 2.4f;
    std::string model; // the model text with its version suffix cut off
};

// Pure identification of a model text (with or without "V" and a three-character version).
Identification identifyModel(std::string_view modelText);

struct Session;

// Identifies `modelText` (cut at its version suffix in place): sets eVersion, prevDeviceId,
// currDeviceId, the automatic left-axis scaling and its menu check. Returns the device type.
int chkDeviceMode(Session& s, std::string& modelText);
// Identifies eDeviceName and lays the store and the main window out for the type.
void updateDeviceName(Session& s);
// The data-source caption of the statistics window.
std::string whoAreYou(const Session& s);

} // namespace yavlo
