#pragma once
// The group-files comparison: eight file slots A..H, each with its own block of samples read from
// a data file, laid side by side by sample number within a common window (a start and a span), or
// by time on one UTC axis so that records of loggers started at different moments, in different
// zones or at different intervals compare. This module reads the files into the slots and works
// out what the comparison chart and its cursor readouts show; the window draws it. The slots are
// separate from the session's record.

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <vector>

#include "core/config/localisation.h"
#include "core/record/store.h"
#include "core/timezone/basis.h"
#include "core/timezone/filetokens.h"
#include "core/timezone/pczone.h"
#include "core/timezone/zone.h"

namespace yavlo::analysis {

inline constexpr int kGroupSlotCount = 8;
// The last sample number the window can show.
inline constexpr int kGroupWindowEnd = 16000;
// Colours 0xRRGGBB of slots A..H until the user picks others: a qualitative palette that
// colour-blind readers tell apart (Okabe and Ito's), its yellow left out for a grey since yellow
// cannot be read on white; neighbouring slots differ most.
inline constexpr std::array<uint32_t, kGroupSlotCount> kGroupDefaultColours = {
    0x000000, 0xE69F00, 0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7, 0x56B4E9, 0x7F7F7F};
// Line styles by channel (first temperature, second temperature, humidity): a file keeps one
// colour and its channels are told apart by the line.
enum class ChannelLine { Solid, Dashed, DashDotted };
inline constexpr std::array<ChannelLine, 3> kChannelLines = {
    ChannelLine::Solid, ChannelLine::Dashed, ChannelLine::DashDotted};
// Sixteen hyphens: the readout of a slot that has no sample under the cursor.
inline constexpr const char* kGroupNoSample = "- - - - - - - - - - - - - - - -";

inline char slotLetter(int slot) {
    return static_cast<char>('A' + slot);
}

// Sample s of every file at one x position (the default), or every sample at its instant on a
// common UTC time axis.
enum class GroupAlignment { BySampleNumber, ByTime };

struct GroupSlot {
    // Laid out like the session's store; allocated at the first load and reused by every later
    // one, so a slot never allocates again.
    std::unique_ptr<record::SampleStore> block;
    bool hasData = false;
    int deviceType = 1;
    char unit = 'C';
    uint32_t colour = 0;
    // Which of the slot's channel traces are on the chart now.
    std::array<bool, 3> drawn{};
    std::string path; // the file the slot holds

    // Seconds between samples: the file's line 4, else the first two records' time stamps; 0
    // when neither tells.
    int32_t interval = 0;
    // Sample 0's logger clock time in seconds since 2000-01-01 (clock.h): the first record's
    // stamp less the samples before it, so a file whose numbers start later still lands right.
    int64_t firstClock = 0;
    // The zone and offset of line 2 as read, and the basis they give: a file without them is
    // taken in the PC's zone, said as assumed.
    timezone::FileTimeTokens timeTokens;
    timezone::TimeBasis timeBasis;
    std::optional<std::string> unknownZoneName; // zone= named no zone the database knows

    int length() const { return hasData ? block->loggedLength : 0; }
    // The instant of sample k: UTC = logger clock time - the clock's offset.
    timezone::SysSeconds utcOfSample(int k) const;
    // The slot's values of a channel, or null when its layout has no such channel.
    const double* channel(int channel) const;
};

struct GroupLoadResult {
    bool opened = false;
    std::string error;     // why the file could not be opened
    int samples = 0;       // records read
    int skipped = 0;       // records numbered outside 1..capacity
    int badTimeStamps = 0; // records whose date or time did not parse
};

// Reads a data file into a slot by the group rules: the device type of line 1 (with the promotion
// of one-value types whose records carry more values), the unit of line 6, then the records until
// the first line with fewer than four tokens. Records numbered outside 1..capacity are skipped; a
// record whose date or time does not parse is placed one interval after the previous one.
// `progress(n)` runs after each record with its number. The slot's block must exist.
void parseGroupFile(std::FILE* f, int dateFormat, GroupSlot& slot, GroupLoadResult& out,
                    const std::function<void(int record)>& progress = {});

// One trace as the chart draws it.
struct GroupTrace {
    int points = 0;                 // 0: nothing is drawn
    const double* values = nullptr; // `points` values from the window's start
    float labelHeight = 0.0f;       // where the trace's name is written, at its first point
    // Value k is drawn at x = firstPoint + k * pointsPerSample: by sample number from 0 in steps
    // of 1; by time where the slot's first sample falls on the axis, in its own interval.
    double firstPoint = 0.0;
    double pointsPerSample = 1.0;
};

// The common UTC axis of the time alignment: from the earliest first sample to the latest last
// sample of the loaded slots, in points one step apart: the finest interval among them (coarser
// only when the axis would be longer than kMaxTimeAxisPoints).
inline constexpr int kMaxTimeAxisPoints = 1'000'000;
struct GroupTimeAxis {
    bool hasSamples = false;
    timezone::SysSeconds start{};
    timezone::seconds step{1};
    int points = 0;
    timezone::SysSeconds timeAt(int point) const { return start + step * point; }
};

// A label of the time axis: its position in axis points and its text.
struct TimeAxisLabel {
    double point = 0.0;
    std::string text;
};
// Labels on round UTC times, about `maxLabels` of them or fewer: "HH:MM" ("HH:MM:SS" when they
// are less than a minute apart), the date at midnight and when they are a day or more apart.
std::vector<TimeAxisLabel> timeAxisLabels(const GroupTimeAxis& axis, int maxLabels, int dateOrder);
// "2026-12-14" or "2026-12-14 - 2026-12-16": the UTC dates the axis spans, in the user's order.
std::string timeAxisDates(const GroupTimeAxis& axis, int dateOrder);

class GroupComparison {
public:
    // `pcZone`: the zone of files that do not name theirs.
    explicit GroupComparison(timezone::Zone pcZone = timezone::pcZone().zone);

