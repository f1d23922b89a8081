/*
 * Maps a logger's model text to a device type by exact match against a fixed code table, after
 * cutting off a trailing 'V' plus three-character version and reading that version as a float.
 */
#include "core/device/models.h"

#include <charconv>

namespace yavlo::device {

const std::array<ModelCode, 33> kModelCodes = {{
    {"K1010", 1},  {"K102", 1},   {"K103", 3},   {"K104", 4},  {"K105", 5},   {"K106", 5},
    {"K107", 6},   {"K1080", 7},  {"K1090", 7},  {"K1100", 8}, {"K111", 9},   {"K112", 9},
    {"K114", 9},   {"K115", 9},   {"K113", 10},  {"K116", 10}, {"K123", 11},  {"K1190", 12},
    {"K1200", 12}, {"K1210", 13}, {"K1220", 14}, {"K117", 15}, {"K1240", 16}, {"K1250", 16},
    {"K1260", 17}, {"K1310", 18}, {"K132", 19},  {"K133", 20}, {"K1270", 21}, {"K1280", 21},
    {"K1290", 22}, {"K130", 23},  {"K1340", 24},
}};

Identification identifyModel(std::string_view modelText) {
    Identification id;
    const std::size_t n = modelText.size();
    // Example: "K104V2.4" gives model "K104", version 2.4 and type 4.
    if (n >= 4 && modelText[n - 4] == 'V') {
        // Read like a C decimal reading: what is not a number reads as 0.
        std::string_view v = modelText.substr(n - 3);
        // std::from_chars rejects a leading '+', so it is dropped first.
        if (!v.empty() && v.front() == '+') v.remove_prefix(1);
        float version = 0.0f;
        if (std::from_chars(v.data(), v.data() + v.size(), version).ec != std::errc())
            version = 0.0f;
        id.version = version;
        modelText = modelText.substr(0, n - 4);
    }
    id.model = std::string(modelText);
    // Without a match the defaults stand: type 1 and known false.
    for (const ModelCode& m : kModelCodes) {
        if (m.code == modelText) {
            id.deviceType = m.deviceType;
            id.known = true;
            break;
        }
    }
    return id;
}

} // namespace yavlo::device
