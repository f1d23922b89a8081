#pragma once
// Opening and saving the record of the session: the data file read or written (record/datafile.h)
// and applied to the session, with what the windows show about it.

#include <string>

namespace yavlo {

struct Session;

// The save command's steps before writing: an empty record asks whether to save only the header
// (WARN9, WARN46); then the path is shown in the schedule line and, when a file of that path
// exists, it asks (WARN9, "WARN21 path WARN22"). False: do not write.
bool confirmSavePath(Session& s, const std::string& path);

struct SaveResult {
    bool ok = false;
    std::string error; // the system's reason when not ok
};
// Writes the record to `path` and, on success, makes it the current data file, clears the
// complete-unsaved mark and shows MSG5. On failure shows WARN6 with the path and the reason and
// leaves any existing file untouched. Does not ask about overwriting (see confirmSavePath).
SaveResult saveDataFile(Session& s, const std::string& path);

struct LoadResult {
    bool opened = false;   // false: the open error was shown, nothing changed
    int samples = 0;       // records stored
    int badTimeStamps = 0; // records whose date or time did not parse
    int skipped = 0;       // records beyond the layout's capacity
    int outOfSequence = 0; // record numbers missing or out of order
    // The dates were read in the one other date order that reads them all (`dateOrder`).
    bool isDateOrderDetected = false;
    int dateOrder = 0;
    std::string error; // why the file was not opened (the text after the path)
};
// Reads `path` and, once read, makes it the session's record and current data file, as the open
// command does (without the dialog). A file that cannot be read, or is not a data file, is
// refused with the path and the reason (title WARN33) and changes nothing. Skipped records are
// reported in a message (WARN41); numbering faults, unreadable dates, a date order found by trying
// (WARN70) and a zone the database lacks (WARN71) in the status line.
LoadResult loadDataFile(Session& s, const std::string& path);

// The whole text a save would write now.
std::string dataFileText(const Session& s);

} // namespace yavlo
