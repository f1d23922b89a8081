#pragma once
// Chart, cursor and readout arithmetic: the chart window, display values with missing samples
// replaced, the x-axis label positions and the value and sample-line texts. No drawing here.

#include <array>
#include <cstdint>
#include <string>

#include "core/config/localisation.h"
#include "core/record/record.h"
#include "core/record/store.h"

namespace yavlo::record {

struct ViewState {
    int chartOffset = 0;  // 0-based first sample shown (the start field)
    int chartGain = 1000; // samples shown (the span ring), after capping
    int startFieldValue = 0;
    int spanRingValue = 1000;
    int leftAxisMode = 255; // 0 first temperature, 1 second, 255 automatic
    int leftAxisSelectable = 0;
    bool xLabelsAsTime = false;
    int cursor1X = 0, cursor2X = 0;
    // Scratch buffers rebuilt for each trace.
    std::array<double, 16000> tmpValArray{};
    std::array<uint8_t, 16000> chartFlag{};
};

// What the chart arithmetic reads besides its own view state.
struct ChartContext {
    const Record& record;
    const config::Texts& texts;
    int dateFormat;
};

// A new record is shown: the left axis scales itself again, and models with a second
// temperature may fix it to one channel.
void startRecordView(ViewState& v, int deviceType);

// Reads the start field and span ring values into chartOffset/chartGain and caps the gain.
void setChartWindow(ViewState& v, int deviceType, int startField, int spanRing);
int disLength(const ViewState& v, const SampleStore& store);

// Fills tmpValArray/chartFlag for a channel (0, 1, 2). Returns false when the channel has no
// valid sample (or the layout lacks it). `nameHeight` receives the trace name's height.
bool buildDisplayValues(ViewState& v, const ChartContext& c, int channel, float& nameHeight);

// The eleven x-axis label positions (1-based sample numbers) and their time texts; "date time"
// when the window spans more than a day.
struct AxisLabels {
    std::array<int, 11> position{};
    std::array<std::string, 11> text;
    int count = 0;
};
AxisLabels xLabelString(const ViewState& v, const ChartContext& c);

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

// Temperature unit text for the record's unit letter.
const std::string& temperatureUnitText(const ChartContext& c);

} // namespace yavlo::record
