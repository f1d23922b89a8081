#pragma once
// Checking one channel of the record against a high and a low limit: the one rule that colours
// the data table's alarm cells and counts the alarm samples and alarm events (runs of
// consecutive alarm samples) over the whole record. The result structs are what the table
// window, yavlo-cli and the printed summary show.

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "core/analysis/tablepage.h"
#include "core/record/store.h"

namespace yavlo::analysis {

// A value within this of a limit counts as reaching it.
inline constexpr double kLimitTolerance = 0.0001;
inline constexpr uint32_t kDefaultAlarmColour = 0x990000;

// The alarm settings in force; they change only when the user processes.
struct AlarmSettings {
    int channel = 0;   // 0 first temperature, 1 second temperature, 2 humidity
    int condition = 0; // 0: every enabled limit must be crossed; otherwise any one of them
    double high = 0.0; // limits, rounded to one decimal with roundLimit
    double low = 0.0;
    bool highEnabled = false;
    bool lowEnabled = false;
    bool errorsEnabled = false;            // error-coded samples are alarms
    uint32_t colour = kDefaultAlarmColour; // 0xRRGGBB text colour of alarm cells
};

// A typed limit rounded to one decimal, halves away from zero: 2.25 gives 2.3, -2.25 gives -2.3.
double roundLimit(double value);

// The alarm rule. An error-coded value is an alarm exactly when errors are enabled (the limits
// do not apply to it). Otherwise "above" is value > high - 0.0001 and "below" value < low +
// 0.0001; condition 0 with both limits enabled asks for both at once (a band between a high
// limit set below the low limit), any other condition for either enabled one.
bool isInAlarm(double value, const AlarmSettings& settings);

// The count over the whole record.
struct AlarmSummary {
    int samples = 0;                // samples in alarm
    int events = 0;                 // runs of consecutive alarm samples
    int firstIndex = -1;            // record index of the first alarm sample, -1 when none
    uint32_t firstTime = 0;         // its clock value
    int longestRun = 0;             // samples in the longest run
    int64_t timeInAlarmSeconds = 0; // samples x the record's interval
};
// Counts the settings' channel of the store (nothing when the layout lacks the channel).
// `intervalSeconds` is the record's sample interval (a negative one counts as 0).
AlarmSummary countAlarms(const record::SampleStore& store, const AlarmSettings& settings,
                         int32_t intervalSeconds);

// Sets the bit of every row of the page whose sample is in alarm; rows past the end of the
// record are never set.
void markAlarmRows(const record::SampleStore& store, const AlarmSettings& settings, int pageStart,
                   std::bitset<kTableRows>& rows);

// The record indices of the settings' channel in alarm, in order (the alarm rows view).
std::vector<int> alarmSamples(const record::SampleStore& store, const AlarmSettings& settings);

// A duration as days, hours, minutes and seconds, leading zero units left out: "45s",
// "2m 05s", "1d 00h 00m 10s".
std::string durationText(int64_t seconds);

} // namespace yavlo::analysis
