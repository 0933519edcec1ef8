#pragma once
// The lock that programs sharing a file take while they change it (or, for a logger's state
// file, for as long as they use it). Files are replaced by renaming a new file over them,
// so the lock cannot sit on the file itself: it is an exclusive lock (flock) on the file
// "<name>.lock" beside it, which is made when missing and never removed, so that every
// program locks the same file. The system releases it when its holder ends, also when
// the holder is killed.
#include <filesystem>
#include <optional>
#include <system_error>

namespace platform::profile {

class FileLock {
public:
    enum class Wait { Yes, No };

    // The lock of `path`. With Wait::No nothing when another holder has it (`error` is
    // then std::errc::resource_unavailable_try_again); otherwise nothing only when the
    // lock file cannot be made or opened, with the system's reason in `error`.
    static std::optional<FileLock> Take(const std::filesystem::path& path, Wait wait,
                                        std::error_code& error);

    // The lock file of `path`.
    static std::filesystem::path LockFileOf(const std::filesystem::path& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}

    int fd_ = -1;
};

}  // namespace platform::profile
