#pragma once
// The plain-text data file: six header lines and one line per sample, CRLF line ends. Reading
// and writing here touch no session and no window; opensave.h applies a file to the session.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "core/record/store.h"

namespace yavlo::record {

// " E03 " for error codes, " %5.1f " otherwise, appended to `out`.
void BuildFileValStr(std::string& out, double value);
// "E<n>" reads as 10000 + n (always above 10000, so E00 stays an error); anything else as the
// leading decimal number of the token, 0.0 without one.
double GetFileVal(const char* token);
// Shortened display form of a path, at most 36 characters.
std::string FileNamePrintOut(const std::string& path);
// "C:\Documents and Settings\<login>\Documents\Yavlo" when its parent exists (Windows only),
// else the user's documents folder (XDG documents directory, $HOME/Documents) + "Yavlo". Tries to
// create that one folder level.
std::string defaultDataFolder();
// "%Y%m%d.txt" of a clock value.
std::string defaultFileName(uint32_t now);

// What the six header lines say.
struct DataFileHeader {
    int deviceType = 1;
    std::string savedDate; // line 2, informative only
    std::string id;
    int32_t sampleRate = 0;   // seconds
    int32_t totalRecords = 0; // the logger's reading count, all channels together
    char unit = 'C';
};

// The whole text of a file.
std::string dataFileText(const DataFileHeader& header, const SampleStore& store, int dateFormat);

struct WriteResult {
    bool ok = false;
    std::string error; // the system's reason when not ok
};
// Writes through a temporary file renamed over `path`, so a failure never leaves a half-written
// file and keeps any existing one. `progress(i)` runs after record line i.
WriteResult writeDataFile(const std::string& path, const DataFileHeader& header,
                          const SampleStore& store, int dateFormat,
                          const std::function<void(int record)>& progress = {});

// A file as read, besides its samples. Header lines that do not carry their value leave the
// field empty.
struct DataFileContents {
    int deviceType = 1; // types outside 1..24 read as 1
    std::optional<std::string> id;
    std::optional<int32_t> sampleRate;
    std::optional<int32_t> totalRecords;
    std::optional<char> unit;
    int badTimeStamps = 0; // records whose date or time did not parse
    int skipped = 0;       // records outside 1..capacity
    std::string error;     // why the file could not be opened
};

struct ReadOptions {
    int dateFormat = 0;
    // Spaces records with unreadable time stamps when the file states no interval.
    int32_t intervalIfAbsent = 0;
    // Runs after each record read, with its number.
    std::function<void(int record)> progress;
};

// Reads the file into `out` and its samples into `samples` (laid out for the file's device type,
// with the channel extremes; a store of the caller's, so that opening allocates nothing).
// Records numbered outside 1..capacity are skipped; a record whose date or time does not parse
// is placed one interval after the previous record (the first at number x interval).
void parseDataFile(std::FILE* f, const ReadOptions& options, DataFileContents& out,
                   SampleStore& samples);
// Opens and parses `path`; false (with `out.error`) when it cannot be opened.
bool readDataFile(const std::string& path, const ReadOptions& options, DataFileContents& out,
                  SampleStore& samples);

} // namespace yavlo::record
