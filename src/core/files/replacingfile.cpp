#include "core/record/replacingfile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace yavlo::record {

ReplacingFile::~ReplacingFile() {
    discard();
}

bool ReplacingFile::fail(int err) {
    if (!failed_) error_ = std::strerror(err ? err : EIO);
    failed_ = true;
    return false;
}

void ReplacingFile::discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!tmp_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(tmp_, ignored);
        tmp_.clear();
    }
}

bool ReplacingFile::open(const std::string& path) {
    std::error_code ec;
    if (path.empty() || std::filesystem::is_directory(path, ec)) return fail(EISDIR);
    path_ = path;
#ifndef _WIN32
    // A file the user may not write is not replaced behind their back through the rename.
    struct stat existing {};
    replacing_ = ::stat(path.c_str(), &existing) == 0;
    if (replacing_ && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return fail(errno);
    owner_ = existing.st_uid;
    group_ = existing.st_gid;
    mode_ = existing.st_mode & 0777;
#endif
    // A name of its own: an earlier temporary file (another save under way) is never taken over.
    int err = 0;
    for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
        std::string tmp = path + ".tmp";
        if (attempt > 0) tmp += std::to_string(attempt);
        errno = 0;
        file_ = std::fopen(tmp.c_str(), "wbx");
        if (file_) {
            tmp_ = tmp;
        } else {
            err = errno;
            if (err != EEXIST) break;
        }
    }
    return file_ ? true : fail(err);
}

bool ReplacingFile::write(std::string_view bytes) {
    if (failed_ || !file_) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        return fail(errno);
    return true;
}

bool ReplacingFile::commit() {
    if (failed_ || !file_) {
        discard();
        return fail(EIO);
    }
    if (std::fflush(file_) != 0 || std::ferror(file_)) {
        const int err = errno;
        discard();
        return fail(err);
    }
#ifndef _WIN32
    // The replaced file's permissions and, where the system lets us, its owner and group (file
    // systems without modes, and files of other users, keep what they can).
    if (replacing_) {
        const int fd = ::fileno(file_);
        if (::fchown(fd, static_cast<uid_t>(owner_), static_cast<gid_t>(group_)) != 0) {
        }
        if (::fchmod(fd, static_cast<mode_t>(mode_)) != 0) {
        }
    }
#endif
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) {
        const int err = errno;
        discard();
        return fail(err);
    }
    std::error_code ec;
    std::filesystem::rename(tmp_, path_, ec);
    if (ec) {
        discard();
        failed_ = true;
        error_ = ec.message();
        return false;
    }
    tmp_.clear();
    return true;
}

} // namespace yavlo::record
