/*
 * Keeps registered device blocks in a mutex-guarded vector and finds them by their 8-byte name
 * with trailing padding trimmed. Service calls and control messages both look up the block first
 * and then call through its pointers. Add refuses a duplicate name, while Remove matches by
 * pointer.
 */
#include "platform/wdm/vxd_directory.h"

#include <algorithm>

namespace platform::wdm {

namespace {

// Only trailing NULs and spaces are stripped, so "ABC\0\0\0\0\0" and "ABC     " both yield "ABC";
// leading or inner spaces stay.
std::string_view NameOf(const VxD_Desc_Block& ddb) {
    std::string_view name(reinterpret_cast<const char*>(ddb.DDB_Name), sizeof ddb.DDB_Name);
    while (!name.empty() && (name.back() == '\0' || name.back() == ' ')) name.remove_suffix(1);
    return name;
}

}  // namespace

PVxD_Desc_Block VxdDirectory::Find(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return FindLocked(name);
}

PVxD_Desc_Block VxdDirectory::FindLocked(std::string_view name) const {
    for (PVxD_Desc_Block ddb : blocks_) {
        if (NameOf(*ddb) == name) return ddb;
    }
    return nullptr;
}

// The mutex is held only during Find, so the service runs unlocked and may call back into the
// directory. An index at or past DDB_Service_Table_Size returns false without calling anything.
bool VxdDirectory::CallService(std::string_view name, ULONG index, VXD_REGS& regs) const {
    PVxD_Desc_Block ddb = Find(name);
    if (ddb == nullptr || ddb->DDB_Service_Table_Ptr == nullptr ||
        index >= ddb->DDB_Service_Table_Size || ddb->DDB_Service_Table_Ptr[index] == nullptr) {
        return false;
    }
    ddb->DDB_Service_Table_Ptr[index](&regs);
    return true;
}

bool VxdDirectory::SendControl(std::string_view name, ULONG message, VXD_REGS& regs) const {
    PVxD_Desc_Block ddb = Find(name);
    if (ddb == nullptr || ddb->DDB_Control_Proc == nullptr) return false;
    // The caller's Eax is overwritten with the message before the call.
    regs.Eax = message;
    ddb->DDB_Control_Proc(&regs);
    return true;
}

bool VxdDirectory::Add(PVxD_Desc_Block ddb) {
    std::lock_guard lock(mutex_);
    if (FindLocked(NameOf(*ddb)) != nullptr) return false;
    blocks_.push_back(ddb);
    return true;
}

bool VxdDirectory::Remove(PVxD_Desc_Block ddb) {
    std::lock_guard lock(mutex_);
    // Removal matches by pointer, so a different block with the same name is not removed.
    auto it = std::find(blocks_.begin(), blocks_.end(), ddb);
    if (it == blocks_.end()) return false;
    blocks_.erase(it);
    return true;
}

}  // namespace platform::wdm
