/*
 * Opens or creates the "<path>.lock" file and holds an flock on it for as long as a FileLock owns
 * the descriptor. A move hands the descriptor over and leaves -1 behind, so only the last owner
 * closes it, and that close drops the lock.
 */
#include "platform/profile/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform::profile {

std::filesystem::path FileLock::LockFileOf(const std::filesystem::path& path) {
    std::filesystem::path lock = path;
    lock += ".lock";
    return lock;
}

std::optional<FileLock> FileLock::Take(const std::filesystem::path& path, Wait wait,
                                       std::error_code& error) {
    error.clear();
    // Read access is enough for flock, and works on a lock file another user made.
    const int fd = ::open(LockFileOf(path).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error.assign(errno, std::generic_category());
        return std::nullopt;
    }
    const int operation = wait == Wait::Yes ? LOCK_EX : LOCK_EX | LOCK_NB;
    int result = 0;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    // EINTR only retries the flock. EWOULDBLOCK is reported as EAGAIN so that it compares equal to
    // resource_unavailable_try_again.
    if (result != 0) {
        error.assign(errno == EWOULDBLOCK ? EAGAIN : errno, std::generic_category());
        ::close(fd);
        return std::nullopt;
    }
    return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // Closing the held descriptor first drops this object's previous lock before it takes over
        // the other one's.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform::profile
