#pragma once
// The samples of a record as the archive keeps them: one row per record with a column each for
// the times and the channels, every column an array of sample_count little-endian values, so that
// filing a full record writes one row rather than sixteen thousand (a fifth of the time).
//
//   time_local                           int64: seconds since 1970-01-01 00:00:00 of the
//                                        sample's wall-clock time (no zone applied)
//   temperature, temperature2, humidity  IEEE-754 binary64; NULL when the model lacks the
//                                        channel. A value above 10000 is a logger error code
//                                        (value - 10000), as in the data file.

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

namespace yavlo::record {
struct SampleStore;
} // namespace yavlo::record

namespace yavlo::archive {

struct SampleColumns {
    int count = 0;
    QByteArray timeLocal;
    std::optional<QByteArray> temperature, temperature2, humidity;
};
SampleColumns packSamples(const record::SampleStore& samples);

struct ArchivedSamples {
    std::vector<int64_t> timeLocal;
    std::vector<double> temperature, temperature2, humidity; // empty when the model lacks it
};
// False when a column does not hold `count` values.
bool unpackSamples(const SampleColumns& columns, ArchivedSamples& out);

} // namespace yavlo::archive
