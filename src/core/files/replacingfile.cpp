#include "core/files/replacingfile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace yavlo::files {

namespace {

// The folder part of a path, with its separator ("" for a bare name).
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Six characters nobody can guess: two programs, or a planted file, never meet the same name
// twice running.
std::string randomTag() {
    static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    uint64_t v = (uint64_t{device()} << 32) ^ device() ^ static_cast<uint64_t>(::getpid());
    std::string tag;
    for (int i = 0; i < 6; ++i, v /= 36) tag += kDigits[v % 36];
    return tag;
}

// Makes the folder's entry for the renamed file durable; a folder that cannot be opened or
// synchronised (some file systems) costs only that.
void syncFolder(const std::string& path) {
    const std::string folder = folderOf(path);
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (::fsync(fd) != 0) {
    }
    ::close(fd);
}

// Renames without replacing an existing target; where the file system cannot say so in one
// step, it checks first.
int renameKeepingExisting(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    if (::access(to.c_str(), F_OK) == 0) return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

std::string linkedFile(const std::string& path, int& err) {
    err = 0;
    std::string current = path;
    // As many links as the system itself follows in a row.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
        for (;;) {
            const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
            if (n < 0) {
                err = errno;
                return {};
            }
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        current = target.starts_with('/') ? target : folderOf(current) + target;
    }
    err = ELOOP;
    return {};
}

ReplacingFile::~ReplacingFile() {
    discard();
}

bool ReplacingFile::fail(int err) {
    if (!failed_) {
        errorCode_ = err ? err : EIO;
        error_ = std::strerror(errorCode_);
    }
    failed_ = true;
    return false;
}

void ReplacingFile::discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
    tmp_.clear();
}

bool ReplacingFile::open(const std::string& path, Existing existing, Readers readers) {
    discard();
    failed_ = false;
    errorCode_ = 0;
    error_.clear();
    existing_ = existing;
    if (path.empty()) return fail(ENOENT);
    int err = 0;
    target_ = linkedFile(path, err);
    if (target_.empty()) return fail(err);

    struct stat old {};
    const bool replacing = ::stat(target_.c_str(), &old) == 0;
    if (!replacing && errno != ENOENT) return fail(errno);
    if (replacing) {
        if (S_ISDIR(old.st_mode)) return fail(EISDIR);
        // A device or a pipe is never renamed over.
        if (!S_ISREG(old.st_mode)) return fail(EINVAL);
        if (existing == Existing::Keep) return fail(EEXIST);
        // A file the user may not write is not replaced behind their back through the rename.
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno);
    }

    // A name of its own, made only if nothing is there (never through a link planted there): a
    // leftover of a killed save or another program's save under way is simply passed by.
    const std::string folder = folderOf(target_);
    const std::string name = target_.substr(folder.size());
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::string tmp = folder + "." + name + "." + randomTag() + ".tmp";
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    readers == Readers::OwnerOnly ? 0600 : 0666);
        if (fd >= 0)
            tmp_ = std::move(tmp);
        else if (errno != EEXIST)
            return fail(errno);
    }
    if (fd < 0) return fail(EEXIST);
    if (replacing) {
        // The replaced file's owner and group where the system lets us (files of other users
        // keep what they can), then its permissions, before anything is written into it.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        }
        if (::fchmod(fd, readers == Readers::OwnerOnly ? 0600 : old.st_mode & 0777) != 0) {
        }
    }
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        err = errno;
        ::close(fd);
        discard();
        return fail(err);
    }
    return true;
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
    int err = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_)) err = errno ? errno : EIO;
    // On the disk before it takes the target's name: a power cut never leaves an empty file.
    if (!err && ::fsync(::fileno(file_)) != 0 && errno != EINVAL && errno != ENOTSUP) err = errno;
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (!err && closed != 0) err = errno;
    if (!err) {
        if (existing_ == Existing::Keep)
            err = renameKeepingExisting(tmp_, target_);
        else if (std::rename(tmp_.c_str(), target_.c_str()) != 0)
            err = errno;
    }
    if (err) {
        discard();
        return fail(err);
    }
    tmp_.clear();
    syncFolder(target_);
    return true;
}

namespace {

bool writeWhole(const std::string& path, std::string_view bytes, Existing existing,
                std::string& error) {
    ReplacingFile file;
    const bool ok = file.open(path, existing) && file.write(bytes) && file.commit();
    if (!ok) error = file.error();
    return ok;
}

} // namespace

bool replaceFile(const std::string& path, std::string_view bytes, std::string& error) {
    return writeWhole(path, bytes, Existing::Replace, error);
}

bool createFile(const std::string& path, std::string_view bytes, std::string& error) {
    return writeWhole(path, bytes, Existing::Keep, error);
}

} // namespace yavlo::files
