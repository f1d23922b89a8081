/*
 * Finds the offset changes that a record spans and writes the sentence that flags them.
 * changesCrossed turns the first and last clock codes into instants on the record's basis and asks
 * the zone for the changes between them. changeText renders one change. crossingText joins the
 * changes and adds the caption of the view shown. Both texts go through filled, which puts values
 * in place of %1 and %2 in the words given.
 */
#include "core/timezone/crossing.h"

#include <algorithm>

#include "core/timezone/timetext.h"

namespace yavlo::timezone {

std::vector<OffsetChange> changesCrossed(const Zone& zone, const TimeBasis& basis,
                                         uint32_t firstClock, uint32_t lastClock) {
    // A single sample, or codes in the wrong order, cross nothing.
    if (lastClock <= firstClock) return {};
    return zone.changesBetween(utcOfClock(firstClock, basis), utcOfClock(lastClock, basis));
}

std::vector<OffsetChange> changesCrossed(const TimeBasis& basis, uint32_t firstClock,
                                         uint32_t lastClock) {
    const ZoneLookup lookup = findZone(basis.zoneName);
    // A zone name the database does not know yields no changes rather than an error.
    if (!lookup.zone) return {};
    return changesCrossed(*lookup.zone, basis, firstClock, lastClock);
}

namespace {

// `pattern` with %1 and %2 replaced; a pattern that lacks one leaves that part out.
std::string filled(const std::string& pattern, const std::string& first,
                   const std::string& second) {
    std::string out;
    out.reserve(pattern.size() + first.size() + second.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Any other '%' is copied as it stands. Each value is inserted once and is never scanned
        // for markers itself.
        if (pattern[i] == '%' && i + 1 < pattern.size() &&
            (pattern[i + 1] == '1' || pattern[i + 1] == '2')) {
            out += pattern[i + 1] == '1' ? first : second;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string captionIn(const ViewCaption& caption, const CrossingWords& words) {
    switch (caption.view) {
    case TimeView::LoggerClock:
        return words.loggerClock + " (" + offsetText(caption.loggerOffset) + ")";
    case TimeView::LocalTime:
        return words.localTime + " (" + caption.zoneName + ")";
    case TimeView::Utc:
        return words.utc;
    }
    return {};
}

} // namespace

std::string changeText(const OffsetChange& change, int dateOrder, const CrossingWords& words) {
    char date[kDateTextSize];
    char time[8];
    writeDate(date, change.wallTime(), dateOrder);
    writeTimeOfDay(time, change.wallTime());
    // The date fills its whole buffer, while the HH:MM:SS time keeps only its hours and minutes. A
    // forward change takes the summer-time words and any other change the standard-time words.
    return filled(change.isForward() ? words.toSummerTime : words.toStandardTime,
                  std::string(date, sizeof date), std::string(time, 5));
}

std::string crossingText(const std::vector<OffsetChange>& changes, const ViewCaption& shown,
                         int dateOrder, const CrossingWords& words) {
    if (changes.empty()) return {};
    std::string list;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Commas go between changes and the and-word before the last: three give "A, B and C", two
        // give "A and B", and one gives just "A".
        if (i > 0) list += i + 1 == changes.size() ? " " + words.andWord + " " : ", ";
        list += changeText(changes[i], dateOrder, words);
    }
    return filled(words.crosses, list, captionIn(shown, words));
}

} // namespace yavlo::timezone
