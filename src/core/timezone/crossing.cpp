#include "core/timezone/crossing.h"

#include <algorithm>

#include "core/timezone/timetext.h"

namespace yavlo::timezone {

std::vector<OffsetChange> changesCrossed(const Zone& zone, const TimeBasis& basis,
                                         uint32_t firstClock, uint32_t lastClock) {
    if (lastClock <= firstClock) return {};
    return zone.changesBetween(utcOfClock(firstClock, basis), utcOfClock(lastClock, basis));
}

std::vector<OffsetChange> changesCrossed(const TimeBasis& basis, uint32_t firstClock,
                                         uint32_t lastClock) {
    const ZoneLookup lookup = findZone(basis.zoneName);
    if (!lookup.zone) return {};
    return changesCrossed(*lookup.zone, basis, firstClock, lastClock);
}

std::string changeText(const OffsetChange& change, int dateOrder) {
    char date[kDateTextSize];
    char time[8];
    writeDate(date, change.wallTime(), dateOrder);
    writeTimeOfDay(time, change.wallTime());
    return std::string(change.isForward() ? "the change to summer time on "
                                          : "the change to standard time on ") +
           std::string(date, sizeof date) + " at " + std::string(time, 5);
}

std::string crossingText(const std::vector<OffsetChange>& changes, const ViewCaption& shown,
                         int dateOrder) {
    if (changes.empty()) return {};
    std::string text = "crosses ";
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (i > 0) text += i + 1 == changes.size() ? " and " : ", ";
        text += changeText(changes[i], dateOrder);
    }
    return text + "; times shown as " + captionText(shown);
}

} // namespace yavlo::timezone
