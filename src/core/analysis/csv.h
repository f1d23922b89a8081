#pragma once
// The record as CSV for spreadsheets and pandas: UTF-8 without a byte-order mark, commas, CRLF
// line ends; a header "sample,timestamp,<columns>,flags", ISO 8601 time stamps, values with one
// decimal and a dot whatever the locale. An error-coded value leaves its cell empty and is named
// in the flags cell ("temperature_C=E03", several joined by ";").

#include <functional>
#include <string>

#include "core/record/store.h"
#include "core/timezone/display.h"

namespace yavlo::analysis {

// The header line (without its line end): the value columns follow the store's layout, the
// temperature columns carry the record's unit letter upper-cased.
std::string csvHeader(const record::SampleStore& store, char unit);
// The whole CSV text. The timestamp column: without `times`, the logger's clock time as recorded
// ("2027-01-15T10:00:00", no offset); with it, that view's ISO text: "2027-01-15T09:00:00Z" in
// the UTC view, local time with its offset ("2027-03-28T03:00:00+02:00") in a zone's.
std::string csvText(const record::SampleStore& store, char unit,
                    const timezone::SampleTimeFormatter* times = nullptr);

struct CsvWriteResult {
    bool ok = false;
    std::string error; // the system's reason when not ok
};
// Writes the CSV through a temporary file renamed over `path`: a failure never leaves a
// half-written file and keeps an existing one. `progress(n)` runs after row n.
CsvWriteResult writeCsvFile(const std::string& path, const record::SampleStore& store, char unit,
                            const std::function<void(int row)>& progress = {},
                            const timezone::SampleTimeFormatter* times = nullptr);

} // namespace yavlo::analysis
