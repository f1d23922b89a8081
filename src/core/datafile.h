#pragma once
// The plain-text data file: six header lines and one line per sample, CRLF line ends.

#include <cstdio>
#include <string>

namespace yavlo {

struct Session;

// " E03 " for error codes, " %5.1f " otherwise, appended to `out`.
void BuildFileValStr(std::string& out, double value);
double GetFileVal(const char* token);
// Shortened display form of a path, at most 36 characters.
std::string FileNamePrintOut(const std::string& path);
// "C:\Documents and Settings\<login>\Documents\Yavlo" when that exists, else the user's
// documents folder + "Yavlo".
std::string defaultDataFolder();
// "%Y%m%d.txt" of the session's clock.
std::string defaultFileName(const Session& s);

struct SaveResult {
    bool ok = false;
    std::string error; // the system's reason when not ok
};
// Writes the record to `path` through a temporary file renamed over it. Shows progress in the
// status line. Does not ask about overwriting (the caller does). On success clears the
// complete-unsaved bit and shows MSG5; on failure shows WARN6 with the path and leaves any
// existing file untouched.
SaveResult saveDataFile(Session& s, const std::string& path);

struct LoadResult {
    bool opened = false;   // false: "File Open Error! " was shown, nothing changed
    int samples = 0;       // records stored
    int badTimeStamps = 0; // records whose date or time did not parse
    int skipped = 0;       // records outside 1..capacity
};
// Reads `path` into the store as the open command does (without the dialog).
LoadResult loadDataFile(Session& s, const std::string& path);

// The whole text a save would write (used by the writer and by tests).
std::string dataFileText(const Session& s);

} // namespace yavlo
