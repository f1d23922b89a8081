#pragma once
// Sample decoding and the download: raw logger integers -> physical values in the store.

#include <cstdint>
#include <string>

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

// The per-sample status text: "%4d %s." with the points word, or "%s: %4d %s." after a caption.
// Reuses one buffer, so it allocates nothing per sample.
void showCountMessage(Session& s, const std::string* caption, int n);

// Thermistor decoding of one converter count (updates the last accepted count). Before any
// count has been accepted an out-of-range count gives the error value 10099.00001 ("E99").
double decodeThermistor(Session& s, int32_t count);

} // namespace yavlo
