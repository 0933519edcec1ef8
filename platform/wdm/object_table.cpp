/*
 * Keeps every driver object, device object and IRP in maps keyed by the pointer handed to drivers,
 * so each routine can check a pointer before use and the destructor can free leftover IRPs. Driver
 * and device objects live inside heap records that also own their names, extensions and power
 * states. Device records are erased only when their reference count reaches zero after
 * DeleteDevice has marked them deleted. Names map case-insensitively to devices for collision
 * checks. One mutex guards all maps and the IRP failure countdown.
 */
#include "platform/wdm/object_table.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace platform::wdm {

// Backs one device object. The extension is a vector of max_align_t cells, so the driver's
// extension is aligned for any fundamental type. references starts at 1, the creation reference
// that DeleteDevice drops.
struct ObjectTable::DeviceRecord {
    DEVICE_OBJECT object{};
    DEVOBJ_EXTENSION object_extension{};
    std::vector<std::max_align_t> extension;
    std::u16string name;
    LONG references = 1;
    bool deleted = false;
    POWER_STATE system_state{};
    POWER_STATE device_state{};
};

// Owns the name and service strings that the UNICODE_STRING views in the object and extension
// point into.
struct ObjectTable::DriverRecord {
    DRIVER_OBJECT object{};
    DRIVER_EXTENSION extension{};
    std::u16string name;
    std::u16string service;
};

namespace {

// Written into the Type field of the objects and IRPs this table creates.
constexpr CSHORT kIoTypeDriver = 4;
constexpr CSHORT kIoTypeDevice = 3;
constexpr CSHORT kIoTypeIrp = 6;

// Folds only ASCII A to Z; every other character compares unchanged.
std::u16string Lower(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& c : lower) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return lower;
}

// Borrows the buffer of text, which must outlive the view. Lengths are in bytes, so 5 characters
// give 10, and MaximumLength leaves no room for a terminator.
UNICODE_STRING View(std::u16string& text) {
    UNICODE_STRING s;
    s.Buffer = text.data();
    s.Length = static_cast<USHORT>(text.size() * sizeof(WCHAR));
    s.MaximumLength = s.Length;
    return s;
}

// The default dispatch entry: it completes the IRP with STATUS_INVALID_DEVICE_REQUEST and no
// information.
NTSTATUS InvalidDeviceRequest(PDEVICE_OBJECT /*device*/, PIRP irp) {
    irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
    irp->IoStatus.Information = 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_INVALID_DEVICE_REQUEST;
}

// Prefixes the routine name, so the stop message reads "IoFreeIrp: ...".
[[noreturn]] void Bug(const char* routine, const char* what) {
    const std::string text = std::string(routine) + ": " + what;
    WdmBugCheck(text.c_str());
}

}  // namespace

ObjectTable::ObjectTable() = default;

// Frees IRPs that drivers never freed, with the same aligned delete as FreeIrp; device and driver
// records go with their maps.
ObjectTable::~ObjectTable() {
    for (auto& [irp, bytes] : irps_) {
        ::operator delete(irp, std::align_val_t(alignof(IRP)));
    }
}

PDRIVER_OBJECT ObjectTable::CreateDriver(std::u16string_view name, std::u16string_view service) {
    auto record = std::make_unique<DriverRecord>();
    record->name = name;
    record->service = service;
    DRIVER_OBJECT& driver = record->object;
    driver.Type = kIoTypeDriver;
    driver.Size = sizeof(DRIVER_OBJECT);
    driver.DriverExtension = &record->extension;
    record->extension.DriverObject = &driver;
    record->extension.ServiceKeyName = View(record->service);
    driver.DriverName = View(record->name);
    // Every major function starts as InvalidDeviceRequest until the driver stores its own routine.
    std::fill(std::begin(driver.MajorFunction), std::end(driver.MajorFunction),
              &InvalidDeviceRequest);
    std::lock_guard lock(mutex_);
    PDRIVER_OBJECT result = &driver;
    drivers_.emplace(result, std::move(record));
    return result;
}

void ObjectTable::DeleteDriver(PDRIVER_OBJECT driver) {
    std::lock_guard lock(mutex_);
    drivers_.erase(driver);
}

