#pragma once
// The logger-setting record and the logic behind the OK buttons of the logger-setting,
// clock/identifier/sleep and calibration sections. The windows read their controls into the
// plain form structs below and call these operations; nothing here touches a window.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/config/localisation.h"
#include "core/setup/context.h"

namespace yavlo::setup {

struct ListEntry {
    std::string text;
    int value;
};

// What the logger-setting window offers for a device type.
struct LoggerFormLists {
    std::vector<ListEntry> samplePoints;
    std::vector<ListEntry> startModes; // texts are the w-words of the start modes
    std::vector<ListEntry> alarmChannels;
    std::vector<ListEntry> units; // values are the unit characters
    bool alarmChannelEnabled = false;
    bool calibrationEnabled = false;
};

LoggerFormLists loggerFormLists(const config::Texts& texts, int deviceType);

// The recording and alarm section as read from the window.
struct RecordingForm {
    int samplePointsCode = 3;
    int hours = 0, minutes = 0, seconds = 1;
    int startMode = 20;
    std::string startDate, startTime;
    char unit = 'C';
    double high = 0.0, low = 0.0; // the limit fields, for the alarm channel being edited
};

enum class FormResult { Accepted, Refused };

// The recording and alarm section's controls by role, as the window holds them: list entries by
// their position in the model's lists (-1: the list is empty).
struct RecordingFields {
    int samplePointsIndex = 0;
    int hours = 0, minutes = 0, seconds = 1;
    int startModeIndex = 0;
    std::string startDate, startTime;
    int unitIndex = 0;
    int alarmChannelIndex = 0;
    double high = 0.0, low = 0.0; // the limit fields, for the alarm channel being edited
};

// The recording section filled in as a user fills the window, for callers without it (the
// command-line tool): what is not given keeps the window's default for the model.
struct RecordingEntry {
    std::optional<int> samplePointsCode;
    std::optional<std::array<int, 3>> interval; // hours, minutes, seconds
    std::optional<int> startMode;
    std::optional<std::pair<std::string, std::string>> startMoment; // date and time texts
    std::optional<char> unit;
    std::array<std::optional<double>, 3> high, low; // by channel
    // Start from the model's stored preset, interval included ("last used for this model");
    // without it, or without a usable preset, from what the window shows when it opens: the
    // logger's interval and unit, the preset or the defaults for the rest. The values above
    // still win.
    bool fromPreset = false;
};
// Takes the model's defaults (and its preset, when asked), then the unit, then each channel's
// limits through the channel list, then OK (okRecordingSection), with the window's checks and
// messages. The entry's lists values must be ones the model offers (loggerFormLists); on a
// model without the channel list only the channel the unit selects has limits to enter.
FormResult enterRecordingForm(const SetupContext& c, const RecordingEntry& entry);

// cOkLogCallBack: validates (WARN18, WARN12, WARN13, WARN14 under WARN11), computes the integer
// limits and queues the alarm-limit and recording commands. Refused: nothing queued.
FormResult acceptRecordingForm(const SetupContext& c, const RecordingForm& f);

// The integer limit for one channel value of device type d in unit `unit` (0 for a channel the
// type does not convert; see hasIntegerLimit). Values beyond 32 bits saturate.
int32_t integerLimit(int deviceType, int channel, double t, char unit);
// True when OK converts this channel's limits for the device type; the others keep their value.
bool hasIntegerLimit(int deviceType, int channel);

// The bounds of the two limit fields: the channel and unit (0 Celsius, 1 Fahrenheit) they edit,
// and that pair's LimitMaxVal / LimitMinVal entries. With the channel list dimmed (models without
// it) the unit decides: 'c' and 'f' edit humidity (channel 2).
struct AlarmRange {
    int channel = 0;
    int unit = 0;
    double max = 0.0, min = 0.0;
};
AlarmRange alarmRange(bool channelListEnabled, int listChannel, char unit);

// What the two limit fields show after a change, and their bounds.
struct LimitFields {
    bool accepted = true; // false: WARN14 was shown and the channel list goes back to `channel`
    int channel = 0;      // the alarm channel being edited afterwards
    double high = 0.0, low = 0.0;
    AlarmRange range;
};

// The defaults the logger-setting window takes for a device type on every rebuild: all limits
// back to the local defaults, the unit list entry (the data unit's, lower case kept for device
// type 4 so that the list and the edited channel agree), the edited alarm channel and the limit
// fields.
struct LoggerFormDefaults {
    char unit = 'C';
    LimitFields limits;
};
LoggerFormDefaults resetLoggerFormDefaults(const SetupContext& c, int deviceType);

// The alarm channel list: stores the fields into the edited channel's limits, then switches to
// `newChannel` (refused with WARN14 under WARN11 when low > high; the low limit is then set to
// the high one).
LimitFields changeAlarmChannel(const SetupContext& c, int newChannel, char listUnit,
                               double fieldHigh, double fieldLow);
// The unit list: takes the unit; for device type 4 the unit also picks the edited channel
// (lower case: humidity), storing the fields first (low > high silently made equal).
LimitFields changeUnit(const SetupContext& c, char unit, double fieldHigh, double fieldLow);

// The recording section as the window shows it for the current model.
struct RecordingSection {
    LoggerFormLists lists;
    RecordingFields fields;
    AlarmRange range; // bounds of the limit fields
    // Which fields show what the logger reported (its schedule answer).
    bool intervalFromLogger = false, unitFromLogger = false;
    // The values the logger holds, all channels together; -1 when it has not said.
    int32_t loggerValues = -1;
    // The model has a usable preset ("last used for this model").
    bool hasPreset = false;
};
// updatePanelLogSetting, then (when `recallPreset`) RecallLogSetting: the model's lists, the
// defaults (first entries, 0 h 0 min 1 s, start fields at the present moment, limits and unit
// from resetLoggerFormDefaults), then the model's stored preset over them. With `fromLogger`,
// what the identified logger reported comes last: its interval and unit, so that an OK without
// changes gives the logger back its own schedule; the preset fills only what no answer reports
// (sample count, start mode, limits).
RecordingSection prepareRecordingSection(const SetupContext& c, bool recallPreset,
                                         bool fromLogger = false);
// A count of values as values and samples: "16000 values = 5333 samples of 3 channels", or
// "16000 samples" for a one-channel model.
std::string valuesAsSamplesText(const config::Texts& texts, int32_t values, int deviceType);
// The start date and time fields take input only for start mode 0.
bool startFieldsEnabled(const LoggerFormLists& lists, const RecordingFields& fields);
// The fields as values: the codes of the selected list entries.
RecordingForm recordingFormOf(const LoggerFormLists& lists, const RecordingFields& fields);
// The OK of the recording section (cOkLogCallBack): acceptRecordingForm, and when accepted the
// fields are stored as the model's preset.
FormResult okRecordingSection(const SetupContext& c, const LoggerFormLists& lists,
                              const RecordingFields& fields);
// What a start mode does, for the line below the start-mode list.
std::string startModeHint(const config::Texts& texts, int startMode);
// Position of the entry with `value` in a list, -1 when absent.
int positionOf(const std::vector<ListEntry>& entries, int value);

// Clock OK: the date and time texts become a clock command (WARN12/WARN13 refused).
FormResult acceptClockForm(const SetupContext& c, const std::string& date, const std::string& time);
// Identifier/sleep OK: refuses identifiers that would change the "J" line (blank, control
// characters, longer than 10 characters) with a message; queues the identifier command.
FormResult acceptIdForm(const SetupContext& c, const std::string& id, int sleep, bool withMessage);
// True when `id` can be sent as the identifier field of the "J" command.
bool isSafeIdentifier(const std::string& id);
// A logger gives back at most 10 characters of its identifier.
inline constexpr std::size_t kIdMax = 10;

// Calibration. The humidity texts hold at most 9 (Z) and 8 (S) characters.
inline constexpr std::size_t kRhCaliZMax = 9;
inline constexpr std::size_t kRhCaliSMax = 8;
void completeCalibrationPoints(std::array<int32_t, 5>& d);
// True for a text of digits and points, with an optional leading minus.
bool isCalibrationNumberText(const std::string& text);
FormResult acceptTempCali(const SetupContext& c, int d1, int d2, int d3);
FormResult acceptRhCali(const SetupContext& c, const std::string& z, const std::string& sText);
// Read-back checks: true when equal; shows MSG16 or WARN17.
bool checkTemperatureCalibration(const SetupContext& c, int d1, int d2, int d3);
bool checkHumidityCalibration(const SetupContext& c, const std::string& z,
                              const std::string& sText);

} // namespace yavlo::setup
