#pragma once
// The VMM's list of VxD device blocks: drivers add theirs with VMM_Add_DDB; other parties
// (a companion port driver, tests) find a block by name and call its services.
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/wdm/vmm.h"

namespace platform::wdm {

class VxdDirectory {
public:
    // The block whose name (up to 8 characters, padding ignored) is `name`, or null.
    PVxD_Desc_Block Find(std::string_view name) const;
    // Calls service `index` of block `name` with `regs`. False when there is no such block
    // or service (nothing called).
    bool CallService(std::string_view name, ULONG index, VXD_REGS& regs) const;
    // Sends a system control message (in Eax) to the block's control procedure.
    bool SendControl(std::string_view name, ULONG message, VXD_REGS& regs) const;

    bool Add(PVxD_Desc_Block ddb);
    bool Remove(PVxD_Desc_Block ddb);

private:
    PVxD_Desc_Block FindLocked(std::string_view name) const;

    mutable std::mutex mutex_;
    std::vector<PVxD_Desc_Block> blocks_;
};

}  // namespace platform::wdm