NTSTATUS ObjectTable::CreateDevice(PDRIVER_OBJECT driver, ULONG extension_size,
                                   PUNICODE_STRING name, DEVICE_TYPE type, ULONG characteristics,
                                   BOOLEAN exclusive, PDEVICE_OBJECT* device) {
    auto record = std::make_unique<DeviceRecord>();
    if (name != nullptr && name->Length > 0) {
        // Length is in bytes, so the character count is half of it. A null or empty name leaves
        // the device unnamed.
        record->name.assign(name->Buffer, name->Length / sizeof(WCHAR));
    }
    std::lock_guard lock(mutex_);
    if (drivers_.count(driver) == 0) Bug("IoCreateDevice", "no such driver object");
    const std::u16string key = Lower(record->name);
    // Names collide case-insensitively, so \Device\Ser0 and \device\SER0 share one key. Unnamed
    // devices never collide.
    if (!key.empty() && names_.count(key) != 0) return STATUS_OBJECT_NAME_COLLISION;
    // Rounds the extension up to whole cells. If max_align_t is 16 bytes, 20 bytes take 2 cells
    // (32 bytes), and 0 bytes take none.
    const std::size_t cells =
        (extension_size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    record->extension.assign(cells, std::max_align_t{});
    std::memset(record->extension.data(), 0, cells * sizeof(std::max_align_t));

    DEVICE_OBJECT& object = record->object;
    object.Type = kIoTypeDevice;
    // Size counts the requested extension bytes, not the rounded-up cells.
    object.Size = static_cast<USHORT>(sizeof(DEVICE_OBJECT) + extension_size);
    object.DriverObject = driver;
    object.Flags = DO_DEVICE_INITIALIZING | (exclusive ? DO_EXCLUSIVE : 0);
    object.Characteristics = characteristics;
    object.DeviceExtension = extension_size > 0 ? record->extension.data() : nullptr;
    object.DeviceType = type;
    object.StackSize = 1;
    object.DeviceObjectExtension = &record->object_extension;
    record->object_extension.DeviceObject = &object;
    record->system_state.SystemState = PowerSystemWorking;
    record->device_state.DeviceState = PowerDeviceD0;
    // Pushes the device onto the head of the driver's list, so the newest device comes first.
    object.NextDevice = driver->DeviceObject;
    driver->DeviceObject = &object;
    if (!key.empty()) names_.emplace(key, &object);
    *device = &object;
    devices_.emplace(&object, std::move(record));
    return STATUS_SUCCESS;
}

// Callers hold mutex_. Stops the system for a pointer that is not in the map and for a device
// already marked deleted.
ObjectTable::DeviceRecord& ObjectTable::LiveRecord(PDEVICE_OBJECT device,
                                                   const char* routine) const {
    auto it = devices_.find(device);
    if (it == devices_.end()) Bug(routine, "pointer is no device object (or one already freed)");
    if (it->second->deleted) Bug(routine, "device object already deleted");
    return *it->second;
}

void ObjectTable::CheckLiveDevice(PDEVICE_OBJECT device, const char* routine) const {
    std::lock_guard lock(mutex_);
    LiveRecord(device, routine);
}

// The lock scope ends before Dereference because Dereference takes mutex_ again, and std::mutex is
// not recursive.
void ObjectTable::DeleteDevice(PDEVICE_OBJECT device) {
    {
        std::lock_guard lock(mutex_);
        DeviceRecord& record = LiveRecord(device, "IoDeleteDevice");
        if (record.object_extension.AttachedTo != nullptr) {
            Bug("IoDeleteDevice", "device still attached to a lower device (IoDetachDevice first)");
        }
        record.deleted = true;
        // Walks the singly linked list through a pointer to each link, so the head and inner
        // entries unlink the same way; a device absent from the list is left alone.
        PDEVICE_OBJECT* link = &device->DriverObject->DeviceObject;
        while (*link != nullptr && *link != device) link = &(*link)->NextDevice;
        if (*link == device) *link = device->NextDevice;
        device->NextDevice = nullptr;
        names_.erase(Lower(record.name));
        std::memset(record.extension.data(), 0xDD,
                    record.extension.size() * sizeof(std::max_align_t));
    }
    Dereference(device, "IoDeleteDevice");
}

// Unlike LiveRecord, this accepts deleted devices; only pointers missing from the map stop the
// system.
void ObjectTable::Reference(PVOID object, const char* routine) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(static_cast<PDEVICE_OBJECT>(object));
    if (it == devices_.end()) Bug(routine, "pointer is no device object (or one already freed)");
    ++it->second->references;
}

