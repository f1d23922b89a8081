#pragma once
// Settings files that several programs change: each change reads the file, applies only its own
// part and writes it back, all under an exclusive lock, so that two programs saving at once
// never lose each other's update. The lock is held on a lock file beside the settings file
// ("<name>.lock"), removed again when the change is done.

#include <cstddef>
#include <functional>
#include <string>

namespace yavlo::files {

class FileLock {
public:
    // Waits until this program holds the lock of `path` (of the file it links to, for a link).
    explicit FileLock(const std::string& path);
    ~FileLock(); // removes the lock file and lets the next program in
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return locked_; }
    // The system's reason when not locked.
    const std::string& error() const { return error_; }
    int errorCode() const { return errorCode_; }

private:
    void fail(int err);

    std::string lockPath_, error_;
    int fd_ = -1;
    int errorCode_ = 0;
    bool locked_ = false;
};

// Reads the whole of `path` into `out`. False with `err` set when it cannot be read or holds
// more than `maxBytes` (EFBIG).
bool readFile(const std::string& path, std::size_t maxBytes, std::string& out, int& err);

// Turns the file's bytes into the new ones; false (with `error`, a reason to show) leaves the
// file as it is.
using FileChange = std::function<bool(std::string& bytes, std::string& error)>;
// Under the lock of `path`: reads it (a missing file reads as no bytes), applies `change` and,
// when it agrees, writes the result through a ReplacingFile. False with `error` set when
// anything failed (and, given `errorCode`, the system's error number there: EFBIG for a file
// larger than `maxBytes`, 0 when `change` refused); the file is then as it was.
bool updateFile(const std::string& path, std::size_t maxBytes, const FileChange& change,
                std::string& error, int* errorCode = nullptr);
// Removes `path` under its lock: a change under way is finished first. A missing file is fine.
bool removeFile(const std::string& path, std::string& error);

} // namespace yavlo::files
