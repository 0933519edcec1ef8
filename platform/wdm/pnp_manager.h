#pragma once
// The plug and play manager of the stand-in. It loads drivers (DriverEntry with a driver
// object and the service's registry path), keeps the device tree, and drives each device
// through the requests the real manager sends, on the calling thread at PASSIVE_LEVEL:
//
//   new device:  QUERY_ID (device, hardware, compatible and instance IDs),
//                QUERY_CAPABILITIES, QUERY_DEVICE_TEXT (description, location),
//                QUERY_BUS_INFORMATION; instance and software keys written; the installed
//                function driver's AddDevice; START_DEVICE; QUERY_PNP_DEVICE_STATE;
//                QUERY_DEVICE_RELATIONS (BusRelations), which enumerates the children the
//                same way.
//   relations:   again after every IoInvalidateDeviceRelations; a child no longer reported
//                is removed by surprise.
//   removal:     orderly: QUERY_REMOVE to the subtree, children first (a veto sends
//                CANCEL_REMOVE to those that agreed), then REMOVE, children first;
//                by surprise: SURPRISE_REMOVAL, then REMOVE, children first.
//   stop:        QUERY_STOP (a veto sends CANCEL_STOP), STOP; StartDevice starts it again.
//   restart:     a property change: the orderly removal above, after which the device comes
//                back as its bus still reports it, enumerated and started afresh on the
//                same device object and the same node.
//
// Registry: every device gets the instance key \Registry\Machine\Enum\<device ID>\<instance
// ID> with "HardwareID", "Class", "DeviceDesc" and "Driver" = "<class>\NNNN", naming its
// software key \Registry\Machine\System\CurrentControlSet\Services\Class\<class>\NNNN (the
// lowest free four-digit number; a device seen before keeps its key).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wdm/io.h"

namespace platform::wdm {

class Kernel;

enum class DeviceState {
    Enumerated,  // known, not started yet (or its AddDevice failed)
    Started,
    Stopped,  // after STOP_DEVICE
    Removed,  // after REMOVE_DEVICE, also the one that follows a failed START
};

class DeviceNode {
public:
    PDEVICE_OBJECT Pdo() const { return pdo_; }
    // The top of the device's stack (no reference taken).
    PDEVICE_OBJECT TopOfStack() const;
    DeviceNode* Parent() const { return parent_; }
    // The children in enumeration order (removed ones are dropped).
    const std::vector<DeviceNode*>& Children() const { return children_; }

    const std::string& DeviceId() const { return device_id_; }
    const std::vector<std::string>& HardwareIds() const { return hardware_ids_; }
    const std::vector<std::string>& CompatibleIds() const { return compatible_ids_; }
    const std::string& InstanceId() const { return instance_id_; }
    std::string InstancePath() const { return device_id_ + "\\" + instance_id_; }
    const std::string& Description() const { return description_; }
    const std::string& Location() const { return location_; }
    // The setup class it was installed in ("Unknown" when no installed ID matched).
    const std::string& DeviceClass() const { return device_class_; }
    const DEVICE_CAPABILITIES& Capabilities() const { return capabilities_; }
    // Registry store paths ("HKLM\Enum\..."; "HKLM\System\...\Class\Ports\0000").
    std::string InstanceKey() const;
    const std::string& SoftwareKey() const { return software_key_; }

    DeviceState State() const { return state_; }
    // The status of the last START_DEVICE (STATUS_SUCCESS before any).
    NTSTATUS StartStatus() const { return start_status_; }
    bool SurpriseRemoved() const { return surprise_removed_; }

private:
    friend class PnpManager;
    PDEVICE_OBJECT pdo_ = nullptr;
    DeviceNode* parent_ = nullptr;
    std::vector<DeviceNode*> children_;
    std::string device_id_;
    std::vector<std::string> hardware_ids_;
    std::vector<std::string> compatible_ids_;
    std::string instance_id_;
    std::string description_;
    std::string location_;
    std::string device_class_;
    DEVICE_CAPABILITIES capabilities_{};
    std::string software_key_;
    PDRIVER_OBJECT function_driver_ = nullptr;
    DeviceState state_ = DeviceState::Enumerated;
    NTSTATUS start_status_ = STATUS_SUCCESS;
    bool surprise_removed_ = false;
    bool relations_invalid_ = false;
};

class PnpManager {
public:
    explicit PnpManager(Kernel& kernel);
    ~PnpManager();
    PnpManager(const PnpManager&) = delete;
    PnpManager& operator=(const PnpManager&) = delete;

    // Creates the driver object "\Driver\<service>" and calls `entry` with it and the
    // registry path \Registry\Machine\System\CurrentControlSet\Services\<service> (the key is
    // created). A failing DriverEntry leaves no driver object; its status is returned.
    NTSTATUS LoadDriver(std::string_view service, PDRIVER_INITIALIZE entry, PDRIVER_OBJECT* driver);
    // Calls DriverUnload and deletes the driver object; STATUS_DEVICE_BUSY (nothing done)
    // while the driver still has device objects.
    NTSTATUS UnloadDriver(PDRIVER_OBJECT driver);

    // What an INF installs: devices with hardware or compatible ID `id` (case-insensitive)
    // belong to `device_class` and, when `driver` is given, get it as function driver;
    // without one they run raw (the PDO alone). Devices of no installed ID run raw in class
    // "Unknown".
    void Install(std::string_view id, std::string_view device_class, PDRIVER_OBJECT driver);

    // A bus reports a new device on the root: enumerates and starts it (see above).
    DeviceNode* AddRootDevice(PDEVICE_OBJECT pdo);
    // Orderly removal of the device and its children. The veto's status when one refused
    // (nothing removed), else STATUS_SUCCESS.
    NTSTATUS RemoveDevice(DeviceNode* node);
    void SurpriseRemoveDevice(DeviceNode* node);
    // QUERY_STOP and STOP for resource rebalancing; the veto's status when refused.
    NTSTATUS StopDevice(DeviceNode* node);
    // START_DEVICE for a stopped (or not started) device, then its relations.
    NTSTATUS StartDevice(DeviceNode* node);
    // The restart after a property change: orderly removal of the device and its children,
    // then the device is enumerated and started again, a root device at once, a child when
    // its parent's bus relations still list it. The veto's status when one refused (nothing
    // removed); STATUS_NO_SUCH_DEVICE when the bus no longer reports it; else the new
    // start's status.
    NTSTATUS RestartDevice(DeviceNode* node);
    // Sends a power IRP to the top of the device's stack and waits for it; returns its final
    // status. SET_POWER and QUERY_POWER carry `state` of `type`; WAIT_WAKE its system state.
    NTSTATUS SendPowerIrp(DeviceNode* node, UCHAR minor_function, POWER_STATE_TYPE type,
                          POWER_STATE state);

    // Handles the relation queries asked for with IoInvalidateDeviceRelations outside a
    // plug and play operation.
    void ProcessEvents();

    DeviceNode* FindDevice(std::string_view instance_path) const;
    DeviceNode* FindByPdo(PDEVICE_OBJECT pdo) const;
    std::vector<DeviceNode*> Devices() const;  // live devices in enumeration order

    // For IoInvalidateDeviceRelations and IoOpenDeviceRegistryKey.
    void InvalidateRelations(PDEVICE_OBJECT pdo);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::wdm
