/*
 * Keeps each live block in a map from its address to an allocation serial and its record, under
 * one mutex. Allocate adds an entry, Free removes it and bug-checks a pointer it does not know,
 * and the destructor frees whatever blocks remain.
 */
#include "platform/wdm/block_tracker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/wdm/nt_types.h"

namespace platform::wdm {

BlockTracker::~BlockTracker() {
    for (auto& [block, entry] : blocks_) std::free(const_cast<void*>(block));
}

std::vector<TrackedBlock> BlockTracker::Outstanding() const {
    std::lock_guard lock(mutex_);
    std::vector<const Entry*> entries;
    for (const auto& [block, entry] : blocks_) entries.push_back(&entry);
    // The map is ordered by address, so sorting by serial gives allocation order.
    std::sort(entries.begin(), entries.end(),
              [](const Entry* a, const Entry* b) { return a->serial < b->serial; });
    std::vector<TrackedBlock> result;
    for (const Entry* entry : entries) result.push_back(entry->block);
    return result;
}

std::size_t BlockTracker::OutstandingCount() const {
    std::lock_guard lock(mutex_);
    return blocks_.size();
}

void BlockTracker::FailAllocation(int skip) {
    std::lock_guard lock(mutex_);
    fail_countdown_ = skip;
}

void* BlockTracker::Allocate(std::size_t bytes, std::string tag, bool paged, bool zero) {
    std::lock_guard lock(mutex_);
    // -1 means no failure is scheduled. With skip 2 the countdown goes 2 to 1, then 1 to 0, and
    // the third call fails and leaves -1, so only that one call fails.
    if (fail_countdown_ >= 0 && fail_countdown_-- == 0) return nullptr;
    // A zero-byte request still gets a real block of its own, so it can be tracked and freed like
    // any other.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) return nullptr;
    std::memset(block, zero ? 0x00 : 0xA5, bytes);
    blocks_.emplace(block, Entry{next_serial_++, TrackedBlock{std::move(tag), bytes, paged}});
    return block;
}

void BlockTracker::Free(void* block, const char* routine) {
    {
        std::lock_guard lock(mutex_);
        auto it = blocks_.find(block);
        if (it == blocks_.end()) {
            const std::string what =
                std::string(routine) + " of a pointer that is no block (or one already freed)";
            WdmBugCheck(what.c_str());
        }
        blocks_.erase(it);
    }
    // The memory is released outside the lock, after its entry is gone.
    std::free(block);
}

std::optional<TrackedBlock> BlockTracker::Find(const void* block) const {
    std::lock_guard lock(mutex_);
    auto it = blocks_.find(block);
    if (it == blocks_.end()) return std::nullopt;
    return it->second.block;
}

}  // namespace platform::wdm
