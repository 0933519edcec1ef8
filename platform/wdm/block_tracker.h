#pragma once
// Bookkeeping of the memory a driver holds: every pool block (by tag) and every VMM heap
// block lives here from allocation to free, so that a test can list what a driver left
// behind after unloading, and can make a chosen allocation fail.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::wdm {

struct TrackedBlock {
    std::string tag;  // the four tag characters as stored in memory ("Wdm ")
    std::size_t bytes = 0;
    bool paged = false;
};

class BlockTracker {
public:
    BlockTracker() = default;
    ~BlockTracker();
    BlockTracker(const BlockTracker&) = delete;
    BlockTracker& operator=(const BlockTracker&) = delete;

    // Blocks not freed yet, oldest first.
    std::vector<TrackedBlock> Outstanding() const;
    std::size_t OutstandingCount() const;

    // The allocation `skip` allocations from now fails once (0: the next one).
    void FailAllocation(int skip = 0);

    // For the kernel's allocators. Allocate answers null when a failure was scheduled; new
    // blocks hold 0xA5 unless `zero`. Free stops the system for a pointer that is no block.
    void* Allocate(std::size_t bytes, std::string tag, bool paged, bool zero);
    void Free(void* block, const char* routine);
    // The block's record; nothing for a pointer that is no block.
    std::optional<TrackedBlock> Find(const void* block) const;

private:
    struct Entry {
        std::uint64_t serial;
        TrackedBlock block;
    };
    mutable std::mutex mutex_;
    std::map<const void*, Entry> blocks_;
    std::uint64_t next_serial_ = 0;
    int fail_countdown_ = -1;
};

}  // namespace platform::wdm
