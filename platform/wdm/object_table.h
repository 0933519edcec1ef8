#pragma once
// The kernel's objects: driver objects, device objects with their extensions, names and
// references, and the IRPs in existence. Everything a driver leaves behind is released
// when the table goes.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/wdm/io.h"

namespace platform::wdm {

class ObjectTable {
public:
    ObjectTable();
    ~ObjectTable();
    ObjectTable(const ObjectTable&) = delete;
    ObjectTable& operator=(const ObjectTable&) = delete;

    // Driver objects: every dispatch entry completes with STATUS_INVALID_DEVICE_REQUEST.
    PDRIVER_OBJECT CreateDriver(std::u16string_view name, std::u16string_view service);
    void DeleteDriver(PDRIVER_OBJECT driver);

    NTSTATUS CreateDevice(PDRIVER_OBJECT driver, ULONG extension_size, PUNICODE_STRING name,
                          DEVICE_TYPE type, ULONG characteristics, BOOLEAN exclusive,
                          PDEVICE_OBJECT* device);
    // Marks the device deleted, unlinks it from its driver and drops the creation
    // reference. The extension is overwritten with 0xDD, so that use after deletion shows.
    void DeleteDevice(PDEVICE_OBJECT device);
    void Reference(PVOID object, const char* routine);
    LONG_PTR Dereference(PVOID object, const char* routine);
    // Stops the system unless `device` is a device object that is not deleted.
    void CheckLiveDevice(PDEVICE_OBJECT device, const char* routine) const;
    POWER_STATE SetPowerState(PDEVICE_OBJECT device, POWER_STATE_TYPE type, POWER_STATE state);
    std::size_t LiveDevices() const;

    // Null when a failure was scheduled.
    PIRP AllocateIrp(CCHAR stack_size);
    void FreeIrp(PIRP irp);
    std::size_t IrpCount() const;
    void FailIrpAllocation(int skip);

    PKSPIN_LOCK CancelLock() { return &cancel_lock_; }

private:
    struct DeviceRecord;
    struct DriverRecord;
    DeviceRecord& LiveRecord(PDEVICE_OBJECT device, const char* routine) const;

    mutable std::mutex mutex_;
    std::map<PDEVICE_OBJECT, std::unique_ptr<DeviceRecord>> devices_;
    std::map<std::u16string, PDEVICE_OBJECT> names_;  // lower-case names
    std::map<PDRIVER_OBJECT, std::unique_ptr<DriverRecord>> drivers_;
    std::map<PIRP, std::size_t> irps_;  // with their block sizes
    int irp_fail_countdown_ = -1;
    KSPIN_LOCK cancel_lock_ = 0;
};

}  // namespace platform::wdm
