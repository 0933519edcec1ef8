/*
 * Reads a whole file into memory with plain POSIX calls and reports why it failed. On failure it
 * returns nothing, even when some bytes were read before the failure.
 */
#include "platform/profile/whole_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::profile {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::error_code& error) {
    // Cleared first, so a caller can test `error` alone after the call.
    error.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error.assign(errno, std::generic_category());
        return std::nullopt;
    }
    std::string content;
    struct stat info {};
    // A folder can be opened read-only, so it is caught here and reported as is_a_directory.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        error = std::make_error_code(std::errc::is_a_directory);
    } else {
        // The size only reserves space; a file that reports size 0 is still read until end of
        // file.
        if (info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            // A read interrupted by a signal is retried.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) error.assign(errno, std::generic_category());
            // Zero means end of file, and a negative value ends the loop after its error was
            // recorded.
            if (got <= 0) break;
            content.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    if (error) return std::nullopt;
    return content;
}

}  // namespace platform::profile
