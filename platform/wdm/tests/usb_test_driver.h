/*
 * SetUp loads the hook driver for both tested hardware IDs, makes AddDevice create the function
 * device and record the device below it in lower_, then plugs whatever Device() returns. Submit
 * sends a URB to lower_ in a fresh IRP whose completion routine fills a UrbCall; SubmitAndWait,
 * Vendor and Configure build on it. Configure must run before any bulk or interrupt transfer,
 * since the pipe handles come from it. TearDown unplugs unless removal already deleted the
 * function device, unloads the driver and expects no leaked IRPs or pool.
 */
#pragma once
// A fixture with the fake USB device plugged in under a function driver that passes every
// request down (and goes with the device at REMOVE), plus URB submission as a driver does
// it: an IRP with a completion routine that keeps the IRP.
#include <vector>

#include "platform/wdm/tests/fake_usb_device.h"
#include "platform/wdm/tests/hook_driver.h"
#include "platform/wdm/tests/kernel_fixture.h"

namespace platform::wdm::testing {

// One URB in flight.
struct UrbCall {
    // A notification event stays signaled once set, so Completed can be polled any number of
    // times.
    KEVENT done;
    PIRP irp = nullptr;
    NTSTATUS returned = STATUS_PENDING;  // what IoCallDriver answered
    NTSTATUS status = STATUS_PENDING;    // the final status
    // Stays HIGH_LEVEL until the completion overwrites it with the IRQL it ran at.
    KIRQL irql = HIGH_LEVEL;             // where the completion ran

    UrbCall() { KeInitializeEvent(&done, NotificationEvent, FALSE); }
    // Frees the IRP the completion kept; the completion writes through this object's address, so
    // it must outlive any pending IRP.
    ~UrbCall() {
        if (irp != nullptr) IoFreeIrp(irp);
    }
    // Copying is deleted because the IRP's completion context is this object's address.
    UrbCall(const UrbCall&) = delete;
    UrbCall& operator=(const UrbCall&) = delete;
    bool Completed() { return KeReadStateEvent(&done) != 0; }

    static NTSTATUS Completion(PDEVICE_OBJECT, PIRP irp, PVOID context) {
        auto* call = static_cast<UrbCall*>(context);
        call->status = irp->IoStatus.Status;
        call->irql = KeGetCurrentIrql();
        KeSetEvent(&call->done, IO_NO_INCREMENT, FALSE);
        // STATUS_MORE_PROCESSING_REQUIRED stops the I/O manager from finishing the IRP, so it
        // stays allocated for the destructor to free.
        return STATUS_MORE_PROCESSING_REQUIRED;
    }
};

class UsbDriverTest : public KernelTest {
protected:
    void SetUp() override {
        ASSERT_EQ(kernel_.Pnp().LoadDriver("hooks", HookDriverEntry, &driver_), STATUS_SUCCESS);
        for (const char* id : {"USB\\VID_1234&PID_5678", "USB\\VID_2F5A&PID_0004"}) {
            kernel_.Pnp().Install(id, "TestClass", driver_);
        }
        AddDeviceHook() = [this](PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
            fdo_ = MakeDevice(driver, &fdo_hooks_, pdo);
            lower_ = fdo_->DeviceObjectExtension->AttachedTo;
            return STATUS_SUCCESS;
        };
        // The stack location is read before passing the IRP on, because once IoCallDriver returns
        // the IRP may already be completed and freed; at REMOVE the device is detached and deleted
        // only after the lower driver has handled it.
        fdo_hooks_.dispatch = [this](PDEVICE_OBJECT fdo, PIRP irp) {
            const PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
            const bool remove =
                stack->MajorFunction == IRP_MJ_PNP && stack->MinorFunction == IRP_MN_REMOVE_DEVICE;
            IoSkipCurrentIrpStackLocation(irp);
            const NTSTATUS status = IoCallDriver(lower_, irp);
            if (remove) {
                IoDetachDevice(lower_);
                IoDeleteDevice(fdo);
                fdo_ = nullptr;
            }
            return status;
        };
        node_ = kernel_.Usb().Plug(Device());
    }

