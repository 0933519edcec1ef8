#pragma once
// The simulated USB bus: a root hub whose bus driver creates a physical device object for
// each platform::usbsim::UsbDevice plugged in, reports it to the PnP manager, and answers
// the function driver's URBs (IOCTL_INTERNAL_USB_SUBMIT_URB) by calling the device:
//
//   SELECT_CONFIGURATION   SET_CONFIGURATION on the wire; the interface records get their
//                          class, pipes and pipe handles from the configuration descriptor
//   GET_DESCRIPTOR_FROM_DEVICE, SET/CLEAR_FEATURE, VENDOR_*, CLASS_*, CONTROL_TRANSFER
//                          control transfers on endpoint 0
//   BULK_OR_INTERRUPT_TRANSFER   queued per pipe, in order; OUT data goes out as the device
//                          takes it, IN transfers wait until the device has data
//   ABORT_PIPE, RESET_PIPE cancel a pipe's transfers; clear its halt (CLEAR_FEATURE)
//
// Device answers map to URB and IRP status: stall -> USBD_STATUS_STALL_PID /
// STATUS_UNSUCCESSFUL; no answer -> USBD_STATUS_DEV_NOT_RESPONDING / STATUS_IO_TIMEOUT;
// unplugged -> USBD_STATUS_DEVICE_GONE / STATUS_DEVICE_NOT_CONNECTED; cancelled ->
// USBD_STATUS_CANCELED / STATUS_CANCELLED; an IN transfer that ends short without
// USBD_SHORT_TRANSFER_OK -> USBD_STATUS_ERROR_SHORT_TRANSFER / STATUS_UNSUCCESSFUL.
//
// Pending transfers are retried whenever the kernel lets time pass or settles
// (Kernel::DrainWorkItems, Kernel::RunFor, delays and timed waits) and at each Service().
// In real time (Kernel::RunInRealTime) a plugged device's change listener wakes the bus
// pump instead; the bus clears the listener when the device goes.
// Completions run at DISPATCH_LEVEL. The PDO answers the PnP IRPs a hub's PDO answers:
// IDs "USB\VID_vvvv&PID_pppp" (with "&REV_rrrr" first among the hardware IDs), compatible
// IDs "USB\Class_cc&SubClass_ss&Prot_pp" ... of the first interface, instance ID = the hub
// port number as four digits, capabilities (removable, surprise removal OK, D0 / D3).
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/usbsim/usb_device.h"
#include "platform/wdm/io.h"

namespace platform::wdm {

class DeviceNode;
class Kernel;

class UsbBus {
public:
    explicit UsbBus(Kernel& kernel);
    ~UsbBus();
    UsbBus(const UsbBus&) = delete;
    UsbBus& operator=(const UsbBus&) = delete;

    // Connects `device` (which must outlive its connection) to a free hub port and has the
    // PnP manager enumerate and start it. Returns its device node.
    DeviceNode* Plug(usbsim::UsbDevice& device);
    // The device was pulled out: its pending transfers fail, new ones are refused, and the
    // PnP manager removes it by surprise. The bus forgets the device.
    void Unplug(DeviceNode* node);
    // Safe removal: the PnP manager's orderly removal; after it the device is disconnected.
    // The veto's status when a driver refused (the device stays).
    NTSTATUS Eject(DeviceNode* node);

    // Retries every pending transfer once against its device; true when any moved data or
    // completed.
    bool Service();
    // The earliest tick at which a connected device changes by time alone.
    std::optional<std::int64_t> NextEventTick();

    // The bus driver's object (owner of the USB PDOs).
    PDRIVER_OBJECT Driver() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::wdm
