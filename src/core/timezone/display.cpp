/*
 * Formats a record's sample times in the chosen view. readZoneArgument turns command-line text
 * into a view choice. SampleTimeFormatter is built once per record and view. In the local-time
 * view it first collects the zone's offsets over the record's span, so show, iso and shownOffsetAt
 * find an offset with a binary search instead of asking the zone each time. Texts are written into
 * the fixed buffers of ShownTime and IsoTime, and the caption functions name the view for
 * headings.
 */
#include "core/timezone/display.h"

#include <algorithm>
#include <cstring>

#include "core/clock.h"

namespace yavlo::timezone {

namespace {

using std::chrono::days;

LocalSeconds asLocal(SysSeconds t, seconds offset) {
    return LocalSeconds{(t + offset).time_since_epoch()};
}

} // namespace

ZoneArgument readZoneArgument(std::string_view text) {
    ZoneArgument argument;
    // Only the exact text "UTC" chooses the UTC view. Any other text is looked up as a zone name,
    // and a failed lookup leaves choice empty.
    if (text == "UTC") {
        argument.choice = TimeViewChoice{TimeView::Utc, Zone()};
        return argument;
    }
    argument.lookup = findZone(text);
    if (argument.lookup.zone)
        argument.choice = TimeViewChoice{TimeView::LocalTime, *argument.lookup.zone};
    return argument;
}

std::string captionText(const ViewCaption& caption) {
    switch (caption.view) {
    case TimeView::LoggerClock:
        return "logger clock (" + offsetText(caption.loggerOffset) + ")";
    case TimeView::LocalTime:
        return "local time (" + caption.zoneName + ")";
    case TimeView::Utc:
        return "UTC";
    }
    return {};
}

SampleTimeFormatter::SampleTimeFormatter(const TimeBasis& basis, const TimeViewChoice& choice,
                                         int dateOrder, uint32_t firstClock, uint32_t lastClock)
    : basis_(basis), choice_(choice), dateOrder_(dateOrder) {
    // Only the local-time view needs the zone's spans; the other views use one fixed offset.
    if (choice_.view != TimeView::LocalTime) return;
    // min and max accept the codes in either order. The extra day on each side covers instants
    // near the ends.
    const SysSeconds from = utcOf(std::min(firstClock, lastClock)) - days{1};
    const SysSeconds to = utcOf(std::max(firstClock, lastClock)) + days{1};
    // Each state starts where the last one ended. States that keep the same offset are merged, so
    // neighbouring spans always differ in offset.
    for (ZoneState s = choice_.zone.stateAt(from);; s = choice_.zone.stateAt(s.end)) {
        if (!spans_.empty() && spans_.back().offset == s.offset)
            spans_.back().end = s.end;
        else
            spans_.push_back(s);
        // The loop stops once a state ends past `to`, or on a state whose end is not after its
        // begin, which would otherwise repeat forever.
        if (s.end > to || s.end <= s.begin) break;
    }
}

SampleTimeFormatter::Shift SampleTimeFormatter::shiftAt(SysSeconds t) const {
    // Instants outside the prepared spans ask the zone directly, which gives the same answer at a
    // higher cost.
    if (spans_.empty() || t < spans_.front().begin || t >= spans_.back().end) {
        const seconds offset = choice_.zone.offsetAt(t);
        return {offset, choice_.zone.localInfo(asLocal(t, offset)).result == LocalInfo::Ambiguous};
    }
    // upper_bound finds the first span that begins after t, so the span before it holds t. Because
    // t is at least the first begin, i never wraps.
    const auto it = std::upper_bound(spans_.begin(), spans_.end(), t,
                                     [](SysSeconds v, const ZoneState& s) { return v < s.begin; });
    const std::size_t i = static_cast<std::size_t>(it - spans_.begin()) - 1;
    const ZoneState& s = spans_[i];
    // After the clocks go back by d, the first d of wall time repeats the last d before it.
    const bool afterGoingBack =
        i > 0 && spans_[i - 1].offset > s.offset && t < s.begin + (spans_[i - 1].offset - s.offset);
    // Example: going from +02:00 to +01:00 at 01:00 UTC makes d 1 h. Instants from 00:00 to 01:00
    // UTC (the end of the earlier span) and from 01:00 to 02:00 UTC (the start of the later one)
    // both show 02:00 to 02:59, so both are marked repeated.
    const bool beforeGoingBack = i + 1 < spans_.size() && spans_[i + 1].offset < s.offset &&
                                 t >= s.end - (s.offset - spans_[i + 1].offset);
    return {s.offset, afterGoingBack || beforeGoingBack};
}

SysSeconds SampleTimeFormatter::utcOf(uint32_t clockCode) const {
    // Codes past kLastDatedClock are read as kLastDatedClock before conversion.
    return utcOfClock(std::min(clockCode, kLastDatedClock), basis_);
}

seconds SampleTimeFormatter::shownOffsetAt(SysSeconds t) const {
    switch (choice_.view) {
    case TimeView::LoggerClock:
        return basis_.offset;
    case TimeView::Utc:
        return seconds{0};
    case TimeView::LocalTime:
        return shiftAt(t).offset;
    }
    return seconds{0};
}

ShownTime SampleTimeFormatter::show(uint32_t clockCode) const {
    return showInstant(utcOf(clockCode));
}

ShownTime SampleTimeFormatter::showInstant(SysSeconds t) const {
    ShownTime shown;
    LocalSeconds wall;
    switch (choice_.view) {
    case TimeView::LoggerClock:
        wall = asLocal(t, basis_.offset);
        break;
    case TimeView::Utc:
        wall = asLocal(t, seconds{0});
        break;
    case TimeView::LocalTime: {
        const Shift shift = shiftAt(t);
        wall = asLocal(t, shift.offset);
        // Only this view appends the offset after the 8-character time. The others keep timeSize_
        // at 8, so offset() is empty for them.
        shown.timeSize_ =
            static_cast<unsigned char>(8 + writeOffset(shown.time_ + 8, shift.offset));
        shown.isRepeatedHour_ = shift.isRepeatedHour;
        break;
    }
    }
    writeDate(shown.date_, wall, dateOrder_);
    writeTimeOfDay(shown.time_, wall);
    return shown;
}

IsoTime SampleTimeFormatter::iso(uint32_t clockCode) const {
    const SysSeconds t = utcOf(clockCode);
    IsoTime out;
    std::size_t size = 0;
    switch (choice_.view) {
    case TimeView::LoggerClock:
        size = writeIsoLocal(out.text_, asLocal(t, basis_.offset), basis_.offset);
        break;
    case TimeView::Utc:
        size = writeIsoUtc(out.text_, t);
        break;
    case TimeView::LocalTime: {
        // The zone's offset at that instant is written, so the two passes through a repeated hour
        // give different texts.
        const seconds offset = shiftAt(t).offset;
        size = writeIsoLocal(out.text_, asLocal(t, offset), offset);
        break;
    }
    }
    out.size_ = static_cast<unsigned char>(size);
    return out;
}

ViewCaption SampleTimeFormatter::caption() const {
    // The zone name is filled in only for the local-time view.
    return {choice_.view, choice_.view == TimeView::LocalTime ? choice_.zone.name() : std::string(),
            basis_.offset};
}

} // namespace yavlo::timezone
