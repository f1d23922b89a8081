#include "core/analysis/statistics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/analysis/channels.h"
#include "core/device/traits.h"

namespace yavlo::analysis {

namespace {

constexpr double kZeroCelsius = 273.15;
// Independent accumulators per pass: the sums, extremes and counts of neighbouring samples run
// in parallel instead of waiting on each other.
constexpr int kLanes = 4;
// Samples whose kinetic terms are made in one go, by a loop without branches that vectorises.
constexpr int kChunk = 256;
// Kinetic terms below e^-700 of the largest change no sum; they are held there.
constexpr double kSmallestExponent = -700.0;

// The loops over the samples are also built for processors with AVX2 and FMA, chosen when the
// program starts.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
#define YAVLO_SAMPLE_LOOP [[gnu::target_clones("arch=x86-64-v3", "default")]]
#else
#define YAVLO_SAMPLE_LOOP
#endif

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

// Readings are the finite values below the limit (error codes, NaN and infinities are not).
// (This file is built without floating-point traps, so such tests become selects and the loops
// over the samples vectorise.)
bool isReading(double v) {
    return (v < kStatisticLimit) & (v >= -std::numeric_limits<double>::max());
}

// e^x for x from -700 to 0, to within a few units in the last place: 2^k times the Taylor
// series of e^r to r^12, |r| <= ln2/2. Straight-line code without branches or errno, so a loop
// over it vectorises; it is several times faster than std::exp.
inline double exponential(double x) {
    constexpr double kLog2e = 1.4426950408889634;
    constexpr double kLn2High = 6.93147180369123816490e-01; // exact in k * kLn2High
    constexpr double kLn2Low = 1.90821492927058770002e-10;
    constexpr double kRound = 0x1.8p52; // adding it rounds to an integer held in the low bits
    const double shifted = x * kLog2e + kRound;
    const double k = shifted - kRound;
    const double r = (x - k * kLn2High) - k * kLn2Low;
    double p = 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    const int64_t ki = std::bit_cast<int64_t>(shifted) - std::bit_cast<int64_t>(kRound);
    return p * std::bit_cast<double>((ki + 1023) << 52);
}

// Count, sum and extremes of the readings among values[first .. end-1].
struct Moments {
    int count = 0;
    double sum = 0.0;
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
};

YAVLO_SAMPLE_LOOP Moments moments(const double* values, int first, int end) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    std::array<double, kLanes> count{}, sum{}, low, high;
    low.fill(kInfinity);
    high.fill(-kInfinity);
    int k = first;
    for (; k + kLanes <= end; k += kLanes) {
        for (std::size_t l = 0; l < kLanes; ++l) {
            const double v = values[k + static_cast<int>(l)];
            const bool reading = isReading(v);
            count[l] += reading ? 1.0 : 0.0;
            sum[l] += reading ? v : 0.0;
            low[l] = std::min(low[l], reading ? v : kInfinity);
            high[l] = std::max(high[l], reading ? v : -kInfinity);
        }
    }
    Moments out;
    for (; k < end; ++k) {
        const double v = values[k];
        if (!isReading(v)) continue;
        ++out.count;
        out.sum += v;
        out.low = std::min(out.low, v);
        out.high = std::max(out.high, v);
    }
    for (std::size_t l = 0; l < kLanes; ++l) {
        out.count += static_cast<int>(count[l]);
        out.sum += sum[l];
        out.low = std::min(out.low, low[l]);
        out.high = std::max(out.high, high[l]);
    }
    return out;
}

// The moments of two neighbouring ranges together.
Moments combined(const Moments& a, const Moments& b) {
    return {a.count + b.count, a.sum + b.sum, std::min(a.low, b.low), std::max(a.high, b.high)};
}

// The figures and the empty histogram of a block of at least 10 readings; the squared deviations
// and interval counts follow.
void startBlock(const Moments& m, int intervals, BlockStatistics& out) {
    out.count = m.count;
    out.maximum = m.high;
    out.minimum = m.low;
    out.mean = m.sum / m.count;
    Histogram& h = out.histogram;
    h.intervals = std::clamp(intervals, 1, kMaxHistogramIntervals);
    h.base = m.low - 1.0;
    h.top = m.high + 1.0;
}

// Standard deviation and interval counts of values[first .. end-1].
YAVLO_SAMPLE_LOOP void spreadAndHistogram(const double* values, int first, int end,
                                          BlockStatistics& out) {
    Histogram& h = out.histogram;
    const double width = h.width();
    const double perWidth = h.intervals / (h.top - h.base);
    const double last = h.intervals - 1;
    const double mean = out.mean;
    // Non-readings are counted in a spare interval past the last and left out.
    constexpr std::size_t kSpare = kMaxHistogramIntervals;

    std::array<double, kChunk> squares{}, interval{};
    std::array<double, kLanes> squareSum{};
    std::array<std::array<int, kMaxHistogramIntervals + 1>, kLanes> counts{};
    for (int at = first; at < end; at += kChunk) {
        const int m = std::min(kChunk, end - at);
        const double* chunk = values + at;
        for (int i = 0; i < m; ++i) {
            const double v = chunk[i];
            const bool reading = isReading(v);
            const double x = reading ? v : mean; // deviates by 0
            const double d = x - mean;
            squares[static_cast<std::size_t>(i)] = d * d;
            // Interval j spans [base + j*width, base + (j+1)*width): the estimate from one
            // multiplication (rounded to the nearest interval below the middle) is corrected
            // against both boundaries.
            const double estimate = (x - h.base) * perWidth - 0.5;
            double j = (estimate + 0x1.8p52) - 0x1.8p52;
            j = j >= 0.0 ? std::min(j, last) : 0.0; // a NaN (absurd spans) counts as 0
            j += (j < last && x >= h.base + (j + 1.0) * width) ? 1.0 : 0.0;
            j -= (j > 0.0 && x < h.base + j * width) ? 1.0 : 0.0;
            interval[static_cast<std::size_t>(i)] = reading ? j : static_cast<double>(kSpare);
        }
        int i = 0;
        for (; i + kLanes <= m; i += kLanes)
            for (std::size_t l = 0; l < kLanes; ++l)
                squareSum[l] += squares[static_cast<std::size_t>(i) + l];
        for (; i < m; ++i) squareSum[0] += squares[static_cast<std::size_t>(i)];
        for (i = 0; i + kLanes <= m; i += kLanes)
            for (std::size_t l = 0; l < kLanes; ++l)
                ++counts[l][static_cast<std::size_t>(
                    static_cast<int>(interval[static_cast<std::size_t>(i) + l]))];
        for (; i < m; ++i)
            ++counts[0][static_cast<std::size_t>(
                static_cast<int>(interval[static_cast<std::size_t>(i)]))];
    }

    double sum = 0.0;
    for (double s : squareSum) sum += s;
    out.deviation = std::sqrt(sum / out.count);
    for (int j = 0; j < h.intervals; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        for (const auto& lane : counts) h.counts[jj] += lane[jj];
        h.centres[jj] = h.base + (j + 0.5) * width;
        h.largestCount = std::max(h.largestCount, h.counts[jj]);
    }
}

// Adds terms[from .. to-1] into the lanes.
void addInLanes(const double* terms, int from, int to, std::array<double, kLanes>& lanes) {
    int i = from;
    for (; i + kLanes <= to; i += kLanes)
        for (std::size_t l = 0; l < kLanes; ++l) lanes[l] += terms[i + static_cast<int>(l)];
    for (; i < to; ++i) lanes[0] += terms[i];
}

// The mean kinetic temperature is A / (h - ln(mean of e^(h - A/T))) for any h; h is the term of
// a block's highest temperature, so that no term overflows and the largest is 1.
struct KineticScale {
    KelvinTransform kelvin;
    double low = 0.0, high = 0.0; // the block's extremes
    double hottestTerm = 0.0;     // A / T of the highest
    double coldestKelvin = 0.0;   // temperatures are held at or above this
};

// False when the block has no kinetic temperature (humidity, absolute zero or below).
bool kineticScale(ValueScale scale, double low, double high, KineticScale& out) {
    if (scale == ValueScale::Humidity) return false;
    out.kelvin = kelvinOf(scale);
    if (!(low * out.kelvin.factor + out.kelvin.offset > 0.0)) return false;
    out.low = low;
    out.high = high;
    out.hottestTerm = kActivationOverGasConstant / (high * out.kelvin.factor + out.kelvin.offset);
    out.coldestKelvin = kActivationOverGasConstant / (out.hottestTerm - kSmallestExponent);
    return true;
}

// Sums e^(h - A/T) over the readings of values[first .. end-1] into `total`, and over those
// within [innerFirst, innerEnd) into `inner` as well.
YAVLO_SAMPLE_LOOP void kineticSums(const double* values, int first, int end, const KineticScale& s,
                                   int innerFirst, int innerEnd, double& total, double& inner) {
    std::array<double, kChunk> terms{};
    std::array<double, kLanes> lanes{}, innerLanes{};
    // Locals, so that the loop below selects between registers and vectorises.
    const double high = s.high, factor = s.kelvin.factor, offset = s.kelvin.offset;
    const double coldest = s.coldestKelvin, hottestTerm = s.hottestTerm;
    for (int at = first; at < end; at += kChunk) {
        const int m = std::min(kChunk, end - at);
        const double* chunk = values + at;
        // Every sample's term, held to the block's temperatures so that it stays in range
        // whatever a non-reading holds; a non-reading's term is 0.
        for (int i = 0; i < m; ++i) {
            const double v = chunk[i];
            const bool use = isReading(v);
            const double t = std::max((use ? v : high) * factor + offset, coldest);
            terms[static_cast<std::size_t>(i)] =
                (use ? 1.0 : 0.0) * exponential(hottestTerm - kActivationOverGasConstant / t);
        }
        addInLanes(terms.data(), 0, m, lanes);
        // The inner range's part of the chunk.
        const int innerFrom = std::clamp(innerFirst - at, 0, m);
        addInLanes(terms.data(), innerFrom, std::clamp(innerEnd - at, innerFrom, m), innerLanes);
    }
    total = inner = 0.0;
    for (std::size_t l = 0; l < kLanes; ++l) {
        total += lanes[l];
        inner += innerLanes[l];
    }
}

std::optional<double> meanKinetic(const KineticScale& s, double sum, int count, ValueScale scale) {
    const double denominator = s.hottestTerm - std::log(sum / count);
    if (!(denominator > 0.0)) return std::nullopt;
    return fromKelvin(kActivationOverGasConstant / denominator, scale);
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
    const Moments m = moments(values, first, end);
    if (m.count < kMinStatisticValues) return;
    startBlock(m, intervals, out);
    spreadAndHistogram(values, first, end, out);
    KineticScale s;
    if (kineticScale(scale, m.low, m.high, s)) {
        double sum = 0.0, unused = 0.0;
        kineticSums(values, first, end, s, 0, 0, sum, unused);
        out.meanKinetic = meanKinetic(s, sum, m.count, scale);
    }
}

namespace {

// The cursors' samples within a record of `length`: [first, end), first <= end.
std::pair<int, int> cursorRange(int cursor1X, int cursor2X, int length) {
    const int first = std::clamp(std::min(cursor1X, cursor2X), 0, length);
    return {first, std::clamp(std::max(cursor1X, cursor2X), first, length)};
}

} // namespace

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
    if (length < kMinStatisticValues) return out;
    const auto [first, end] = cursorRange(cursor1X, cursor2X, length);
    computeBlock(channelValues(store, channel), first, end, intervals, valueScale(channel, unit),
                 out);
    return out;
}

