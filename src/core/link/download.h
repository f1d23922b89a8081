#pragma once
// Sample decoding and the download: raw logger integers -> physical values in the store.

#include <cstdint>
#include <string>

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::link {

// Decodes eValue1..3 by device type, time-stamps and appends the sample. Samples beyond the
// layout's capacity are not stored (returns false).
bool updatePoint(Session& s);
// Identifies `modelText` (cut at its version suffix in place): sets eVersion, prevDeviceId,
// currDeviceId, the automatic left-axis scaling and its menu check. Returns the device type.
int chkDeviceMode(Session& s, std::string& modelText);
// Identifies eDeviceName and lays the store and the main window out for the type.
void updateDeviceName(Session& s);
void updateId(Session& s);
void updateSchedule(Session& s);
// Completeness check; returns true when the record counts as complete.
bool updateAllPoint(Session& s);
// The Start button (commit). Returns false when nothing was started.
bool cStartCallBack(Session& s);
// The End button (commit).
void cEndCallBack(Session& s);
// Samples the current schedule promises for the current model.
int expectedSamples(const Session& s);
// The title-text click: clears the data after the question. Returns true when cleared.
bool tTitle1CallBack(Session& s);

// Thermistor decoding of one converter count (updates the last accepted count). Before any
// count has been accepted an out-of-range count gives the error value 10099.00001 ("E99").
double decodeThermistor(Session& s, int32_t count);

} // namespace yavlo::link
