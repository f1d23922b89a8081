#pragma once
// The plain-text data file: six header lines and one line per sample, CRLF line ends.

#include <cstdio>
#include <string>

namespace yavlo {

struct Session;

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
// "%Y%m%d.txt" of the session's clock.
std::string defaultFileName(const Session& s);

struct SaveResult {
    bool ok = false;
    std::string error; // the system's reason when not ok
};
// The save command's steps before writing: shows the path in the schedule line and, when a file
// of that path exists, asks (WARN9, "WARN21 path WARN22"). False: do not write.
bool confirmSavePath(Session& s, const std::string& path);

// Writes the record to `path` through a temporary file renamed over it, and makes `path` the
// current data file. Shows progress in the status line. Does not ask about overwriting (see
// confirmSavePath). On success clears the complete-unsaved bit and shows MSG5; on failure shows
// WARN6 with the path and the reason and leaves any existing file untouched.
SaveResult saveDataFile(Session& s, const std::string& path);

struct LoadResult {
    bool opened = false;   // false: "File Open Error! " was shown, nothing changed
    int samples = 0;       // records stored
    int badTimeStamps = 0; // records whose date or time did not parse
    int skipped = 0;       // records outside 1..capacity
};
// Reads `path` into the store as the open command does (without the dialog) and makes it the
// current data file. Device types outside 1..24 read as type 1; records numbered outside
// 1..capacity are skipped; a record whose date or time does not parse is placed one interval
// after the previous record (the first at number x interval), and the count of those is shown
// as a warning.
LoadResult loadDataFile(Session& s, const std::string& path);

// The whole text a save would write (used by the writer and by tests).
std::string dataFileText(const Session& s);

} // namespace yavlo
