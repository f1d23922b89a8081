#pragma once
// Sample decoding and the download: raw logger integers -> physical values in the store.

#include <cstdint>

namespace yavlo {

struct Session;

// Decodes eValue1..3 by device type, time-stamps and appends the sample. Samples beyond the
// layout's capacity are not stored (returns false).
bool updatePoint(Session& s);
void GetLogMaxMinVal(Session& s, float t1, float t2, float rh);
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

// Thermistor decoding of one converter count (updates the last accepted count).
double decodeThermistor(Session& s, int32_t count);

} // namespace yavlo
