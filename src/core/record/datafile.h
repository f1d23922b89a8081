#pragma once
// The plain-text data file: six header lines and one line per sample, CRLF line ends. Reading
// and writing here touch no session and no window; opensave.h applies a file to the session.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/record/store.h"
#include "core/timezone/filetokens.h"

namespace yavlo::record {

// " E03 " for error codes, " %5.1f " otherwise, appended to `out`.
void appendFileValue(std::string& out, double value);
// "E<n>" reads as 10000 + n (always above 10000, so E00 stays an error); anything else as the
// leading decimal number of the token, 0.0 without one.
double readFileValue(const char* token);
// Shortened display form of a path, at most 36 characters.
std::string shortFileName(const std::string& path);
// "C:\Documents and Settings\<login>\Documents\Yavlo" when its parent exists (Windows only),
// else the user's documents folder (XDG documents directory, $HOME/Documents) + "Yavlo". Tries to
// create that one folder level.
std::string defaultDataFolder();
// "%Y%m%d.txt" of a clock value.
std::string defaultFileName(uint32_t now);

// The date order as line 2's "order=" token names it: "Y-M-D", "D-M-Y", "M-D-Y".
const char* dateOrderToken(int dateFormat);
// The date order a token names; none for any other text.
std::optional<int> dateOrderOfToken(std::string_view token);

// What the six header lines say.
struct DataFileHeader {
    int deviceType = 1;
    std::string savedDate; // line 2, informative only
    // Written on line 2 after the date and the date order: "zone=... offset=...".
    std::optional<timezone::TimeBasis> timeBasis;
    std::string id;
    int32_t sampleRate = 0;   // seconds
    int32_t totalRecords = 0; // the logger's reading count, all channels together
    char unit = 'C';
};

// The whole text of a file. Line 2 carries, after the date, "order=" with `dateFormat` (the
// order of every date in the file) and the time basis when the header has one.
std::string dataFileText(const DataFileHeader& header, const SampleStore& store, int dateFormat);

struct WriteResult {
    bool ok = false;
    std::string error; // the system's reason when not ok
};
// Writes through a temporary file renamed over `path`, so a failure never leaves a half-written
// file and keeps any existing one. An existing file the user may not write is refused, and a
// replaced file keeps its permissions. `progress(i)` runs after record line i.
WriteResult writeDataFile(const std::string& path, const DataFileHeader& header,
                          const SampleStore& store, int dateFormat,
                          const std::function<void(int record)>& progress = {});

// Why a file was not read. A refused file changes nothing.
enum class FileRefusal {
    None,
    CannotRead,     // opening or reading failed: `error` holds the system's reason
    MissingKeyword, // header line `refusalLine` does not begin with its keyword
    ControlBytes,   // header line `refusalLine` holds NUL or another control byte
};

// The keyword header line `line` (2 to 6) begins with: "Date:", "ID=", "Sample_Rate=",
// "Total_Records=", "Unit:".
const char* headerKeyword(int line);

// A file as read, besides its samples. Header lines that do not carry their value leave the
// field empty.
struct DataFileContents {
    int deviceType = 1; // types outside 1..24 read as 1
    std::optional<std::string> id;
    std::optional<int32_t> sampleRate;
    std::optional<int32_t> totalRecords;
    std::optional<char> unit;
    // Line 2: the date order the file states ("order="), and its time tokens.
    std::optional<int> statedDateOrder;
    timezone::FileTimeTokens timeTokens;
    // The order the record dates were read in: the stated one, else the configured one, else
    // (`isDateOrderDetected`) the one other order that reads every date when the configured one
    // reads none.
    int dateOrder = 0;
    bool isDateOrderDetected = false;
    int badTimeStamps = 0; // records whose date or time did not parse
    int skipped = 0;       // records beyond the layout's capacity
    // Record numbers that were missing (a gap counts its size) or out of order (a number not
    // above every earlier one, or no number at all); the records are kept in the order read.
    int outOfSequence = 0;
    FileRefusal refusal = FileRefusal::None;
    int refusalLine = 0;
    std::string error; // the system's reason when the file could not be opened or read
};

struct ReadOptions {
    int dateFormat = 0;
    // Spaces records with unreadable time stamps when the file states no interval.
    int32_t intervalIfAbsent = 0;
    // Runs after each record stored, with the count stored so far.
    std::function<void(int record)> progress;
};

// Reads the file into `out` and its samples into `samples` (laid out for the file's device type,
// with the channel extremes; a store of the caller's, so that opening allocates nothing).
// Lines may end in CR, LF or CRLF; a UTF-8 byte-order mark is skipped and UTF-16 with a
// byte-order mark is decoded. Lines 2 to 6 must begin with their keywords and the header must
// hold no control bytes, or the file is refused (false). Records are kept in the order read,
// whatever their numbers, up to the layout's capacity; a record whose date or time does not parse
// is placed one interval after the previous record (the first at number x interval). Dates are
// read in the order line 2 states; a file that states none is read in `options.dateFormat`, and
// when that reads none of its dates and exactly one other order reads them all, in that one.
bool parseDataFile(std::FILE* f, const ReadOptions& options, DataFileContents& out,
                   SampleStore& samples);
// Opens and parses `path`; false (with `out.refusal` and `out.error`) when it cannot be read or
// is refused.
bool readDataFile(const std::string& path, const ReadOptions& options, DataFileContents& out,
                  SampleStore& samples);

} // namespace yavlo::record