    // The device plugged in for the test.
    virtual usbsim::UsbDevice& Device() { return device_; }

    void TearDown() override {
        if (fdo_ != nullptr) kernel_.Usb().Unplug(node_);
        AddDeviceHook() = nullptr;
        EXPECT_EQ(kernel_.Pnp().UnloadDriver(driver_), STATUS_SUCCESS);
        EXPECT_EQ(kernel_.LeakReport(), "");
    }

    void Submit(UrbCall& call, PURB urb) {
        // Sized for lower_'s stack only: the test is not a device in the stack, so it fills the
        // next location for the bus and keeps none for itself.
        call.irp = IoAllocateIrp(lower_->StackSize, FALSE);
        PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(call.irp);
        next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
        next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
        next->Parameters.Others.Argument1 = urb;
        // All three flags are TRUE, so the completion runs on success, error and cancel alike.
        IoSetCompletionRoutine(call.irp, &UrbCall::Completion, &call, TRUE, TRUE, TRUE);
        call.returned = IoCallDriver(lower_, call.irp);
    }

    // A vendor request to the device (wValue, wIndex); IN requests read one byte into `in`.
    NTSTATUS Vendor(UCHAR request, USHORT value, USHORT index, UCHAR* in = nullptr) {
        // Without an IN buffer the flags are 0 (OUT) and wLength is 0.
        URB urb{};
        UsbBuildVendorRequest(
            &urb, URB_FUNCTION_VENDOR_DEVICE, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
            in != nullptr ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK : 0, 0, request,
            value, index, in, nullptr, in != nullptr ? 1 : 0, nullptr);
        return SubmitAndWait(&urb);
    }

    NTSTATUS SubmitAndWait(PURB urb) {
        UrbCall call;
        Submit(call, urb);
        // No timeout is given: a URB that never completes leaves the test hanging.
        KeWaitForSingleObject(&call.done, Executive, KernelMode, FALSE, nullptr);
        return call.status;
    }

    // Selects the only configuration; the pipes in endpoint order.
    std::vector<USBD_PIPE_INFORMATION> Configure() {
        std::vector<std::uint8_t> bytes = Device().ConfigurationDescriptor();
        auto* config = reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(bytes.data());
        USBD_INTERFACE_LIST_ENTRY list[2] = {
            {USBD_ParseConfigurationDescriptorEx(config, config, -1, -1, -1, -1, -1), nullptr},
            {nullptr, nullptr}};
        // The helper gives every pipe the 4096-byte default; raising it to 0x80000 before
        // submitting sets the limit the bus checks transfers against.
        PURB urb = USBD_CreateConfigurationRequestEx(config, list);
        for (ULONG i = 0; i < list[0].Interface->NumberOfPipes; ++i) {
            list[0].Interface->Pipes[i].MaximumTransferSize = 0x80000;
        }
        EXPECT_EQ(SubmitAndWait(urb), STATUS_SUCCESS);
        // The pipes are copied out before ExFreePool, because list[0].Interface points into the
        // URB.
        std::vector<USBD_PIPE_INFORMATION> pipes(
            list[0].Interface->Pipes, list[0].Interface->Pipes + list[0].Interface->NumberOfPipes);
        interface_class_ = list[0].Interface->Class;
        ExFreePool(urb);
        return pipes;
    }

    FakeUsbDevice device_;
    PDRIVER_OBJECT driver_ = nullptr;
    DeviceHooks fdo_hooks_;
    // Set by the AddDevice hook and cleared by the REMOVE dispatch; null means the device is gone.
    PDEVICE_OBJECT fdo_ = nullptr;
    // The device the function device attached to; every URB the fixture submits goes here.
    PDEVICE_OBJECT lower_ = nullptr;
    DeviceNode* node_ = nullptr;
    UCHAR interface_class_ = 0;
};

}  // namespace platform::wdm::testing
