#include "core/files/lockedupdate.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/replacingfile.h"

namespace yavlo::files {

FileLock::FileLock(const std::string& path) {
    int err = 0;
    const std::string file = linkedFile(path, err);
    if (file.empty()) {
        fail(err);
        return;
    }
    lockPath_ = file + ".lock";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Never through a link planted at the lock's name. A lock file another user left (and
        // we may not write) locks all the same.
        int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            err = errno;
            if (err == EACCES) fd = ::open(lockPath_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                fail(err);
                return;
            }
        }
        int r = 0;
        while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (r != 0) {
            err = errno;
            ::close(fd);
            // A file system without locks: the change goes ahead unguarded, as the file itself
            // is still replaced in one step.
            if (err == ENOLCK || err == EOPNOTSUPP || err == EINVAL) {
                ::unlink(lockPath_.c_str());
                lockPath_.clear();
                locked_ = true;
                return;
            }
            fail(err);
            return;
        }
        // The program before us removes the lock file as it lets go: a lock on that removed file
        // guards nothing, so the lock is taken again on the file the name holds now.
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::lstat(lockPath_.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            fd_ = fd;
            locked_ = true;
            return;
        }
        ::close(fd);
    }
    fail(EAGAIN);
}

void FileLock::fail(int err) {
    errorCode_ = err;
    error_ = std::strerror(err);
}

FileLock::~FileLock() {
    if (fd_ < 0) return;
    // Removed while still held: whoever waits on this file then sees it is gone and retries.
    ::unlink(lockPath_.c_str());
    ::close(fd_);
}

bool readFile(const std::string& path, std::size_t maxBytes, std::string& out, int& err) {
    out.clear();
    err = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    else if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > maxBytes)
        err = EFBIG;
    char buffer[8192];
    while (!err) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        if (out.size() + static_cast<std::size_t>(n) > maxBytes)
            err = EFBIG;
        else
            out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (err) out.clear();
    return err == 0;
}

bool updateFile(const std::string& path, std::size_t maxBytes, const FileChange& change,
                std::string& error, int* errorCode) {
    int err = 0;
    auto failed = [&](const std::string& reason) {
        error = reason;
        if (errorCode) *errorCode = err;
        return false;
    };
    const FileLock lock(path);
    if (!lock.locked()) return err = lock.errorCode(), failed(lock.error());
    std::string bytes;
    if (!readFile(path, maxBytes, bytes, err) && err != ENOENT) return failed(std::strerror(err));
    err = 0;
    std::string refusal;
    if (!change(bytes, refusal)) return failed(refusal);
    ReplacingFile file;
    if (file.open(path) && file.write(bytes) && file.commit()) return true;
    err = file.errorCode();
    return failed(file.error());
}

bool removeFile(const std::string& path, std::string& error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
    const FileLock lock(path);
    if (!lock.locked()) {
        error = lock.error();
        return false;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace yavlo::files
