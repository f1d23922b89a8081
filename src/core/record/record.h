#pragma once
// The record on screen as a value: everything that describes it (model, identifier, interval,
// unit, first sample, the samples of each channel), where it came from and whether a data file
// holds it. It is separate from the attached logger's live state: programming a logger, asking
// who it is or attaching another one never changes it. Saving, the report, the CSV, the
// statistics, the data table, the chart and the window title read only this.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/record/store.h"
#include "core/timezone/basis.h"
#include "core/timezone/crossing.h"

namespace yavlo::record {

// Where a record came from.
struct RecordSource {
    enum class Kind : uint8_t {
        None,     // no record (nothing downloaded or opened yet, or cleared)
        Download, // read from a logger
        File,     // opened from a data file
    };
    Kind kind = Kind::None;
    std::string port;          // Download: the device the logger answered on
    uint32_t downloadedAt = 0; // Download: when the data were asked for (PC clock)
    std::string path;          // File: the data file it was opened from
};

// Alarm limits by channel (first temperature, second temperature, humidity), in the record's
// unit.
struct RecordAlarmLimits {
    std::array<double, 3> high{}, low{};
    bool operator==(const RecordAlarmLimits&) const = default;
};

struct Record {
    int deviceType = 1;           // 1..24
    std::string model;            // the model text ("K1220"); empty for an opened file
    std::string id;               // the logger's identifier
    int32_t interval = 0;         // seconds between samples
    int32_t readings = 0;         // readings the logger held, all channels together
    char unit = 'C';              // 'C' or 'F'
    uint32_t firstSampleTime = 0; // clock value of the first sample
    SampleStore samples;          // laid out for deviceType
    // The zone and UTC offset the logger's clock kept: recorded when this program set the clock,
    // read from the data file's second line, else assumed from the PC's zone at the first sample.
    timezone::TimeBasis timeBasis;
    RecordSource source;
    // The limits the logger recorded with, when known: this program set them on the logger
    // before the download. The data table's alarm check starts from them.
    std::optional<RecordAlarmLimits> alarmLimits;
    // The data file that holds the record now (opened from it or saved to it); empty while it
    // is in no file.
    std::string file;
    // A download in which every sample the logger announced arrived whole.
    bool complete = false;

    int sampleCount() const { return samples.loggedLength; }
    bool isSaved() const { return !file.empty(); }
    // Samples no data file holds: downloaded and not saved yet.
    bool hasUnsavedSamples() const { return sampleCount() > 0 && !isSaved(); }
    // A complete download not saved yet: the user is reminded of it.
    bool isCompleteUnsaved() const {
        return source.kind == RecordSource::Kind::Download && complete && !isSaved();
    }
    // The record names its logger (a download from a logger with an identifier) rather than its
    // file.
    bool namesLogger() const { return source.kind == RecordSource::Kind::Download && !id.empty(); }

    // No record: no samples (the block's values stay as they are), no identifier, source or
    // file. The layout, interval and unit stay until the next record brings its own.
    void drop();
};

// The name Save and the exports propose for the record, with `extension` ("txt", "csv", "pdf"):
// a record opened from or saved to a file keeps that file's name; otherwise
// "<identifier>_YYYY-MM-DD_HHMM" of the logger and its first sample (without an identifier just
// the date part), the identifier made safe for a file name; "YYYYMMDD" of `now` without samples.
std::string proposedFileName(const Record& r, const std::string& extension, uint32_t now);
// An identifier as part of a file name: path separators, control characters and the characters
// file systems refuse become "_"; a leading "." too, so the file is not hidden.
std::string fileNamePart(const std::string& id);

// The daylight-saving changes of the record's zone between its first and last sample, as a
// sentence ("crosses the change to summer time on 2027-03-28 at 02:00; times shown as logger
// clock (+01:00)"); empty when it crosses none.
std::string crossingNote(const Record& r, int dateOrder,
                         const timezone::CrossingWords& words = timezone::CrossingWords{});

// The caption naming where the record came from: "<word>: ID= <identifier>" after a download,
// "<word>: FILE= <short path>" otherwise.
std::string dataSourceCaption(const Record& r, const std::string& word);

} // namespace yavlo::record
