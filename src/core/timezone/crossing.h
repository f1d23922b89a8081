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

// The words of the sentence, English unless a language file gives others: %1 and %2 stand for
// the date and the time of a change, or for the changes and the time shown.
struct CrossingWords {
    std::string crosses = "crosses %1; times shown as %2";
    std::string toSummerTime = "the change to summer time on %1 at %2";
    std::string toStandardTime = "the change to standard time on %1 at %2";
    std::string andWord = "and";
    std::string loggerClock = "logger clock";
    std::string localTime = "local time";
    std::string utc = "UTC";
};

// "the change to summer time on 2027-03-28 at 02:00" (clocks forward) or "the change to standard
// time on 2027-10-31 at 03:00" (clocks back): the date in the user's order, the wall time the
// clocks show when they change.
std::string changeText(const OffsetChange& change, int dateOrder,
                       const CrossingWords& words = CrossingWords{});
// "crosses <change> and <change>; times shown as <caption>"; empty without changes.
std::string crossingText(const std::vector<OffsetChange>& changes, const ViewCaption& shown,
                         int dateOrder, const CrossingWords& words = CrossingWords{});

} // namespace yavlo::timezone
