#pragma once
// The download: the Start and End buttons, the record it begins, each decoded sample into it, the
// completeness check when the data stop, and clearing the record.

#include <array>
#include <cstdint>
#include <string>

#include "core/link/context.h"

namespace yavlo::link {

// The Start button. Returns false when nothing was started (a stop is running, or the user kept
// the record on screen).
bool startDownload(const LinkContext& c);
// The End button.
void stopDownload(const LinkContext& c);
// The data have stopped: judges the record. Returns true when it counts as complete.
bool finishDownload(const LinkContext& c);
// Decodes one sample's raw values for the record's model, time-stamps it and appends it.
// Samples beyond the layout's capacity are not stored (returns false).
bool storeSample(const LinkContext& c, const std::array<int32_t, 3>& raw);
// Samples the record's logger announced.
int expectedSamples(const LinkContext& c);
// The title's click: drops the record after the question. Returns true when dropped.
bool clearRecord(const LinkContext& c);

// Identifies the logger's model text (its version suffix cut off) into the logger state.
void identifyModel(const LinkContext& c, const std::string& modelText);
// The data are asked for: the record on screen becomes the one this logger holds, described by
// what it answered (model, identifier, schedule), its samples still to come.
void beginRecord(const LinkContext& c);
// The logger is identified: marked, its identifier shown, the user told.
void showIdentified(const LinkContext& c);
// The schedule answer is shown; the reading count is held to the store's capacity.
void showSchedule(const LinkContext& c);
// The warning for a logger whose model text is no known model, with that text.
std::string unknownModelText(const LinkContext& c);

// The per-sample status text: "%4d %s." with the points word, or "%s: %4d %s." after a caption.
// Reuses `buffer`, so it allocates nothing per sample.
void showCountMessage(UiPort& ui, const config::Texts& texts, std::string& buffer,
                      const std::string* caption, int n);

} // namespace yavlo::link
