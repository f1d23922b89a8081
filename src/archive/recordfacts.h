#pragma once
// What the archive keeps of one data file besides its bytes: the facts the list shows and filters
// on (identifier, model, interval, unit, first and last sample, the alarm summary) and its
// samples, all read from the bytes as filed with the core's data file reader. A record is thus
// described by what was filed and by nothing else the program happened to hold at the time.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/analysis/alarms.h"
#include "core/record/store.h"

namespace yavlo::archive {

// The alarm check a record was filed with: the limits used and what they found.
struct AlarmFacts {
    analysis::AlarmSettings settings;
    analysis::AlarmSummary summary;
};

struct RecordFacts {
    QString sha256; // of the bytes as filed, lowercase hex
    QString logger; // the identifier; empty when the file names none
    QString model;  // the model codes of the device type, "/"-joined
    int deviceType = 1;
    std::optional<int32_t> intervalSeconds;
    QString unit; // the unit letter; empty when the file states none
    std::optional<int32_t> totalRecords;
    int samples = 0;
    std::optional<uint32_t> firstClock, lastClock; // clock values of the first and last sample
    int dateOrder = 0;                             // the date order the sample dates were read in
    int badTimeStamps = 0;                         // with the best date order
    std::optional<AlarmFacts> alarm;
};

// Reads `bytes` as a data file into `out` and `samples`. The dates are read in `dateOrder`
// unless another order reads them without fault (a file from a PC with another date order).
// False with `error` when the reader refuses the bytes.
bool readRecordFacts(const QByteArray& bytes, int dateOrder,
                     const std::optional<analysis::AlarmSettings>& alarms, RecordFacts& out,
                     record::SampleStore& samples, QString& error);

// A clock value as local wall-clock text, "YYYY-MM-DD HH:MM:SS" (sorts as it reads).
QString wallClockText(uint32_t clock);
// A clock value as seconds since 1970-01-01 00:00:00 of the same wall-clock reading (no zone
// applied), the form the samples table keeps.
inline int64_t wallClockSeconds(uint32_t clock) {
    return int64_t{clock} + 946684800;
}
// The model codes of a device type, "/"-joined ("K1080/K1090").
QString modelCodesOf(int deviceType);

} // namespace yavlo::archive
