#pragma once
// The clock changes a record crosses: the offset changes of its zone between its first and its
// last sample, and the sentence that flags them ("crosses the change to summer time on
// 2027-03-28 at 02:00; times shown as logger clock (+01:00)"). The parts are returned as data;
// the English sentence is one rendering of them.

#include <cstdint>
#include <string>
#include <vector>

#include "core/timezone/basis.h"
#include "core/timezone/display.h"
#include "core/timezone/zone.h"

namespace yavlo::timezone {

// The changes of `zone` after the first sample up to the last, the samples' clock codes read on
// `basis`.
std::vector<OffsetChange> changesCrossed(const Zone& zone, const TimeBasis& basis,
                                         uint32_t firstClock, uint32_t lastClock);
// The same in the basis's own zone; none when the database does not know it.
std::vector<OffsetChange> changesCrossed(const TimeBasis& basis, uint32_t firstClock,
                                         uint32_t lastClock);

// "the change to summer time on 2027-03-28 at 02:00" (clocks forward) or "the change to standard
// time on 2027-10-31 at 03:00" (clocks back): the date in the user's order, the wall time the
// clocks show when they change.
std::string changeText(const OffsetChange& change, int dateOrder);
// "crosses <change> and <change>; times shown as <caption>"; empty without changes.
std::string crossingText(const std::vector<OffsetChange>& changes, const ViewCaption& shown,
                         int dateOrder);

} // namespace yavlo::timezone
