#pragma once
// The three ways to show a record's times: the logger's clock as recorded (the default), local
// time in a zone (daylight saving applied sample by sample), and UTC. One formatter per record
// and view prepares the zone's offsets for the record's span, so that showing each of 16000
// samples allocates nothing. In the local view an hour the clocks repeat shows its offsets
// (02:30+02:00, then 02:30+01:00): nothing is skipped, doubled or reordered.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/timezone/basis.h"
#include "core/timezone/timetext.h"
#include "core/timezone/zone.h"

namespace yavlo::timezone {

enum class TimeView { LoggerClock, LocalTime, Utc };

struct TimeViewChoice {
    TimeView view = TimeView::LoggerClock;
    Zone zone; // the local-time view's zone
};

// The command line's zone argument: "UTC" chooses the UTC view, a zone name the local time in
// that zone. `lookup` says why a name was refused.
struct ZoneArgument {
    std::optional<TimeViewChoice> choice;
    ZoneLookup lookup;
};
ZoneArgument readZoneArgument(std::string_view text);

// Which time a view shows, for captions, headings and the report.
struct ViewCaption {
    TimeView view = TimeView::LoggerClock;
    std::string zoneName; // the local-time view's zone
    seconds loggerOffset{0};
};
// "logger clock (+01:00)", "local time (Europe/Berlin)", "UTC".
std::string captionText(const ViewCaption& caption);

// One sample's time as a view shows it; the texts live inside the value.
class ShownTime {
public:
    std::string_view date() const { return {date_, kDateTextSize}; } // the user's date order
    std::string_view time() const { return {time_, 8}; }             // HH:MM:SS
    // "+02:00" in the local-time view, empty in the others (their caption says the offset).
    std::string_view offset() const { return {time_ + 8, timeSize_ - 8u}; }
    std::string_view timeAndOffset() const { return {time_, timeSize_}; } // "02:30:00+02:00"
    // Local-time view: this wall time happens twice in the zone (the hour after the clocks went
    // back), so the offset tells the two apart.
    bool isRepeatedHour() const { return isRepeatedHour_; }

private:
    friend class SampleTimeFormatter;
    char date_[kDateTextSize];
    char time_[8 + kOffsetTextSize];
    unsigned char timeSize_ = 8;
    bool isRepeatedHour_ = false;
};

// ISO 8601 text of one time, inside the value.
class IsoTime {
public:
    std::string_view text() const { return {text_, size_}; }

private:
    friend class SampleTimeFormatter;
    char text_[kIsoTextSize];
    unsigned char size_ = 0;
};

class SampleTimeFormatter {
public:
    // For a record on `basis` whose samples run from `firstClock` to `lastClock`; times outside
    // that span are shown right too, only slower. `dateOrder` is the local settings' date order.
    SampleTimeFormatter(const TimeBasis& basis, const TimeViewChoice& choice, int dateOrder,
                        uint32_t firstClock, uint32_t lastClock);

    // Clock codes past the last dated second are shown as it, as everywhere in the program.
    ShownTime show(uint32_t clockCode) const;
    ShownTime showInstant(SysSeconds t) const;
    // "YYYY-MM-DDTHH:MM:SSZ" in the UTC view, "YYYY-MM-DDTHH:MM:SS+HH:MM" in the others (the
    // logger clock's own offset in its view).
    IsoTime iso(uint32_t clockCode) const;
    SysSeconds utcOf(uint32_t clockCode) const;
    // What the view adds to UTC to show an instant: the logger clock's offset, the zone's offset
    // at that instant in the local-time view, zero in the UTC view.
    seconds shownOffsetAt(SysSeconds t) const;
    ViewCaption caption() const;

private:
    struct Shift {
        seconds offset;
        bool isRepeatedHour;
    };
    // The zone's offset at `t` in the local-time view.
    Shift shiftAt(SysSeconds t) const;

    TimeBasis basis_;
    TimeViewChoice choice_;
    int dateOrder_;
    // Local-time view: the zone's offsets over the record's span, a day more on either side;
    // neighbours differ in offset.
    std::vector<ZoneState> spans_;
};

} // namespace yavlo::timezone
