#pragma once
// The logger-setting record and the logic behind the OK buttons of the logger-setting,
// clock/identifier/sleep and calibration sections. The windows read their controls into the
// plain form structs below and call these operations; nothing here touches a window.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace yavlo {

struct Session;

struct LoggerSetting {
    int8_t lpSamplePoints = 3; // code 0..5 = 1000, 2000, 4000, 8000, 12000, 16000
    int32_t lpSampleRate = 2;
    int8_t lpStartMode = 0;
    std::string lpDate, lpTime;
    uint32_t lpSchedule = 0;
    char lpUnit = 'C';
    std::array<double, 3> lpTmpHigh{}, lpTmpLow{};
    std::array<int32_t, 3> lpHighLimit{}, lpLowLimit{};
    int currAlarmChannel = 0;
    // Clock, identifier and sleep.
    std::string lpRDate, lpRTime;
    uint32_t rtcValue = 0;
    std::string lpSetId; // at most 11 characters
    int8_t lpSleep = 0;
};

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

LoggerFormLists loggerFormLists(const Session& s, int deviceType);

// The recording and alarm section as read from the window.
struct RecordingForm {
    int samplePointsCode = 3;
    int hours = 0, minutes = 0, seconds = 1;
    int startMode = 20;
    std::string startDate, startTime;
    char unit = 'C';
    double high = 0.0, low = 0.0; // the limit fields, for currAlarmChannel
};

enum class FormResult { Accepted, Refused };

// cOkLogCallBack: validates (WARN18, WARN12, WARN13, WARN14 under WARN11), computes the integer
// limits and raises keySetAlarm and keySetting. Refused: nothing raised.
FormResult acceptRecordingForm(Session& s, const RecordingForm& f);
// The integer limit for one channel value of device type d in unit `unit`.
int32_t integerLimit(int deviceType, int channel, double t, char unit);

// Clock OK: date/time text -> rtcValue, raises keyClock (WARN12/WARN13 refused).
FormResult acceptClockForm(Session& s, const std::string& date, const std::string& time);
// Identifier/sleep OK: refuses identifiers that would change the "J" line (blank, control
// characters, longer than 11 characters) with a message; raises keySetId.
FormResult acceptIdForm(Session& s, const std::string& id, int sleep, bool withMessage);
// True when `id` can be sent as the identifier field of the "J" command.
bool isSafeIdentifier(const std::string& id);

// Calibration.
void CalcTempCaliArray(std::array<int32_t, 5>& d);
int JudgeValStr(const std::string& text); // 1 invalid, 0 valid
FormResult acceptTempCali(Session& s, int d1, int d2, int d3);
FormResult acceptRhCali(Session& s, const std::string& z, const std::string& sText);
// Read-back checks: true when equal; shows MSG16 or WARN17.
bool CheckTempCaliArray(Session& s, int d1, int d2, int d3);
bool CheckRhCali(Session& s, const std::string& z, const std::string& sText);

} // namespace yavlo
