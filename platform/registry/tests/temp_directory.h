/*
 * Each instance makes a new directory under the system temp path, named by process ID and a
 * per-process counter. Forked test processes and successive tests in one process therefore never
 * share a directory, and the destructor removes it with all its contents.
 */
#pragma once
// A fresh directory for one test's store files, removed afterwards.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace platform::registry::testing {

class TempDirectory {
public:
    TempDirectory() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("registry-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(path_);
    }
    ~TempDirectory() {
        std::error_code ignored;
        // Removal errors are ignored, so the destructor never throws.
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace platform::registry::testing
