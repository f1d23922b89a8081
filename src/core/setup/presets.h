#pragma once
// Logger-setting presets: per model (device type) the recording section as it was last accepted,
// kept in "YavloSetting.ini" in the settings folder, one section "[#<type>]" per device type, and
// put back into the window when it is prepared for that model. List entries are stored by their
// position in the model's own list, the limits in the unit they were entered in.
//
// The file is read and written here byte by byte: writing one model's section keeps every other
// byte of the file (other sections, comments, line ends) as it was, and a section that does not
// hold what this program writes is not used at all rather than in part.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/setup/loggerform.h"

namespace yavlo::setup {

// One model's preset; a key the section lacks is left unset (and leaves its control alone).
struct Preset {
    std::optional<int> samplePointsPosition;        // POINTS
    std::optional<int> hours, minutes, seconds;     // Rate_Hour, Rate_Min, Rate_Sec
    std::optional<int> startModePosition;           // Mode
    std::optional<int> alarmChannelPosition;        // CHANNEL (stored, never put back)
    std::array<std::optional<double>, 3> high, low; // TEMP_HI, TEMP2_HI, RH_HI and the _LO ones
    std::optional<uint32_t> schedule;               // Schedule: the start moment's clock code

    bool operator==(const Preset&) const = default;
};

// Largest preset file that is read; anything bigger is not a preset file and is left alone.
inline constexpr std::size_t kPresetFileMax = 1u << 20;

// "#9" for device type 9.
std::string presetSectionName(int deviceType);

// The preset of `deviceType` in the bytes of a preset file. None when the file has no such
// section, or when the section is damaged: a line that is not "key = value", a NUL byte, or a
// value that is not of its key's form and range (then the whole preset is ignored).
std::optional<Preset> parsePreset(std::string_view fileBytes, int deviceType);
// The same, saying where a damaged section went wrong.
struct PresetRead {
    std::optional<Preset> preset;
    int damagedLine = 0; // the file's first line (from 1) that made the preset unusable; 0: none
};
PresetRead readPreset(std::string_view fileBytes, int deviceType);
PresetRead readPresetFile(const std::string& path, int deviceType);
// The bytes of the preset file with `deviceType`'s section written: its keys replaced or added
// (keys sorted without regard to case, "key = value" lines ending in CR LF), a new section
// placed among the others in name order; every byte outside that section stays as it was.
std::string withPreset(std::string_view fileBytes, int deviceType, const Preset& preset);

// The same on the file: a missing, unreadable or damaged file gives none.
std::optional<Preset> loadPreset(const std::string& path, int deviceType);
// Why a preset was not saved.
struct PresetSaveResult {
    bool ok = false;
    bool notAPresetFile = false; // the file holds something else (too big, a NUL byte): left alone
    std::string error;           // the system's reason
    explicit operator bool() const { return ok; }
};
// Reads the file again, writes `deviceType`'s section into it and replaces it safely, all under
// the file's lock, so that two programs saving presets at once both keep theirs. Nothing is
// written when the folder or the file cannot be written, or the file exists but cannot be read
// (its other sections would be lost) or is no preset file.
PresetSaveResult savePreset(const std::string& path, int deviceType, const Preset& preset);

// SaveLogSetting2File's content: the positions and interval of the recording fields, the
// limits of the logger-setting record, and the start fields as a clock code (0 when they do not
// hold a valid date and time).
Preset presetOf(const SetupContext& c, const RecordingFields& fields);
// RecallLogSetting: a position beyond the model's list leaves that list's selection alone; the
// limits go into the record and the limit fields show those of the channel they edit; the start
// fields take the stored moment only when it is not in the past.
void applyPreset(const SetupContext& c, const Preset& preset, const LoggerFormLists& lists,
                 RecordingFields& fields);

} // namespace yavlo::setup