LONG_PTR ObjectTable::Dereference(PVOID object, const char* routine) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(static_cast<PDEVICE_OBJECT>(object));
    if (it == devices_.end()) Bug(routine, "pointer is no device object (or one already freed)");
    // Erasing the record frees the DEVICE_OBJECT itself. For example, create gives 1, Reference
    // gives 2, and DeleteDevice gives 1, so the object lives until the last Dereference reaches 0.
    const LONG left = --it->second->references;
    if (left > 0) return left;
    // Dropping the last reference before DeleteDevice has marked the device deleted stops the
    // system.
    if (!it->second->deleted) Bug(routine, "last reference of a device object that is not deleted");
    devices_.erase(it);
    return 0;
}

POWER_STATE ObjectTable::SetPowerState(PDEVICE_OBJECT device, POWER_STATE_TYPE type,
                                       POWER_STATE state) {
    std::lock_guard lock(mutex_);
    DeviceRecord& record = LiveRecord(device, "PoSetPowerState");
    // Any type other than SystemPowerState selects the device state.
    POWER_STATE& slot = type == SystemPowerState ? record.system_state : record.device_state;
    const POWER_STATE previous = slot;
    slot = state;
    return previous;
}

std::size_t ObjectTable::LiveDevices() const {
    std::lock_guard lock(mutex_);
    return devices_.size();
}

PIRP ObjectTable::AllocateIrp(CCHAR stack_size) {
    if (stack_size < 1) Bug("IoAllocateIrp", "stack size below 1");
    const std::size_t bytes =
        sizeof(IRP) + sizeof(IO_STACK_LOCATION) * static_cast<std::size_t>(stack_size);
    {
        std::lock_guard lock(mutex_);
        // A countdown of -1 disables failures; otherwise each allocation decrements it and the one
        // that sees 0 fails once. For example, skip 2: 2 to 1 succeeds, 1 to 0 succeeds, then 0 to
        // -1 returns null. No memory is allocated for the failed call.
        if (irp_fail_countdown_ >= 0 && irp_fail_countdown_-- == 0) return nullptr;
    }
    auto* irp = static_cast<PIRP>(::operator new(bytes, std::align_val_t(alignof(IRP))));
    std::memset(static_cast<void*>(irp), 0, bytes);
    irp->Type = kIoTypeIrp;
    irp->Size = static_cast<USHORT>(bytes);
    irp->StackCount = stack_size;
    // The stack locations follow the IRP in the same block, and both position fields start one
    // beyond them. For example, stack_size 2 gives CurrentLocation 3 and a pointer two locations
    // past the IRP's end.
    irp->CurrentLocation = static_cast<CCHAR>(stack_size + 1);
    irp->Tail.Overlay.CurrentStackLocation =
        reinterpret_cast<IO_STACK_LOCATION*>(irp + 1) + stack_size;
    std::lock_guard lock(mutex_);
    irps_.emplace(irp, bytes);
    return irp;
}

// The pointer is looked up before it is deleted, so a double or foreign free stops the system
// rather than reaching the heap.
void ObjectTable::FreeIrp(PIRP irp) {
    {
        std::lock_guard lock(mutex_);
        auto it = irps_.find(irp);
        if (it == irps_.end()) Bug("IoFreeIrp", "pointer is no IRP (or one already freed)");
        irps_.erase(it);
    }
    ::operator delete(irp, std::align_val_t(alignof(IRP)));
}

std::size_t ObjectTable::IrpCount() const {
    std::lock_guard lock(mutex_);
    return irps_.size();
}

// Replaces any pending countdown; see AllocateIrp for how skip is counted.
void ObjectTable::FailIrpAllocation(int skip) {
    std::lock_guard lock(mutex_);
    irp_fail_countdown_ = skip;
}

}  // namespace platform::wdm