void bothBlocks(const record::SampleStore& store, int channel, int cursor1X, int cursor2X,
                int recordIntervals, int cursorIntervals, char unit, BlockStatistics& record,
                BlockStatistics& betweenCursors) {
    record = BlockStatistics{};
    betweenCursors = BlockStatistics{};
    const double* values = channelValues(store, channel);
    const int length = readableLength(store);
    if (values == nullptr || length < kMinStatisticValues) return;
    const auto [first, end] = cursorRange(cursor1X, cursor2X, length);
    const ValueScale scale = valueScale(channel, unit);

    // The record in three parts: before, between and after the cursors.
    const Moments inner = moments(values, first, end);
    const Moments whole =
        combined(combined(moments(values, 0, first), inner), moments(values, end, length));
    if (whole.count < kMinStatisticValues) return; // the cursors' block has fewer still
    startBlock(whole, recordIntervals, record);
    spreadAndHistogram(values, 0, length, record);
    const bool innerShown = inner.count >= kMinStatisticValues;
    if (innerShown) {
        startBlock(inner, cursorIntervals, betweenCursors);
        spreadAndHistogram(values, first, end, betweenCursors);
    }

    // One set of kinetic terms for both blocks, scaled by the record's highest temperature;
    // a block so much colder that its terms would fall below e^-700 gets its own.
    KineticScale s;
    if (!kineticScale(scale, whole.low, whole.high, s)) return;
    const bool shared = innerShown && kActivationOverGasConstant /
                                                  (inner.high * s.kelvin.factor + s.kelvin.offset) -
                                              s.hottestTerm <
                                          -kSmallestExponent / 2;
    double total = 0.0, innerSum = 0.0;
    kineticSums(values, 0, length, s, shared ? first : 0, shared ? end : 0, total, innerSum);
    record.meanKinetic = meanKinetic(s, total, whole.count, scale);
    if (shared) {
        betweenCursors.meanKinetic = meanKinetic(s, innerSum, inner.count, scale);
    } else if (innerShown) {
        KineticScale own;
        if (kineticScale(scale, inner.low, inner.high, own)) {
            double unused = 0.0;
            kineticSums(values, first, end, own, 0, 0, innerSum, unused);
            betweenCursors.meanKinetic = meanKinetic(own, innerSum, inner.count, scale);
        }
    }
}

} // namespace yavlo::analysis