    GroupSlot& slot(int i) { return slots_[static_cast<std::size_t>(i)]; }
    const GroupSlot& slot(int i) const { return slots_[static_cast<std::size_t>(i)]; }

    // The start (0-based first sample number) and span of the window; the span is lowered so
    // that start + span stays within 16000.
    void setWindow(int start, int span);
    int windowStart() const { return chartOffset_; }
    int windowSpan() const { return chartGain_; }
    // Points a slot of `length` samples draws from the window's start.
    int pointsOf(int length) const;

    // Loads `path` into slot i. A file that cannot be opened leaves the slot as it was. On
    // success the slot becomes the current one (the one a partial redraw draws).
    GroupLoadResult load(int i, const std::string& path, int dateFormat,
                         const std::function<void(int record)>& progress = {});
    // Forgets the slot's file (its block stays for the next load).
    void empty(int i);

    // The letter of the current slot, 0 before any load.
    char currentSlot() const { return current_; }
    // A file with humidity was loaded at some time: the right axis shows "%RH".
    bool humiditySeen() const { return humiditySeen_; }

    void setAlignment(GroupAlignment alignment) { alignment_ = alignment; }
    GroupAlignment alignment() const { return alignment_; }
    // The time axis over the slots loaded now.
    GroupTimeAxis timeAxis() const;

    // Whether a redraw handles slot i: every slot with data when `all`, else the current one.
    // By time every redraw handles every slot: one file loaded or emptied moves the axis.
    bool isRedrawn(int i, bool all) const;
    // Builds the trace of one channel of slot i and records whether it is drawn. The values
    // stay valid until the next call.
    GroupTrace buildTrace(int i, int channel);
    // "A:Temperature": the slot letter and the channel's name.
    std::string traceLabel(int i, int channel, const config::Texts& texts) const;

    // The cursor stands on point `point` of the window (by time: of the time axis).
    void setCursorPoint(int point);
    int cursorSample() const { return cursorX_; } // 0-based
    // By time: the instant under the cursor, and slot i's sample nearest to it (none when the
    // slot has no sample within half an interval of it).
    timezone::SysSeconds cursorTime() const { return timeAxis().timeAt(cursorPoint_); }
    std::optional<int> sampleAtCursorTime(int i) const;
    // The readout of slot i at the cursor; no value for a slot without a file (its readout
    // stays as it is). By sample number "A:<date> <time>" on the logger's clock, then the values;
    // by time "A:<date> <time>Z #<sample number>" in UTC, then the values.
    std::optional<std::string> readout(int i, const config::Texts& texts, int dateFormat) const;

    // Takes the slot's new colour; true when it made the slot current (its trace is drawn).
    bool setColour(int i, uint32_t colour);

private:
    std::array<GroupSlot, kGroupSlotCount> slots_;
    int chartOffset_ = 0;
    int chartGain_ = kGroupWindowEnd;
    int cursorX_ = 0;
    int cursorPoint_ = 0;
    GroupAlignment alignment_ = GroupAlignment::BySampleNumber;
    timezone::Zone pcZone_;
    char current_ = 0;
    bool humiditySeen_ = false;
    // Scratch of the trace being built.
    std::array<double, record::kMaxSamples> values_{};
};

// The channels a layout draws, in drawing order; `count` of them.
struct LayoutChannels {
    std::array<int, 3> channel{};
    int count = 0;
};
LayoutChannels channelsOfLayout(int layout);

} // namespace yavlo::analysis
