/*
 * Turns the logger-setting window's fields into checked requests on the link's queue, and fills
 * those fields back in. loggerFormLists builds a device type's selectable entries.
 * prepareRecordingSection fills the recording fields from defaults, a recalled preset and the
 * logger's last answers. okRecordingSection and enterRecordingForm pass the fields through
 * recordingFormOf to acceptRecordingForm, which queues alarm limits and then recording settings;
 * the preset is saved afterwards. The alarm limits of three channels live in the shared
 * LoggerSetting, and changeAlarmChannel and changeUnit store the current channel's typed limits
 * before showing another. The clock, identifier and calibration forms either refuse with a popup
 * or queue one request; the calibration checks compare a read-back with the window's values.
 */
#include "core/setup/loggerform.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "core/clock.h"
#include "core/device/models.h"
#include "core/device/probe.h"
#include "core/device/traits.h"
#include "core/setup/presets.h"

namespace yavlo::setup {

namespace {

// Longest recording interval in seconds that the form accepts; a logger-reported interval outside
// 1..kMaxInterval is not copied into the fields either.
constexpr int32_t kMaxInterval = 43200; // 12 hours

// trunc toward zero into 32 bits; values beyond the range saturate instead of being undefined.
int32_t truncToInt(double v) {
    // NaN has no integer value, so it maps to 0. For example, -2.7 truncates to -2 and 3e9
    // saturates to INT32_MAX.
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int clampChannel(int ch) {
    // Alarm limits are stored in arrays of three, so any channel used as an index is forced into
    // 0..2: -1 gives 0 and 5 gives 2.
    return ch < 0 ? 0 : (ch > 2 ? 2 : ch);
}

bool isFahrenheit(char unit) {
    // Lower-case 'f' also counts, because on models where the unit's case selects humidity, 'f'
    // still names Fahrenheit.
    return unit == 'F' || unit == 'f';
}

// The limit fields only take values within their bounds; a caller without the window gets the
// same coercion. NaN becomes the lower bound.
double coerce(double v, const AlarmRange& r) {
    // The negated comparison lets NaN, which fails every comparison, fall to the minimum. With a
    // range of -40..85, 100 becomes 85.
    if (!(v >= r.min)) return r.min;
    if (v > r.max) return r.max;
    return v;
}

bool channelListEnabled(int deviceType) {
    return device::modelTraits(deviceType).alarmChannelList;
}

AlarmRange rangeFor(const SetupContext& c, int channel, char unit) {
    // Whether the channel list is in use depends on the attached logger's model, not on the
    // window.
    return alarmRange(channelListEnabled(c.logger.deviceType), channel, unit);
}

void refuse(const SetupContext& c, const std::string& text) {
    // Every refusal is a modal popup under the logger-settings title.
    c.ui.messagePopup(c.warn(Warn::LoggerSettingsTitle), text);
}

// A decimal number at the start of a text, as a single-precision value (like "%f").
bool readFloat(const std::string& text, float& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && (*first == ' ' || *first == '\t')) ++first;
    float v = 0.0f;
    // Leading blanks and tabs are skipped first because from_chars accepts none. It also takes no
    // leading '+', and text after the number is ignored, so "1.5x" reads as 1.5.
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // An empty or blank text, or one that does not start with a number, fails and leaves out
    // unchanged.
    if (ec != std::errc() || ptr == first) return false;
    out = v;
    return true;
}

std::string cut(const std::string& text, std::size_t max) {
    return text.size() > max ? text.substr(0, max) : text;
}

LimitFields show(const SetupContext& c, int channel, const AlarmRange& range) {
    LimitFields f;
    f.channel = channel;
    // The channel must already be within 0..2; callers pass clamped or range-derived channels.
    f.high = c.setting.high[static_cast<std::size_t>(channel)];
    f.low = c.setting.low[static_cast<std::size_t>(channel)];
    f.range = range;
    return f;
}

} // namespace

// --- Lists -----------------------------------------------------------------------------------

LoggerFormLists loggerFormLists(const config::Texts& t, int d) {
    LoggerFormLists l;
    // An unknown device type gets empty lists, so every later index into them resolves to no
    // entry.
    if (!device::validDeviceType(d)) return l;
    const device::ModelTraits& model = device::modelTraits(d);

    constexpr std::pair<const char*, int> kCounts[] = {{"16000", 5}, {"12000", 4}, {"8000", 3},
                                                       {"4000", 2},  {"2000", 1},  {"1000", 0}};
    // Entries stay in descending order and are kept only up to the model's largest sample count.
    // With 8000, the list is 8000, 4000, 2000, 1000 with codes 3 down to 0.
    for (const auto& [text, code] : kCounts)
        if (std::atoi(text) <= model.largestSampleCount) l.samplePoints.push_back({text, code});

    const device::StartModes modes = device::startModesOf(d);
    for (int i = 0; i < modes.count; ++i) {
        const int code = modes.codes[static_cast<std::size_t>(i)];
        // Codes 0..4 have their own texts; any other code falls back to this one.
        const std::string* w = &t.wStartMode20;
        switch (code) {
        case 0:
            w = &t.wStartMode0;
            break;
        case 1:
            w = &t.wStartMode1;
            break;
        case 2:
            w = &t.wStartMode2;
            break;
        case 3:
            w = &t.wStartMode3;
            break;
        case 4:
            w = &t.wStartMode4;
            break;
        default:
            break;
        }
        l.startModes.push_back({*w, code});
    }

    const std::string& temp1 = model.insideOutsideNames ? t.wTemperature_K1220 : t.wTemperature;
    const std::string& temp2 = model.insideOutsideNames ? t.wTemperature2_K1220 : t.wTemperature2;
    // The first temperature channel is always listed; the second temperature and humidity are
    // listed only when the model's layout has them.
    l.alarmChannels.push_back({temp1, device::kTemperature});
    if (device::layoutHasChannel(model.layout, device::kTemperature2))
        l.alarmChannels.push_back({temp2, device::kTemperature2});
    if (device::layoutHasChannel(model.layout, device::kHumidity))
        l.alarmChannels.push_back({t.wHumidity, device::kHumidity});
    l.alarmChannelEnabled = model.alarmChannelList;

    l.units.push_back({t.wUnit1, 'C'});
    l.units.push_back({t.wUnit2, 'F'});
    // On these models lower-case units select the humidity limits, so they get two more entries.
    if (model.unitCaseSelectsHumidity) {
        l.units.push_back({t.wUnit3, 'c'});
        l.units.push_back({t.wUnit4, 'f'});
    }
    l.calibrationEnabled = model.calibration != device::Calibration::None;
    return l;
}

// --- Alarm channel and unit ------------------------------------------------------------------

AlarmRange alarmRange(bool listEnabled, int listChannel, char unit) {
    AlarmRange r;
    // Without a channel list the unit alone picks the table row: lower case means channel 2, upper
    // case channel 0. 'c' or 'C' picks column 0 and anything else column 1, so 'f' reads
    // LimitMaxVal[2][1].
    if (!listEnabled) {
        r.channel = (unit == 'c' || unit == 'f') ? 2 : 0;
        r.unit = (unit == 'c' || unit == 'C') ? 0 : 1;
    } else {
        r.channel = clampChannel(listChannel);
        // With a list, only 'C' is column 0, so a lower-case 'c' reads the second column.
        r.unit = unit == 'C' ? 0 : 1;
    }
    r.max = device::LimitMaxVal[r.channel][r.unit];
    r.min = device::LimitMinVal[r.channel][r.unit];
    return r;
}

LoggerFormDefaults resetLoggerFormDefaults(const SetupContext& c, int d) {
    LoggerSetting& r = c.setting;
    // Every channel's stored limits are overwritten with the local defaults, so this discards
    // limits entered earlier.
    r.high.fill(c.local.defaultHigh);
    r.low.fill(c.local.defaultLow);
    const char loggerUnit = c.logger.unit;
    LoggerFormDefaults out;
    out.unit = isFahrenheit(loggerUnit) ? 'F' : 'C';
    // Device type 4 edits humidity under a lower-case unit; the list shows that same entry so
    // that what OK sends is what the fields show.
    const bool humidity = device::modelTraits(d).unitCaseSelectsHumidity && loggerUnit > 'a';
    // Upper-case letters sort below 'a' and fail the test above. For example, logger unit 'f' on
    // such a model gives unit 'f', channel 2 and the humidity range.
    if (humidity) out.unit = loggerUnit == 'f' ? 'f' : 'c';
    r.alarmChannel = humidity ? 2 : 0;
    out.limits =
        show(c, r.alarmChannel, alarmRange(channelListEnabled(d), r.alarmChannel, out.unit));
    return out;
}

LimitFields changeAlarmChannel(const SetupContext& c, int newChannel, char listUnit,
                               double fieldHigh, double fieldLow) {
    LoggerSetting& r = c.setting;
    // The typed values belong to the channel shown before the switch, so they are coerced into
    // that channel's range and stored first.
    const int cur = clampChannel(r.alarmChannel);
    const auto i = static_cast<std::size_t>(cur);
    const AlarmRange curRange = rangeFor(c, cur, listUnit);
    r.high[i] = coerce(fieldHigh, curRange);
    r.low[i] = coerce(fieldLow, curRange);
    // Example: high 30 and low 50 store low 30, refuse, and leave the window on the old channel
    // with 30 and 50 still typed; callers must check accepted.
    if (r.low[i] > r.high[i]) {
        r.low[i] = r.high[i];
        refuse(c, c.warn(Warn::LowAboveHigh));
        LimitFields f = show(c, cur, curRange);
        f.accepted = false;
        // The fields keep what was typed.
        f.high = fieldHigh;
        f.low = fieldLow;
        return f;
    }
    // The new channel comes from alarmRange: it is clamped when the list is enabled and otherwise
    // derived from the unit, in which case newChannel is ignored.
    const AlarmRange range = rangeFor(c, newChannel, listUnit);
    r.alarmChannel = range.channel;
    return show(c, r.alarmChannel, range);
}

LimitFields changeUnit(const SetupContext& c, char unit, double fieldHigh, double fieldLow) {
    LoggerSetting& r = c.setting;
    r.unit = unit;
    // For these models nothing is stored: the typed values stay and only the allowed range follows
    // the new unit.
    if (!device::modelTraits(c.logger.deviceType).unitCaseSelectsHumidity) {
        LimitFields f =
            show(c, clampChannel(r.alarmChannel), rangeFor(c, clampChannel(r.alarmChannel), unit));
        f.high = fieldHigh;
        f.low = fieldLow;
        return f;
    }
    const auto i = static_cast<std::size_t>(clampChannel(r.alarmChannel));
    // Here the values are stored without coercion; only low is pulled down to high, and without a
    // popup.
    r.high[i] = fieldHigh;
    r.low[i] = fieldLow;
    if (r.low[i] > r.high[i]) r.low[i] = r.high[i];
    const AlarmRange range = alarmRange(false, 0, unit);
    // The new unit's case then picks the channel shown, so switching 'C' to 'c' stores the
    // temperature limits and shows the humidity ones.
    r.alarmChannel = unit >= 'a' ? 2 : 0;
    return show(c, r.alarmChannel, range);
}

// --- Recording and alarm OK ------------------------------------------------------------------

bool hasIntegerLimit(int d, int channel) {
    if (!device::validDeviceType(d) || channel < 0 || channel > 2) return false;
    // One bit per channel: limitChannelBits 0b101 gives integer limits for channels 0 and 2 only.
    return (device::modelTraits(d).limitChannelBits & (1u << channel)) != 0;
}

int32_t integerLimit(int d, int channel, double t, char unit) {
    // Channels without an integer limit send 0.
    if (!hasIntegerLimit(d, channel)) return 0;
    switch (device::modelTraits(d).limitConversion) {
    case device::LimitConversion::ThermistorCount: {
        const double res = device::temp2Res(static_cast<float>(t), unit);
        // The temperature's resistance in parallel with Rp is rounded to hundreds: a parallel
        // value of 12350 gives (12350 + 50) / 100 = 124.
        return truncToInt((device::Rp * res / (device::Rp + res) + 50.0) / 100.0);
    }
    case device::LimitConversion::TenthsOfCelsius:
        // The Fahrenheit fraction is dropped before converting to tenths of a degree Celsius: 98.6
        // gives trunc(66.6) = 66, and 66 / 0.18 = 366.7 is sent as 366.
        if (channel == device::kTemperature && isFahrenheit(unit))
            return truncToInt(std::trunc(t - 32.0) / 0.18);
        // Otherwise the limit is sent as tenths of the value as typed, so 25.37 gives 253.
        return truncToInt(t * 10.0);
    case device::LimitConversion::TenthsOfSelectedUnit:
        return truncToInt(t * 10.0);
    case device::LimitConversion::None:
        break;
    }
    return 0;
}

FormResult acceptRecordingForm(const SetupContext& c, const RecordingForm& f) {
    LoggerSetting& r = c.setting;
    SetRecording recording;
    recording.samplePoints = f.samplePointsCode;

    // The sum is taken in 64 bits so a huge hour count cannot overflow. Example: 12:00:01 gives
    // 43201 and is refused.
    const int64_t rate = int64_t{f.hours} * 3600 + int64_t{f.minutes} * 60 + f.seconds;
    recording.interval = static_cast<int32_t>(rate < 0 ? 0 : (rate > INT32_MAX ? INT32_MAX : rate));
    if (rate > kMaxInterval || rate < 1) {
        refuse(c, c.warn(Warn::BadInterval));
        return FormResult::Refused;
    }

    // The start mode, date and time are stored before they are checked, so a refused form still
    // leaves them in the setting, as it does the limits below.
    r.startMode = f.startMode;
    if (f.startMode == 0) {
        r.startDate = f.startDate;
        r.startTime = f.startTime;
        uint32_t start = 0;
        // rtc2CRtc returns -1 for a date it cannot read and any other non-zero code for a bad
        // time.
        const int rc = rtc2CRtc(f.startDate, f.startTime, c.local.dateFormat, start);
        if (rc == -1) {
            refuse(c, c.warn(Warn::BadDate));
            return FormResult::Refused;
        }
        if (rc != 0) {
            refuse(c, c.warn(Warn::BadTime));
            return FormResult::Refused;
        }
        recording.start = start;
    } else {
        // For the other modes the start field carries the mode code instead of a moment.
        recording.start = static_cast<uint32_t>(f.startMode);
    }

    const int ch = clampChannel(r.alarmChannel);
    const auto i = static_cast<std::size_t>(ch);
    const AlarmRange range = rangeFor(c, ch, f.unit);
    r.high[i] = coerce(f.high, range);
    r.low[i] = coerce(f.low, range);
    if (r.low[i] > r.high[i]) {
        r.low[i] = r.high[i];
        refuse(c, c.warn(Warn::LowAboveHigh));
        return FormResult::Refused;
    }

    r.unit = f.unit;
    recording.unit = f.unit;
    SetAlarmLimits limits;
    limits.unit = f.unit;
    const int d = c.logger.deviceType;
    // All three channels are converted from the stored limits, not only the one on screen, and
    // each uses the form's unit.
    for (int k = 0; k < 3; ++k) {
        const auto at = static_cast<std::size_t>(k);
        limits.high[at] = integerLimit(d, k, r.high[at], r.unit);
        limits.low[at] = integerLimit(d, k, r.low[at], r.unit);
    }

    // The alarm limits are queued before the recording settings.
    c.link.requests.push(std::move(limits));
    c.link.requests.push(recording);
    c.link.clockLive = false;
    return FormResult::Accepted;
}

// --- The section as a whole ------------------------------------------------------------------

std::string startModeHint(const config::Texts& t, int startMode) {
    // Codes 0..4 have their own hints; any other code falls back to the immediate-start hint.
    switch (startMode) {
    case 0:
        return t[Warn::StartModeHintAtTime];
    case 1:
        return t[Warn::StartModeHint1];
    case 2:
        return t[Warn::StartModeHint2];
    case 3:
        return t[Warn::StartModeHint3];
    case 4:
        return t[Warn::StartModeHint4];
    default:
        return t[Warn::StartModeHintImmediately];
    }
}

int positionOf(const std::vector<ListEntry>& entries, int value) {
    // The first matching entry wins. -1 means the value is not listed, and entryAt turns it into
    // no entry.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].value == value) return static_cast<int>(i);
    return -1;
}

namespace {

const ListEntry* entryAt(const std::vector<ListEntry>& entries, int position) {
    // Any position outside the list, including the -1 from positionOf, gives no entry.
    if (position < 0 || static_cast<std::size_t>(position) >= entries.size()) return nullptr;
    return &entries[static_cast<std::size_t>(position)];
}

} // namespace

RecordingSection prepareRecordingSection(const SetupContext& c, bool recallPreset,
                                         bool fromLogger) {
    const int d = c.logger.deviceType;
    RecordingSection out;
    out.lists = loggerFormLists(c.texts, d);
    // Resetting the defaults also overwrites every channel's stored limits and picks the alarm
    // channel from the logger's unit.
    const LoggerFormDefaults defaults = resetLoggerFormDefaults(c, d);
    RecordingFields& f = out.fields;
    // Refilled lists select their first entry.
    f.samplePointsIndex = out.lists.samplePoints.empty() ? -1 : 0;
    f.startModeIndex = out.lists.startModes.empty() ? -1 : 0;
    f.hours = 0;
    f.minutes = 0;
    // One second is the shortest interval the form accepts.
    f.seconds = 1;
    const uint32_t now = c.now();
    f.startDate = dateStr(now, c.dateFormat());
    f.startTime = timeText(now);
    // A unit missing from the list falls back to the list's first entry.
    f.unitIndex = std::max(0, positionOf(out.lists.units, defaults.unit));
    f.alarmChannelIndex = 0;
    f.high = defaults.limits.high;
    f.low = defaults.limits.low;
    out.range = defaults.limits.range;
    // A recalled preset is applied over the defaults; when fromLogger is set, the logger's own
    // interval below overrides the preset's.
    if (recallPreset) {
        if (const std::optional<Preset> p = loadPreset(c.paths.presetIniPath(), d)) {
            applyPreset(c, *p, out.lists, f);
            out.hasPreset = true;
        }
    }
    const LoggerState& e = c.logger;
    // The logger's last answers are used only after it was identified and its schedule read.
    if (c.link.identified && c.link.scheduleRead) {
        out.loggerValues = e.readings;
        if (fromLogger) {
            if (e.interval >= 1 && e.interval <= kMaxInterval) {
                // Example: 5400 seconds fill 1:30:0.
                f.hours = e.interval / 3600;
                f.minutes = e.interval % 3600 / 60;
                f.seconds = e.interval % 60;
                out.intervalFromLogger = true;
            }
            // The unit list already starts at the logger's unit (resetLoggerFormDefaults).
            out.unitFromLogger = positionOf(out.lists.units, defaults.unit) >= 0;
        }
    }
    return out;
}

std::string valuesAsSamplesText(const config::Texts& t, int32_t values, int deviceType) {
    // A model reporting no values per sample counts as one, so the division below is never by
    // zero.
    const int perSample = std::max(1, device::valuesPerSample(deviceType));
    // Integer division: 3001 values at 2 per sample give 1500 samples.
    const std::string samples = std::to_string(values / perSample);
    std::string text;
    if (perSample == 1) {
        text = samples + " " + t[Warn::SamplesWord];
        return text;
    }
    text = t[Warn::ValuesAsSamples];
    const std::pair<const char*, std::string> fills[] = {
        {"%1", std::to_string(values)}, {"%2", samples}, {"%3", std::to_string(perSample)}};
    // Each mark is filled once, at its first occurrence. For example, 3000 values at 2 per sample
    // fill 3000, 1500 and 2.
    for (const auto& [mark, value] : fills)
        if (const std::size_t at = text.find(mark); at != std::string::npos)
            text.replace(at, 2, value);
    return text;
}

bool startFieldsEnabled(const LoggerFormLists& lists, const RecordingFields& f) {
    const ListEntry* mode = entryAt(lists.startModes, f.startModeIndex);
    // Only the start mode with code 0, a start at a given moment, uses the date and time fields.
    return mode && mode->value == 0;
}

RecordingForm recordingFormOf(const LoggerFormLists& lists, const RecordingFields& f) {
    RecordingForm form;
    // A selection outside its list's range leaves the form's own default for that field.
    if (const ListEntry* e = entryAt(lists.samplePoints, f.samplePointsIndex))
        form.samplePointsCode = e->value;
    form.hours = f.hours;
    form.minutes = f.minutes;
    form.seconds = f.seconds;
    if (const ListEntry* e = entryAt(lists.startModes, f.startModeIndex)) form.startMode = e->value;
    form.startDate = f.startDate;
    form.startTime = f.startTime;
    if (const ListEntry* e = entryAt(lists.units, f.unitIndex))
        form.unit = static_cast<char>(e->value);
    form.high = f.high;
    form.low = f.low;
    return form;
}

FormResult okRecordingSection(const SetupContext& c, const LoggerFormLists& lists,
                              const RecordingFields& f) {
    const FormResult r = acceptRecordingForm(c, recordingFormOf(lists, f));
    // Only what the logger is about to get becomes the preset. One that cannot be written costs
    // the user only the convenience, so it is a warning, not a question.
    if (r == FormResult::Accepted) {
        const std::string path = c.paths.presetIniPath();
        const PresetSaveResult saved = savePreset(path, c.logger.deviceType, presetOf(c, f));
        // The warning names the path, then says either that the file is not a settings file or
        // gives the error text savePreset returned.
        if (!saved)
            c.ui.sendWarnMessage(
                c.warn(Warn::CannotCreateFile) + " " + path + ": " +
                (saved.notAPresetFile ? c.warn(Warn::NotASettingsFile) : saved.error));
    }
    return r;
}

FormResult enterRecordingForm(const SetupContext& c, const RecordingEntry& e) {
    // The section is built with the preset and the logger's interval. When the entry asks for the
    // preset and one exists, it is built again without the logger's values, so the preset's
    // interval stays.
    RecordingSection section = prepareRecordingSection(c, true, true);
    if (e.fromPreset && section.hasPreset) section = prepareRecordingSection(c, true, false);
    const LoggerFormLists& lists = section.lists;
    RecordingFields& f = section.fields;
    if (e.samplePointsCode)
        f.samplePointsIndex = positionOf(lists.samplePoints, *e.samplePointsCode);
    if (e.interval) {
        f.hours = (*e.interval)[0];
        f.minutes = (*e.interval)[1];
        f.seconds = (*e.interval)[2];
        // The window's fields hold hours, minutes below 60 and seconds below 60: an interval
        // given as 0:90:0 is entered as 1:30:0, so the stored preset reads back.
        const int64_t total = int64_t{f.hours} * 3600 + int64_t{f.minutes} * 60 + f.seconds;
        // A total outside 1..kMaxInterval is left as given, so acceptRecordingForm refuses it.
        if (total >= 1 && total <= kMaxInterval) {
            f.hours = static_cast<int>(total / 3600);
            f.minutes = static_cast<int>(total % 3600 / 60);
            f.seconds = static_cast<int>(total % 60);
        }
    }
    if (e.startMoment) {
        // A start moment implies mode 0; a model without that mode gets -1 here.
        f.startModeIndex = positionOf(lists.startModes, 0);
        f.startDate = e.startMoment->first;
        f.startTime = e.startMoment->second;
    } else if (e.startMode) {
        f.startModeIndex = positionOf(lists.startModes, *e.startMode);
    }

    LimitFields fields;
    // The fields start on the channel the stored setting holds, set by resetLoggerFormDefaults or
    // by the preset.
    fields.channel = c.setting.alarmChannel;
    fields.high = f.high;
    fields.low = f.low;
    char unit = 'C';
    if (const ListEntry* u = entryAt(lists.units, f.unitIndex)) unit = static_cast<char>(u->value);
    if (e.unit) {
        unit = *e.unit;
        f.unitIndex = positionOf(lists.units, unit);
        // changeUnit works on the stored setting, so the channel shown may change with the unit's
        // case.
        fields = changeUnit(c, unit, fields.high, fields.low);
    }
    for (int ch = 0; ch < 3; ++ch) {
        const auto i = static_cast<std::size_t>(ch);
        // Channels given neither bound are skipped and keep their stored limits.
        if (!e.high[i] && !e.low[i]) continue;
        if (ch != fields.channel) {
            // Switching channels stores the previous channel's values. A low above high there ends
            // the entry as refused, with nothing queued.
            fields = changeAlarmChannel(c, ch, unit, fields.high, fields.low);
            if (!fields.accepted) return FormResult::Refused;
            if (lists.alarmChannelEnabled)
                f.alarmChannelIndex = std::max(0, positionOf(lists.alarmChannels, ch));
        }
        // Only a given bound replaces the value shown; the other keeps that channel's stored
        // limit.
        if (e.high[i]) fields.high = *e.high[i];
        if (e.low[i]) fields.low = *e.low[i];
    }
    // The last channel's values are stored by acceptRecordingForm, which saves the channel on
    // screen. Example: highs given for channels 0 and 2 store channel 0 when switching to 2, and
    // channel 2 on OK.
    f.high = fields.high;
    f.low = fields.low;
    return okRecordingSection(c, lists, f);
}

// --- Clock, identifier and sleep -------------------------------------------------------------

FormResult acceptClockForm(const SetupContext& c, const std::string& date,
                           const std::string& time) {
    LoggerSetting& r = c.setting;
    // The date and time stay in the setting even when the form is refused.
    r.clockDate = date;
    r.clockTime = time;
    uint32_t value = 0;
    const int rc = rtc2CRtc(date, time, c.local.dateFormat, value);
    if (rc == -1) {
        refuse(c, c.warn(Warn::BadDate));
        return FormResult::Refused;
    }
    if (rc != 0) {
        refuse(c, c.warn(Warn::BadTime));
        return FormResult::Refused;
    }
    c.link.requests.push(SetClock{value});
    return FormResult::Accepted;
}

bool isSafeIdentifier(const std::string& id) {
    // An empty identifier passes, and bytes above 0x7F are allowed.
    if (id.size() > kIdMax) return false;
    for (char ch : id) {
        const auto c = static_cast<unsigned char>(ch);
        // A blank would split the "J" line's fields; control characters (CR above all) would
        // end or garble the command.
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

FormResult acceptIdForm(const SetupContext& c, const std::string& id, int sleep, bool withMessage) {
    if (!isSafeIdentifier(id)) {
        refuse(c, c.warn(Warn::UnsafeIdentifier));
        return FormResult::Refused;
    }
    // The sleep value is queued as given, without checks.
    c.link.requests.push(SetIdentifier{id, sleep});
    if (withMessage) c.ui.sendUserMessage(c.msg(Msg::SendingIdentifier));
    return FormResult::Accepted;
}

// --- Calibration -----------------------------------------------------------------------------

void completeCalibrationPoints(std::array<int32_t, 5>& d) {
    // The outer points are extrapolated from the inner ones: d[4] from d[2] and d[3] by 120/45,
    // and d[0] from d[1] and d[2] by -30/35. Example: d[2] 1000 and d[3] 1450 give x 1200 and d[4]
    // 2200.
    const auto x = static_cast<float>((static_cast<double>(d[3]) - d[2]) * 120.0 / 45.0);
    d[4] = truncToInt(d[2] + std::trunc(static_cast<double>(x) + 0.5));
    const auto y = static_cast<float>((static_cast<double>(d[2]) - d[1]) * -30.0 / 35.0);
    // Each offset is narrowed to float, then 0.5 is added and the sum truncated toward zero, so a
    // y of -300 becomes -299.
    d[0] = truncToInt(d[1] + std::trunc(static_cast<double>(y) + 0.5));
}

bool isCalibrationNumberText(const std::string& text) {
    // Digits and dots are allowed anywhere and a minus sign only first. An empty text passes here
    // but fails in readFloat.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= '0' && c <= '9') || c == '.') continue;
        if (c == '-' && i == 0) continue;
        return false;
    }
    return true;
}

FormResult acceptTempCali(const SetupContext& c, int d1, int d2, int d3) {
    WriteCalibration write;
    write.points = {0, d1, d2, d3, 0};
    // Only the three inner points come from the user; the outer two are computed from them.
    completeCalibrationPoints(write.points);
    c.link.requests.push(std::move(write));
    return FormResult::Accepted;
}

FormResult acceptRhCali(const SetupContext& c, const std::string& z, const std::string& sText) {
    WriteCalibration write;
    // Both texts are cut to their maximum lengths before they are checked, and the cut texts are
    // what is sent.
    write.zero = cut(z, kRhCaliZMax);
    write.slope = cut(sText, kRhCaliSMax);
    float zv = 0.0f, sv = 0.0f;
    const bool zOk = readFloat(write.zero, zv);
    const bool sOk = readFloat(write.slope, sv);
    // Accepted values are a zero of at most 0 and a slope from 2 to 15. For example, zero "-1.5"
    // with slope "8" passes, while zero "0.2" or slope "1" is refused.
    if (!isCalibrationNumberText(write.zero) || !isCalibrationNumberText(write.slope) || !zOk ||
        !sOk || sv < 2.0f || sv > 15.0f || zv > 0.0f) {
        refuse(c, c.warn(Warn::BadHumidityCalibration));
        return FormResult::Refused;
    }
    c.link.requests.push(std::move(write));
    return FormResult::Accepted;
}

bool checkTemperatureCalibration(const SetupContext& c, int d1, int d2, int d3) {
    // The three entered points are completed the same way as when writing, and all five are
    // compared with the logger's read-back.
    std::array<int32_t, 5> d{0, d1, d2, d3, 0};
    completeCalibrationPoints(d);
    const bool same = d == c.logger.calibrationPoints;
    if (same)
        c.ui.sendUserMessage(c.msg(Msg::CalibrationVerified));
    else
        c.ui.sendWarnMessage(c.warn(Warn::CalibrationMismatch));
    return same;
}

bool checkHumidityCalibration(const SetupContext& c, const std::string& z,
                              const std::string& sText) {
    // A text without a number cannot confirm anything: NaN never compares equal.
    auto value = [](const std::string& text, std::size_t max) {
        float v = 0.0f;
        // Both sides are cut to the lengths used when writing and read in single precision, so "8"
        // and "8.0" match.
        return readFloat(cut(text, max), v) ? static_cast<double>(v)
                                            : std::numeric_limits<double>::quiet_NaN();
    };
    // Values within one millionth count as equal.
    auto same = [](double a, double b) { return std::fabs(a - b) <= 0.000001; };
    const bool ok = same(value(z, kRhCaliZMax), value(c.logger.humidityZero, kRhCaliZMax)) &&
                    same(value(sText, kRhCaliSMax), value(c.logger.humiditySlope, kRhCaliSMax));
    if (ok)
        c.ui.sendUserMessage(c.msg(Msg::CalibrationVerified));
    else
        c.ui.sendWarnMessage(c.warn(Warn::CalibrationMismatch));
    return ok;
}

} // namespace yavlo::setup
