#pragma once
// Statistics of one channel: the whole record and the samples between the chart's two cursors,
// each with maximum, minimum, mean, standard deviation, the number of values, the mean kinetic
// temperature and a histogram. Error-coded values (and anything from 10000.0 up) are left out.
// The result structs are what the statistics window, yavlo-cli and the printed summary show.

#include <array>
#include <optional>

#include "core/record/store.h"

namespace yavlo::analysis {

inline constexpr int kMaxHistogramIntervals = 132;
inline constexpr int kDefaultHistogramIntervals = 10;
// Fewer usable values than this clear the block.
inline constexpr int kMinStatisticValues = 10;
// Values from this up are not readings.
inline constexpr double kStatisticLimit = 10000.0;
// Activation energy over the gas constant for the mean kinetic temperature, in kelvin (the
// usual 83.144 kJ/mol for stability studies).
inline constexpr double kActivationOverGasConstant = 10000.0;
inline constexpr double kActivationEnergyKilojoulesPerMole = 83.144;

// `intervals` equal intervals from base to top. A value on a boundary between two intervals
// counts in the upper one; the largest value in the last one.
struct Histogram {
    int intervals = 0; // 0 for a cleared block
    double base = 0.0; // minimum - 1
    double top = 0.0;  // maximum + 1
    std::array<int, kMaxHistogramIntervals> counts{};
    std::array<double, kMaxHistogramIntervals> centres{}; // middle of each interval
    int largestCount = 0;
    double width() const { return intervals > 0 ? (top - base) / intervals : 0.0; }
};

struct BlockStatistics {
    int count = 0; // values taken; 0 when the block is cleared (fewer than 10 values)
    double maximum = 0.0;
    double minimum = 0.0;
    double mean = 0.0;
    double deviation = 0.0; // standard deviation, dividing by the number of values
    // Mean kinetic temperature in the record's unit; none for humidity, for a cleared block and
    // for values at or below absolute zero.
    std::optional<double> meanKinetic;
    Histogram histogram;
    bool cleared() const { return count == 0; }
};

// How the channel's values become kelvin for the mean kinetic temperature.
enum class ValueScale { Celsius, Fahrenheit, Humidity };
// The scale of a channel for the record's unit letter ('F' or 'f' Fahrenheit, else Celsius).
ValueScale valueScale(int channel, char unit);

// The figures of values[first .. end-1]. `intervals` is held to 1..132.
void computeBlock(const double* values, int first, int end, int intervals, ValueScale scale,
                  BlockStatistics& out);

// The whole record of a channel (a channel the layout lacks gives a cleared block).
BlockStatistics recordStatistics(const record::SampleStore& store, int channel, int intervals,
                                 char unit);
// The samples from the earlier cursor up to, not including, the later one, within the record.
BlockStatistics cursorStatistics(const record::SampleStore& store, int channel, int cursor1X,
                                 int cursor2X, int intervals, char unit);
// Both blocks at once, as recordStatistics and cursorStatistics give them; the samples'
// mean-kinetic terms are worked out once for both.
void bothBlocks(const record::SampleStore& store, int channel, int cursor1X, int cursor2X,
                int recordIntervals, int cursorIntervals, char unit, BlockStatistics& record,
                BlockStatistics& betweenCursors);

} // namespace yavlo::analysis
