#include "core/analysis/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/analysis/channels.h"
#include "core/device/traits.h"

namespace yavlo::analysis {

namespace {

constexpr double kZeroCelsius = 273.15;

// kelvin = value * factor + offset.
struct KelvinTransform {
    double factor, offset;
};

KelvinTransform kelvinOf(ValueScale scale) {
    if (scale == ValueScale::Fahrenheit) return {5.0 / 9.0, kZeroCelsius - 32.0 * 5.0 / 9.0};
    return {1.0, kZeroCelsius};
}

double fromKelvin(double kelvin, ValueScale scale) {
    const double celsius = kelvin - kZeroCelsius;
    return scale == ValueScale::Fahrenheit ? celsius * 9.0 / 5.0 + 32.0 : celsius;
}

bool isReading(double v) {
    return v < kStatisticLimit; // false for NaN too
}

} // namespace

ValueScale valueScale(int channel, char unit) {
    if (channel == device::kHumidity) return ValueScale::Humidity;
    return unit == 'F' || unit == 'f' ? ValueScale::Fahrenheit : ValueScale::Celsius;
}

void computeBlock(const double* values, int first, int end, int intervals, ValueScale scale,
                  BlockStatistics& out) {
    out = BlockStatistics{};
    if (values == nullptr) return;
    first = std::max(first, 0);

    int n = 0;
    double sum = 0.0;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (int k = first; k < end; ++k) {
        const double v = values[k];
        if (!isReading(v)) continue;
        ++n;
        sum += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (n < kMinStatisticValues) return;

    const double mean = sum / n;
    Histogram& h = out.histogram;
    h.intervals = std::clamp(intervals, 1, kMaxHistogramIntervals);
    h.base = lo - 1.0;
    h.top = hi + 1.0;
    const double width = h.width();
    const double perWidth = h.intervals / (h.top - h.base);
    const int last = h.intervals - 1;

    // Every term of the mean kinetic temperature is scaled by the largest one (the highest
    // temperature), so that neither cold nor hot records under- or overflow.
    const KelvinTransform kelvin = kelvinOf(scale);
    const double coldest = lo * kelvin.factor + kelvin.offset;
    const bool kinetic = scale != ValueScale::Humidity && coldest > 0.0;
    const double hottestTerm = kActivationOverGasConstant / (hi * kelvin.factor + kelvin.offset);

    double squares = 0.0, kineticSum = 0.0;
    for (int k = first; k < end; ++k) {
        const double v = values[k];
        if (!isReading(v)) continue;
        const double d = v - mean;
        squares += d * d;
        // Interval j spans [base + j*width, base + (j+1)*width); the estimate from one
        // multiplication is corrected against those boundaries.
        int j = std::clamp(static_cast<int>((v - h.base) * perWidth), 0, last);
        if (j < last && v >= h.base + (j + 1) * width)
            ++j;
        else if (j > 0 && v < h.base + j * width)
            --j;
        ++h.counts[static_cast<std::size_t>(j)];
        if (kinetic) {
            const double t = v * kelvin.factor + kelvin.offset;
            kineticSum += std::exp(hottestTerm - kActivationOverGasConstant / t);
        }
    }

    for (int j = 0; j <= last; ++j) {
        h.centres[static_cast<std::size_t>(j)] = h.base + (j + 0.5) * width;
        h.largestCount = std::max(h.largestCount, h.counts[static_cast<std::size_t>(j)]);
    }
    out.count = n;
    out.maximum = hi;
    out.minimum = lo;
    out.mean = mean;
    out.deviation = std::sqrt(squares / n);
    if (kinetic) {
        const double denominator = hottestTerm - std::log(kineticSum / n);
        if (denominator > 0.0)
            out.meanKinetic = fromKelvin(kActivationOverGasConstant / denominator, scale);
    }
}

BlockStatistics recordStatistics(const record::SampleStore& store, int channel, int intervals,
                                 char unit) {
    BlockStatistics out;
    computeBlock(channelValues(store, channel), 0, readableLength(store), intervals,
                 valueScale(channel, unit), out);
    return out;
}

BlockStatistics cursorStatistics(const record::SampleStore& store, int channel, int cursor1X,
                                 int cursor2X, int intervals, char unit) {
    BlockStatistics out;
    const int length = readableLength(store);
    const int lo = std::max(std::min(cursor1X, cursor2X), 0);
    const int hi = std::min(std::max(cursor1X, cursor2X), length);
    if (length < kMinStatisticValues) return out;
    computeBlock(channelValues(store, channel), lo, hi, intervals, valueScale(channel, unit), out);
    return out;
}

} // namespace yavlo::analysis
