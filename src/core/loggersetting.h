#pragma once
// What the logger-setting window holds between its operations: the recording section's start,
// unit and alarm limits as entered (per channel, in the unit they were entered in) and the clock
// section's fields. What goes to the logger travels in the commands (commands.h).

#include <array>
#include <string>

namespace yavlo {

struct LoggerSetting {
    int startMode = 0;
    std::string startDate, startTime;    // the start moment as typed (start mode 0)
    char unit = 'C';                     // 'C' or 'F'; 'c' or 'f' edit humidity on some models
    std::array<double, 3> high{}, low{}; // alarm limits by channel
    int alarmChannel = 0;                // the channel the two limit fields edit
    std::string clockDate, clockTime;    // the clock section as typed
};

} // namespace yavlo
