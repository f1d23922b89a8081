#pragma once
// Chart, cursor and readout arithmetic: the chart window, display values with missing samples
// replaced, the x-axis label positions and the value and sample-line texts. No drawing here.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/config/localisation.h"
#include "core/record/record.h"
#include "core/record/store.h"
#include "core/timezone/display.h"

namespace yavlo::record {

struct ViewState {
    int chartOffset = 0;  // 0-based first sample shown (the start field)
    int chartGain = 1000; // samples shown (the span ring), after capping
    int startFieldValue = 0;
    int spanRingValue = 1000;
    int leftAxisMode = 255; // 0 first temperature, 1 second, 255 automatic
    int leftAxisSelectable = 0;
    bool xLabelsAsTime = false;
    // The samples under the cursors (record indices). They stay on their samples when the window
    // zooms or pans; the chart shows a cursor outside the window as a marker at the edge.
    int cursor1X = 0, cursor2X = 0;
    // False until the cursors are put on a new record's samples.
    bool cursorsPlaced = false;
    // Which time the chart, the readouts and the table show.
    timezone::TimeViewChoice timeView;
    // Scratch buffers rebuilt for each trace.
    std::array<double, 16000> tmpValArray{};
    std::array<uint8_t, 16000> chartFlag{};
};

// What the chart arithmetic reads besides its own view state.
struct ChartContext {
    const Record& record;
    const config::Texts& texts;
    int dateFormat;
    timezone::TimeViewChoice timeView{};
};

// Shows the record's sample times in the context's time view.
timezone::SampleTimeFormatter timeFormatterOf(const ChartContext& c);
// Which time is shown and its offset: "logger clock (+01:00)", "local time (Europe/Berlin)",
// "UTC".
std::string timeViewCaption(const ChartContext& c);
// The clock value of a date and time as the context's view shows it (the earlier one of an hour
// the zone repeats); nullopt outside the clock's range.
std::optional<uint32_t> clockOfShownTime(const ChartContext& c, timezone::LocalSeconds wall);

// A new record is shown: the left axis scales itself again, and models with a second
// temperature may fix it to one channel.
void startRecordView(ViewState& v, int deviceType);

// Reads the start field and span ring values into chartOffset/chartGain and caps the gain.
void setChartWindow(ViewState& v, int deviceType, int startField, int spanRing);
int disLength(const ViewState& v, const SampleStore& store);

// Fills tmpValArray/chartFlag for a channel (0, 1, 2). Returns false when the channel has no
// valid sample (or the layout lacks it). `nameHeight` receives the trace name's height.
bool buildDisplayValues(ViewState& v, const ChartContext& c, int channel, float& nameHeight);

// The time axis of the chart window: ticks at round times of the shown time (every 1, 2, 5, 10,
// 15 or 30 minutes, 1, 2, 3, 6 or 12 hours, 1, 2 or 7 days, or at the start of months), at most
// `maxTicks` of them. Positions are 1-based sample numbers, between samples where a round time
// falls between two; texts carry the date at midnight and where the window spans more than a
// day, and the offset in the local-time view.
inline constexpr int kMaxTimeTicks = 24;
struct AxisLabels {
    std::array<double, kMaxTimeTicks> position{};
    std::array<std::string, kMaxTimeTicks> text;
    int count = 0;
    int64_t stepSeconds = 0; // 0 when the ticks fall at the starts of months
};
AxisLabels xLabelString(const ViewState& v, const ChartContext& c, int maxTicks = 8);

// The tick step for a span of `seconds` and at most `maxTicks` ticks: the smallest round step
// that gives no more ticks; 0 for months.
int64_t timeTickStep(int64_t seconds, int maxTicks);

// "E03 " or "%5.1f%s ".
std::string valueText(double value, const std::string& unit);
// "#%5d T=..." line for a record index, ending with " date time".
std::string sampleReadout(const ChartContext& c, int layout, int index);

struct CursorReadouts {
    std::string windowStart, windowEnd, cursor1, cursor2;
};
// updateCursorLocation: x positions are the cursors' positions on the chart (0 = first point of
// the window). Returns false when there is no record (readouts keep their texts).
bool updateCursorLocation(ViewState& v, const ChartContext& c, double cursor1x, double cursor2x,
                          CursorReadouts& out);

// Puts the cursors on the record's samples before the chart shows them: the first time after a
// new record at a third and two thirds of the window, afterwards each kept on its sample and
// held inside the record (a record that became shorter).
void keepCursorsOnRecord(ViewState& v, int length);
// The readouts of the window and of the cursors' samples (v.cursor1X, v.cursor2X). Returns false
// when there is no record.
bool cursorReadouts(const ViewState& v, const ChartContext& c, CursorReadouts& out);

// Temperature unit text for the record's unit letter.
const std::string& temperatureUnitText(const ChartContext& c);

} // namespace yavlo::record
