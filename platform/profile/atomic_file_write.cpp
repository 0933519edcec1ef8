#include "platform/profile/atomic_file_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace platform::profile {
namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
// Attempts at a new temporary file when a left-over cleaner took the one just made.
constexpr int kTemporaryAttempts = 8;

std::error_code LastError() {
    return {errno, std::generic_category()};
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// A name beside `path` that no other writer of this process or another one uses.
std::filesystem::path TemporaryNameFor(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temporary = path;
    temporary += std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" +
                 std::to_string(counter++);
    return temporary;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary files of `path` that writers left behind when they were killed:
// those nobody holds locked. A writer locks its file right after making it and checks
// afterwards that it is still there (see OpenTemporary).
void RemoveLeftovers(const std::filesystem::path& path) {
    const std::string prefix = path.filename().string() + std::string(kTemporaryMark);
    std::error_code error;
    for (std::filesystem::directory_iterator entries(FolderOf(path), error), end;
         !error && entries != end; entries.increment(error)) {
        const std::filesystem::path candidate = entries->path();
        if (!candidate.filename().string().starts_with(prefix)) continue;
        const int fd = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            ::lstat(candidate.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
            SameFile(opened, named)) {
            ::unlink(candidate.c_str());
        }
        ::close(fd);
    }
}

// A new temporary file beside `path`, locked while it is open; -1 with `error` set when
// none can be made.
int OpenTemporary(const std::filesystem::path& path, std::filesystem::path& temporary,
                  std::error_code& error) {
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temporary = TemporaryNameFor(path);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = LastError();
            return -1;
        }
        struct stat made {};
        int locked = 0;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        // Another writer's cleaning may have taken the file for a left-over between the
        // open and the lock; then it has no name any more.
        if (locked == 0 && ::fstat(fd, &made) == 0 && made.st_nlink > 0) return fd;
        ::close(fd);
    }
    error = std::make_error_code(std::errc::resource_unavailable_try_again);
    return -1;
}

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The rename is in the folder's entries; flushing the folder makes it last through a power
// loss. File systems that cannot flush a folder keep the old or the new file all the same.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content,
                         std::error_code* error) {
    std::error_code failure;
    RemoveLeftovers(path);
    std::filesystem::path temporary;
    const int fd = OpenTemporary(path, temporary, failure);
    if (fd >= 0) {
        struct stat existing {};
        if (::stat(path.c_str(), &existing) == 0 && ::fchmod(fd, existing.st_mode & 07777) != 0) {
            failure = LastError();
        }
        if (!failure && (!WriteAll(fd, content) || ::fsync(fd) != 0)) failure = LastError();
        if (!failure && ::rename(temporary.c_str(), path.c_str()) != 0) failure = LastError();
        if (failure) ::unlink(temporary.c_str());
        ::close(fd);  // releases the lock once the file has its final name (or none)
        if (!failure) SyncFolder(FolderOf(path));
    }
    if (error) *error = failure;
    return !failure;
}

}  // namespace platform::profile
