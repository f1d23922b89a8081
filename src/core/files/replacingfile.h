#pragma once
// The one way the programs write a file: a new file made beside its target under a name of its
// own, written, flushed to the disk and renamed over the target only once everything was
// written. A full disk, a file-size limit, a crash or a file the user may not write never leaves
// a truncated or replaced file where a good one was; a link planted at a temporary name is never
// followed; a replaced file keeps its permissions; a target that is a symbolic link has the file
// it points to replaced and stays a link; temporary files a killed save left behind never stand
// in the way of a later save.

#include <cstdio>
#include <string>
#include <string_view>

namespace yavlo::files {

// What to do when the target exists.
enum class Existing { Replace, Keep };
// Who may read the new file: as a replaced file allowed (or the umask, for a new one), or its
// owner alone from the first byte on (secret keys), whatever the file replaced allowed.
enum class Readers { AsBefore, OwnerOnly };

class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile(); // an unfinished file is removed, the target left as it was
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Starts the temporary file beside `path` (beside the file it links to, for a link); false
    // with error() set when `path` cannot be written or replaced. With Existing::Keep an
    // existing target is refused and commit() never replaces one made in the meantime.
    bool open(const std::string& path, Existing existing = Existing::Replace,
              Readers readers = Readers::AsBefore);
    // Appends bytes; false once any write failed (and from then on).
    bool write(std::string_view bytes);
    // Completes the file and renames it over the target; false with error() set otherwise, the
    // temporary file removed and the target untouched.
    bool commit();
    // The system's reason of the first failure.
    const std::string& error() const { return error_; }
    // Its error number (0 while nothing failed).
    int errorCode() const { return errorCode_; }

private:
    bool fail(int err);
    void discard();

    std::string target_, tmp_, error_;
    std::FILE* file_ = nullptr;
    int errorCode_ = 0;
    bool failed_ = false;
    Existing existing_ = Existing::Replace;
};

// Writes `bytes` as the whole new contents of `path` through a ReplacingFile. False with `error`
// set to the system's reason when it failed; the earlier file is then as it was.
bool replaceFile(const std::string& path, std::string_view bytes, std::string& error);
// The same for a file that must not exist yet: an existing one is left alone (EEXIST).
bool createFile(const std::string& path, std::string_view bytes, std::string& error);

// The file `path` names once symbolic links are followed (`path` itself when it is no link, or
// when nothing is there). Empty with `err` set when a link cannot be read or they loop.
std::string linkedFile(const std::string& path, int& err);

} // namespace yavlo::files
