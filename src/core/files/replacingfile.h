#pragma once
// A file written beside its target and renamed over it only once everything was written: a full
// disk, a file-size limit or a file the user may not write never leaves a truncated or replaced
// file where a good one was, and a replaced file keeps its permissions.

#include <cstdio>
#include <string>
#include <string_view>

namespace yavlo::record {

class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile(); // an unfinished file is removed, the target left as it was
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Starts the temporary file beside `path`; false with error() set when `path` cannot be
    // written or replaced.
    bool open(const std::string& path);
    // Appends bytes; false once any write failed (and from then on).
    bool write(std::string_view bytes);
    // Completes the file and renames it over the target; false with error() set otherwise, the
    // temporary file removed and the target untouched.
    bool commit();
    // The system's reason of the first failure.
    const std::string& error() const { return error_; }

private:
    bool fail(int err);
    void discard();

    std::string path_, tmp_, error_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    bool replacing_ = false;
    unsigned long long owner_ = 0, group_ = 0, mode_ = 0; // of the file replaced
};

} // namespace yavlo::record
