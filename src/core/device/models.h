#pragma once
// Model codes: the model text a logger sends -> its device type (1..24). What a device type
// means is in traits.h.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/device/traits.h"

namespace yavlo::device {

struct ModelCode {
    std::string_view code;
    int deviceType;
};

// The 33 model codes the loggers send.
extern const std::array<ModelCode, 33> kModelCodes;

// Alarm-limit bounds by channel (0 temp, 1 temp2, 2 humidity) and unit (0 C, 1 F).
inline constexpr float LimitMaxVal[3][2] = {
    {3276.7f, 3276.7f}, {3276.7f, 3276.7f}, {3276.7f, 3276.7f}};
inline constexpr float LimitMinVal[3][2] = {
    {-3276.8f, -3276.8f}, {-3276.8f, -3276.8f}, {-3276.8f, -3276.8f}};

struct Identification {
    int deviceType = 1;
    float version = 2.4f;
    std::string model;  // the model text with its version suffix cut off
    bool known = false; // the model text is one of kModelCodes (else deviceType is a guess)
};

// Pure identification of a model text (with or without "V" and a three-character version).
Identification identifyModel(std::string_view modelText);

} // namespace yavlo::device
