#include "core/link/download.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/clock.h"
#include "core/device/models.h"
#include "core/device/probe.h"
#include "core/device/traits.h"
#include "core/link/scheduler.h"
#include "core/session.h"

namespace yavlo::link {

using record::isErrorCode;
using record::kErrorBase;

namespace {

// The value stored for a thermistor count that cannot be decoded because no count has been
// accepted yet: error code 99, so views draw it as an error and extremes skip it.
constexpr double kNoThermistorReading = kErrorBase + 99.0 + 0.00001;

constexpr int32_t kThermistorLow = 74;    // counts at or below are glitches
constexpr int32_t kThermistorHigh = 5110; // counts at or above are glitches

// Asks before the record is dropped; the question speaks of unsaved data only when they are.
bool confirmDroppingRecord(Session& s) {
    if (s.store.loggedLength == 0) return true;
    const Warn question = hasUnsavedRecord(s) ? Warn::ClearUnsavedData : Warn::ClearData;
    return s.ui.confirmPopup(s.warn(Warn::ProgramTitle), s.warn(question));
}

double scaled(int32_t raw) {
    return raw / 10.0 + 0.00001;
}

// Models that report Celsius only: the PC converts when the record is in Fahrenheit. An error
// code keeps its number.
double toUnit(double v, char unit) {
    if (isErrorCode(v)) return v;
    return (unit == 'F' || unit == 'f') ? v * 1.8 + 32.0 : v;
}

} // namespace

double decodeThermistor(Session& s, int32_t count) {
    int32_t& last = s.logger.lastThermistorCount;
    int32_t x = count;
    if (x <= kThermistorLow || x >= kThermistorHigh) x = last;
    last = x;
    if (x <= kThermistorLow || x >= kThermistorHigh) return kNoThermistorReading;
    // Resistance in units of 100 ohms; both divisions truncate.
    const int64_t r100 = (int64_t{x} * 5110) / (5110 - x);
    // The count just below full scale gives more ohms than 32 bits hold; it is colder than the
    // table anyway, so clamp rather than wrap to a negative resistance.
    const int64_t ohms = std::min<int64_t>(r100 * 100, std::numeric_limits<int32_t>::max());
    const float t = device::res2Temp(static_cast<int32_t>(ohms), s.logger.eUnit);
    return std::trunc(t * 10.0 + 0.5) / 10.0;
}

bool updatePoint(Session& s) {
    record::SampleStore& st = s.store;
    if (st.loggedLength < 0) st.loggedLength = 0;
    if (st.loggedLength >= st.capacity()) return false;

    const LoggerState& e = s.logger;
    const int k = st.loggedLength;
    // A channel the model lacks reaches the extremes as 10000 (skipped).
    double t1 = kErrorBase, t2 = kErrorBase, rh = kErrorBase;
    bool hasT1 = true, hasT2 = false, hasRh = false;
    const device::ModelTraits& model = device::modelTraits(e.currDeviceId);
    switch (model.decoding) {
    case device::SampleDecoding::Thermistor:
        t1 = decodeThermistor(s, e.eValue1);
        break;
    case device::SampleDecoding::Tenths: {
        // Values come in channel order: first temperature, second temperature, humidity.
        t1 = scaled(e.eValue1);
        if (model.reportsCelsiusOnly) t1 = toUnit(t1, e.eUnit);
        hasT2 = device::layoutHasChannel(model.layout, device::kTemperature2);
        hasRh = device::layoutHasChannel(model.layout, device::kHumidity);
        if (hasT2) t2 = scaled(e.eValue2);
        if (hasRh) rh = scaled(hasT2 ? e.eValue3 : e.eValue2);
        break;
    }
    case device::SampleDecoding::None: // a type only data files set: nothing to decode
        hasT1 = false;
        break;
    }
    // Write only into channels the current layout has.
    if (hasT1 && st.vTemPtr) st.vTemPtr[k] = t1;
    if (hasT2 && st.vTem2Ptr) st.vTem2Ptr[k] = t2;
    if (hasRh && st.vRhPtr) st.vRhPtr[k] = rh;

    st.updateExtremes(static_cast<float>(t1), static_cast<float>(t2), static_cast<float>(rh));
    // Samples are evenly spaced from the start; a line that was no sample still had its place.
    // The time is held at the last dated second: a start or interval near the end of the
    // clock's range must not wrap round to the year 2000, nor give a time that cannot be shown
    // or saved.
    const int64_t place = int64_t{k} + s.link.shortLines + s.link.cutOffLines;
    const int64_t stamp = int64_t{e.eSampleTime} + int64_t{e.eSampleRate} * place;
    st.rtcPtr[k] = static_cast<uint32_t>(std::clamp<int64_t>(stamp, 0, kLastDatedClock));
    st.loggedLength = k + 1;

    showCountMessage(s, nullptr, st.loggedLength);
    s.ui.downloadProgress(st.loggedLength, expectedSamples(s));
    return true;
}

int chkDeviceMode(Session& s, std::string& modelText) {
    device::Identification id = device::identifyModel(modelText);
    modelText = std::move(id.model);
    s.logger.eVersion = id.version;
    s.logger.prevDeviceId = s.logger.currDeviceId;
    s.logger.currDeviceId = id.deviceType;
    s.view.leftYScalMode = 255;
    s.view.fLeftYScalEnable = device::hasSecondTemperature(id.deviceType) ? 1 : 0;
    s.ui.setScalingMenuCheck(255);
    return id.deviceType;
}

void updateDeviceName(Session& s) {
    const int layoutBefore = s.store.layout();
    chkDeviceMode(s, s.logger.eDeviceName);
    s.store.ValPtrInit(s.logger.currDeviceId);
    if (s.store.layout() != layoutBefore && s.store.loggedLength > 0) {
        // A logger with other channels is attached: the samples held were laid out for the old
        // ones and would read as garbage (and past the new layout's capacity) under these.
        s.store.clearLoggedData();
        s.store.loggedLength = 0;
        s.link.completeUnsaved = false;
        s.ui.clearTemperatureChart();
        s.ui.updateTable();
    }
    s.ui.updatePanelMonitor();
}

void updateId(Session& s) {
    s.link.identified = true;
    s.ui.showId("ID=" + s.logger.eId);
    s.ui.sendUserMessage(s.msg(Msg::LoggerFound));
}

void updateSchedule(Session& s) {
    LoggerState& e = s.logger;
    s.link.scheduleRead = true;
    const int32_t rate = e.eSampleRate;
    char hms[48];
    std::snprintf(hms, sizeof hms, "%02d:%02d:%02d", rate / 3600, (rate % 3600) / 60, rate % 60);
    std::string text = std::to_string(e.eLength);
    text += ' ';
    text += s.texts.wRecords;
    text += ", ";
    text += s.texts.wRate;
    text += '=';
    text += hms;
    text += ", ";
    text += s.texts.wUnit;
    text += '=';
    if (e.eUnit != 0) text += e.eUnit;
    s.ui.showSchedule(text);
    // The text shows the logger's own count; the store holds at most 16000 values.
    if (e.eLength > record::kMaxSamples) e.eLength = record::kMaxSamples;
    e.eUnit = static_cast<char>(std::toupper(static_cast<unsigned char>(e.eUnit)));
    s.ui.sendUserMessage(s.msg(Msg::ScheduleRead));
}

int expectedSamples(const Session& s) {
    const int32_t n = s.logger.eLength / device::valuesPerSample(s.logger.currDeviceId);
    return n > 0 ? n : 0;
}

bool updateAllPoint(Session& s) {
    const LinkState& l = s.link;
    // Complete only when the data were asked for (which the scheduler does only once this
    // download's schedule has been read, so the expected count is the logger's) and every
    // expected sample arrived whole. A stop by the user or by an unasked stream is judged the
    // same way: a short record stays incomplete.
    const bool complete = l.dataRequested && l.cutOffLines == 0 && l.shortLines == 0 &&
                          s.store.loggedLength >= expectedSamples(s);
    // Redraw either way: an incomplete record keeps the samples received and should show them.
    s.ui.updateTemperatureChart();
    std::string lost;
    auto note = [&](int count, Warn w) {
        if (count <= 0) return;
        if (!lost.empty()) lost += ' ';
        lost += std::to_string(count) + " " + s.warn(w);
    };
    note(l.cutOffLines, Warn::SampleLinesCutOff);
    note(l.shortLines, Warn::SampleLinesShort);
    if (complete) {
        s.link.completeUnsaved = true;
        s.ui.sendUserMessage(s.msg(Msg::DownloadComplete));
    } else {
        s.ui.sendUserMessage(s.warn(Warn::DownloadIncomplete));
        s.ui.messagePopup(s.warn(Warn::LoggerSettingsTitle),
                          lost.empty() ? s.warn(Warn::DownloadIncomplete)
                                       : s.warn(Warn::DownloadIncomplete) + "\n" + lost);
        if (!lost.empty()) s.ui.sendWarnMessage(lost);
    }
    s.ui.downloadFinished(complete);
    return complete;
}

bool cStartCallBack(Session& s) {
    if (s.link.keyEnd) return false;
    if (!confirmDroppingRecord(s)) return false;
    s.fileName.clear(); // the new record is in no file yet
    const int port = s.port.portNo;
    s.serial.FlushInQ(port);
    s.serial.InstallComCallback(port, [&s](int p) { comPortCharDetCallBack(s, p); });
    s.link.forgetRecord();
    SetLoggerDisable(s);
    s.link.keyStart = 1;
    s.link.keyEnd = 0;
    s.link.fDownloadNow = 1;
    s.link.fRecvD = kSilentTicks;
    s.link.dataRequested = false;
    s.link.cutOffLines = s.link.shortLines = 0;
    s.recordId.clear();
    s.store.clearLoggedData();
    s.store.loggedLength = 0;
    s.ui.clearTemperatureChart();
    s.ui.updateTable();
    s.ui.sendUserMessage(s.warn(Warn::Downloading));
    return true;
}

void cEndCallBack(Session& s) {
    if (s.link.fRecvD == 0) return;
    // A stop before "D" went out cancels the request: the download ends by silence.
    s.link.keyStart = 0;
    s.link.keyEnd = 1;
    s.link.fEndCnt = kStopTicks;
    s.ui.updateTemperatureChart();
    s.ui.sendUserMessage(s.warn(Warn::DownloadStopped));
}

bool tTitle1CallBack(Session& s) {
    if (!confirmDroppingRecord(s)) return false;
    s.fileName.clear();
    s.link.forgetRecord();
    SetLoggerDisable(s);
    s.ui.showId("ID=");
    s.ui.showSchedule("");
    s.store.loggedLength = 0;
    s.recordId.clear(); // the identifier went with the record
    s.ui.clearTemperatureChart();
    s.ui.updateTable();
    return true;
}

} // namespace yavlo::link
