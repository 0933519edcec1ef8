// The USB bus glue: URBs from a function driver become transfers on the simulated device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/usbsim/bridge_chip.h"
#include "platform/wdm/tests/usb_test_driver.h"

namespace platform::wdm::testing {
namespace {

using ::testing::ElementsAre;
using usbsim::SetupPacket;

using UsbBusTest = UsbDriverTest;

// Hardware IDs run from most to least specific: the first adds the revision to the device ID, the
// second is the device ID alone.
TEST_F(UsbBusTest, TheDeviceIsEnumeratedWithItsUsbIdentity) {
    EXPECT_EQ(node_->State(), DeviceState::Started);
    EXPECT_EQ(node_->DeviceId(), "USB\\VID_1234&PID_5678");
    EXPECT_THAT(node_->HardwareIds(),
                ElementsAre("USB\\VID_1234&PID_5678&REV_0100", "USB\\VID_1234&PID_5678"));
    EXPECT_EQ(node_->CompatibleIds().front(), "USB\\Class_FF&SubClass_00&Prot_00");
    EXPECT_EQ(node_->InstancePath(), "USB\\VID_1234&PID_5678\\0001");
    EXPECT_TRUE(node_->Capabilities().Removable);
    EXPECT_EQ(node_->Capabilities().DeviceWake, PowerDeviceD2);  // remote wake-up capable
    // StackSize 2 is one stack location for the bus PDO plus one for the function driver attached
    // above it.
    EXPECT_EQ(fdo_->StackSize, 2);
}

// Configure selects the configuration and copies out the pipe records; the device has three pipes:
// bulk IN, bulk OUT and interrupt.
TEST_F(UsbBusTest, SelectConfigurationReportsThePipesInEndpointOrder) {
    const auto pipes = Configure();
    ASSERT_EQ(pipes.size(), 3u);
    EXPECT_EQ(interface_class_, 0xFF);
    EXPECT_EQ(pipes[0].EndpointAddress, FakeUsbDevice::kBulkIn);
    EXPECT_EQ(pipes[0].PipeType, UsbdPipeTypeBulk);
    EXPECT_EQ(pipes[0].MaximumPacketSize, 64);
    EXPECT_EQ(pipes[1].EndpointAddress, FakeUsbDevice::kBulkOut);
    EXPECT_EQ(pipes[2].PipeType, UsbdPipeTypeInterrupt);
    EXPECT_EQ(pipes[2].Interval, 1);
    EXPECT_NE(pipes[0].PipeHandle, pipes[1].PipeHandle);
    // The last setup packet is the standard SET_CONFIGURATION request (bRequest 0x09) with wValue
    // 1, the configuration chosen.
    EXPECT_EQ(device_.Setups().back(), (SetupPacket{0x00, 0x09, 1, 0, 0}));
}

TEST_F(UsbBusTest, VendorAndDescriptorRequestsGoOutAsTheirSetupPackets) {
    // With no IN buffer Vendor sends an OUT request: bmRequestType 0x40 is vendor type, device
    // recipient, host to device, and wLength is 0.
    EXPECT_EQ(Vendor(0x0E, 0x0155, 3), STATUS_SUCCESS);
    EXPECT_EQ(device_.Setups().back(), (SetupPacket{0x40, 0x0E, 0x0155, 3, 0}));
    // The device keeps the low byte of wValue (0x0155 gives 0x55) in the register named by wIndex
    // 3.
    EXPECT_EQ(device_.Register(3), 0x55);

    URB urb{};
    UCHAR value = 0;
    // Reads that register back with a one-byte IN vendor request; the IN direction turns
    // bmRequestType into 0xC0, and wLength equals the buffer length 1.
    UsbBuildVendorRequest(&urb, URB_FUNCTION_VENDOR_DEVICE,
                          sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                          USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, 0, 0x0D, 0x0100, 3,
                          &value, nullptr, 1, nullptr);
    EXPECT_EQ(SubmitAndWait(&urb), STATUS_SUCCESS);
    EXPECT_EQ(device_.Setups().back(), (SetupPacket{0xC0, 0x0D, 0x0100, 3, 1}));
    EXPECT_EQ(value, 0x55);
    EXPECT_EQ(urb.UrbControlVendorClassRequest.TransferBufferLength, 1u);
    EXPECT_EQ(urb.UrbHeader.Status, USBD_STATUS_SUCCESS);

    // A descriptor longer than the buffer comes back cut to the buffer.
    UCHAR header[9];
    // The room given is 9 bytes, exactly the configuration descriptor's own header.
    UsbBuildGetDescriptorRequest(&urb, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST),
                                 USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0, header, nullptr,
                                 sizeof header, nullptr);
    EXPECT_EQ(SubmitAndWait(&urb), STATUS_SUCCESS);
    EXPECT_EQ(urb.UrbControlDescriptorRequest.TransferBufferLength, 9u);
    // wTotalLength 39 = 9 (configuration) + 9 (interface) + 3 × 7 (endpoints), the whole
    // descriptor the device would have sent.
    EXPECT_EQ(reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(header)->wTotalLength, 39);
}

// NakControl(3) makes the device refuse the next three control requests, so the same setup goes
// out four times: three refused tries and the accepted one.
TEST_F(UsbBusTest, AControlRequestTheDeviceDidNotTakeIsAskedAgainAtTheNextFrame) {
    device_.NakControl(3);
    const std::size_t before = device_.Setups().size();
    EXPECT_EQ(Vendor(0x0E, 0x0142, 5), STATUS_SUCCESS);
    EXPECT_EQ(device_.Setups().size(), before + 4);
    EXPECT_EQ(device_.Register(5), 0x42);
}

TEST_F(UsbBusTest, BulkTransfersWaitForTheDeviceAndCompleteAtDispatchLevel) {
    const auto pipes = Configure();
    // OUT: the device takes 5 bytes now and the rest once it has room again.
    device_.SetRoom(5);
    UCHAR out[] = {'0', '1', '2', '3', '4', '5', '6', '7'};
    URB write{};
    UsbBuildInterruptOrBulkTransferRequest(&write, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER),
                                           pipes[1].PipeHandle, out, nullptr, sizeof out,
                                           USBD_TRANSFER_DIRECTION_OUT, nullptr);
    // With room for only 5 of the 8 bytes, the first 5 leave during the dispatch and the URB stays
    // pending.
    UrbCall sending;
    Submit(sending, &write);
    EXPECT_EQ(sending.returned, STATUS_PENDING);
    EXPECT_FALSE(sending.Completed());
    EXPECT_EQ(device_.Sent().size(), 5u);
    // Giving room and draining the work items lets the bus move the other 3 bytes;
    // TransferBufferLength then reports all 8 bytes moved.
    device_.SetRoom(64);
    kernel_.DrainWorkItems();
    ASSERT_TRUE(sending.Completed());
    EXPECT_EQ(sending.status, STATUS_SUCCESS);
    EXPECT_EQ(sending.irql, DISPATCH_LEVEL);
    EXPECT_EQ(write.UrbBulkOrInterruptTransfer.TransferBufferLength, 8u);
    const std::vector<std::uint8_t> sent = device_.Sent();
    EXPECT_EQ(std::string(sent.begin(), sent.end()), "01234567");

    // IN: pending until the device has data; a short packet ends the transfer.
    UCHAR in[64];
    URB read{};
    UsbBuildInterruptOrBulkTransferRequest(
        &read, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER), pipes[0].PipeHandle, in, nullptr, sizeof in,
        USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, nullptr);
    UrbCall receiving;
    Submit(receiving, &read);
    EXPECT_EQ(receiving.returned, STATUS_PENDING);
    // Draining with no data queued must leave the read pending: an IN transfer waits for the
    // device instead of completing empty.
    kernel_.DrainWorkItems();
    EXPECT_FALSE(receiving.Completed());
    // Five bytes into a 64-byte buffer make a short packet; with USBD_SHORT_TRANSFER_OK the
    // transfer ends there with success and TransferBufferLength 5.
    device_.Push(FakeUsbDevice::kBulkIn, {'h', 'e', 'l', 'l', 'o'});
    kernel_.DrainWorkItems();
    ASSERT_TRUE(receiving.Completed());
    EXPECT_EQ(receiving.status, STATUS_SUCCESS);
    EXPECT_EQ(receiving.irql, DISPATCH_LEVEL);
    ASSERT_EQ(read.UrbBulkOrInterruptTransfer.TransferBufferLength, 5u);
    EXPECT_EQ(std::string(in, in + 5), "hello");
}

// Both URBs read the interrupt pipe, which has no data, so each stays pending until it is
// cancelled or the device is unplugged.
TEST_F(UsbBusTest, PendingTransfersEndWhenCancelledOrWhenTheDeviceIsPulledOut) {
    const auto pipes = Configure();
    UCHAR buffer[8];
    URB first_urb{}, second_urb{};
    for (URB* urb : {&first_urb, &second_urb}) {
        UsbBuildInterruptOrBulkTransferRequest(
            urb, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER), pipes[2].PipeHandle, buffer, nullptr,
            sizeof buffer, USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, nullptr);
    }
    UrbCall first;
    Submit(first, &first_urb);
    // IoCancelIrp returns TRUE because a cancel routine was set on the pending IRP; the completion
    // has already run when it returns, with STATUS_CANCELLED and USBD_STATUS_CANCELED in the URB.
    EXPECT_TRUE(IoCancelIrp(first.irp));
    ASSERT_TRUE(first.Completed());
    EXPECT_EQ(first.status, STATUS_CANCELLED);
    EXPECT_EQ(first_urb.UrbHeader.Status, USBD_STATUS_CANCELED);

    UrbCall second;
    Submit(second, &second_urb);
    // PullPlug makes the device stop answering and Unplug reports the surprise removal; the
    // pending read completes with STATUS_DEVICE_NOT_CONNECTED.
    device_.PullPlug();
    kernel_.Usb().Unplug(node_);
    ASSERT_TRUE(second.Completed());
    EXPECT_EQ(second.status, STATUS_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(second_urb.UrbHeader.Status, USBD_STATUS_DEVICE_GONE);
    EXPECT_EQ(node_->State(), DeviceState::Removed);
    EXPECT_TRUE(node_->SurpriseRemoved());
    // The fixture's dispatch hook clears fdo_ at IRP_MN_REMOVE_DEVICE, which also makes TearDown
    // skip its own Unplug.
    EXPECT_EQ(fdo_, nullptr);  // the function driver went with its REMOVE
}

// Each case fills a fresh URB; at_once cases fail inside the bus dispatch, so IoCallDriver returns
// the failure itself, while the others return STATUS_PENDING and fail when the completion runs.
TEST_F(UsbBusTest, RejectedAndFailedTransfersReportTheirUsbStatus) {
    const auto pipes = Configure();
    UCHAR buffer[64];
    struct Case {
        const char* name;
        std::function<void(URB&)> build;
        USBD_STATUS usbd;
        NTSTATUS status;
        bool at_once;  // rejected in the dispatch, not pending
    };
    const auto bulk = [&](URB& urb, USBD_PIPE_HANDLE pipe, ULONG length, ULONG flags) {
        UsbBuildInterruptOrBulkTransferRequest(&urb, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER), pipe,
                                               buffer, nullptr, length, flags, nullptr);
    };
    // A handle pointing at the URB itself matches no pipe the bus gave out; 0x80001 is one byte
    // above the MaximumTransferSize 0x80000 that Configure sets on every pipe.
    const Case cases[] = {
        {"stale pipe handle", [&](URB& urb) { bulk(urb, &urb, 8, 0); },
         USBD_STATUS_INVALID_PIPE_HANDLE, STATUS_INVALID_PARAMETER, true},
        {"larger than the pipe's maximum",
         [&](URB& urb) { bulk(urb, pipes[1].PipeHandle, 0x80001, 0); },
         USBD_STATUS_INVALID_PARAMETER, STATUS_INVALID_PARAMETER, true},
        {"record too short",
         [&](URB& urb) {
             // A Length of 72 is below the size of the vendor request record, whose pointers are
             // host-sized, so the length check rejects it.
             UsbBuildVendorRequest(&urb, URB_FUNCTION_VENDOR_DEVICE, 72, 0, 0, 0x0E, 0, 0, nullptr,
                                   nullptr, 0, nullptr);
         },
         USBD_STATUS_INVALID_PARAMETER, STATUS_INVALID_PARAMETER, true},
        {"unknown function",
         [](URB& urb) {
             // 0x7777 matches none of the URB_FUNCTION codes; Length is the whole URB, so only the
             // function check can fail.
             urb.UrbHeader.Function = 0x7777;
             urb.UrbHeader.Length = sizeof(URB);
         },
         USBD_STATUS_INVALID_URB_FUNCTION, STATUS_INVALID_PARAMETER, true},
        {"request the device stalls",
         [](URB& urb) {
             // The device stalls request 0x99; the stall reaches the driver as
             // USBD_STATUS_STALL_PID and STATUS_UNSUCCESSFUL after the URB went pending.
             UsbBuildVendorRequest(&urb, URB_FUNCTION_VENDOR_DEVICE,
                                   sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST), 0, 0, 0x99, 0, 0,
                                   nullptr, nullptr, 0, nullptr);
         },
         USBD_STATUS_STALL_PID, STATUS_UNSUCCESSFUL, false},
        {"short IN without short transfers allowed",
         [&](URB& urb) {
             // 3 bytes against 64 requested make a short transfer, and without
             // USBD_SHORT_TRANSFER_OK it counts as an error.
             device_.Push(FakeUsbDevice::kBulkIn, {1, 2, 3});
             bulk(urb, pipes[0].PipeHandle, 64, USBD_TRANSFER_DIRECTION_IN);
         },
         USBD_STATUS_ERROR_SHORT_TRANSFER, STATUS_UNSUCCESSFUL, false},
        {"device that does not answer",
         [&](URB& urb) {
             // The queued timeout answer makes the next IN on that endpoint fail as not
             // responding, reported as STATUS_IO_TIMEOUT.
             device_.PushAnswer(FakeUsbDevice::kBulkIn, usbsim::UsbStatus::Timeout);
             bulk(urb, pipes[0].PipeHandle, 64,
                  USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK);
         },
         USBD_STATUS_DEV_NOT_RESPONDING, STATUS_IO_TIMEOUT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        URB urb{};
        c.build(urb);
        UrbCall call;
        Submit(call, &urb);
        // Draining lets the pending cases complete; rejected ones are already complete when Submit
        // returns.
        kernel_.DrainWorkItems();
        ASSERT_TRUE(call.Completed());
        EXPECT_EQ(call.status, c.status);
        EXPECT_EQ(urb.UrbHeader.Status, c.usbd);
        EXPECT_EQ(call.returned, c.at_once ? c.status : STATUS_PENDING);
    }
}

// Starts with values the callback would not write (not called, minor 0xFF, status pending), so
// each checked field shows the callback ran.
struct PowerAnswer {
    bool called = false;
    UCHAR minor = 0xFF;
    POWER_STATE state{};
    NTSTATUS status = STATUS_PENDING;
};

TEST_F(UsbBusTest, PowerRequestsTravelTheStackAndReportBack) {
    PowerAnswer answer;
    POWER_STATE d3;
    d3.DeviceState = PowerDeviceD3;
    PIRP irp = nullptr;
    // Targets lower_, the bus PDO; through the context pointer the callback copies the minor code,
    // the state and the final status into answer.
    EXPECT_EQ(PoRequestPowerIrp(
                  lower_, IRP_MN_SET_POWER, d3,
                  [](PDEVICE_OBJECT, UCHAR minor, POWER_STATE state, PVOID context,
                     PIO_STATUS_BLOCK status) {
                      auto* a = static_cast<PowerAnswer*>(context);
                      *a = {true, minor, state, status->Status};
                  },
                  &answer, &irp),
              STATUS_PENDING);
    EXPECT_NE(irp, nullptr);
    kernel_.DrainWorkItems();  // sent from the system worker
    EXPECT_TRUE(answer.called);
    EXPECT_EQ(answer.minor, IRP_MN_SET_POWER);
    EXPECT_EQ(answer.state.DeviceState, PowerDeviceD3);
    EXPECT_EQ(answer.status, STATUS_SUCCESS);
    // PoSetPowerState returns the state recorded before this call, so getting D3 back shows the
    // SET_POWER had already recorded D3.
    EXPECT_EQ(PoSetPowerState(lower_, DevicePowerState, d3).DeviceState,
              PowerDeviceD3);  // the hub recorded it

    POWER_STATE sleeping;
    sleeping.SystemState = PowerSystemSleeping1;
    EXPECT_EQ(kernel_.Pnp().SendPowerIrp(node_, IRP_MN_QUERY_POWER, SystemPowerState, sleeping),
              STATUS_SUCCESS);
    EXPECT_EQ(kernel_.Pnp().SendPowerIrp(node_, IRP_MN_WAIT_WAKE, SystemPowerState, sleeping),
              STATUS_NOT_SUPPORTED);
    // IRP_MN_POWER_SEQUENCE is refused with STATUS_INVALID_PARAMETER_2, the minor code being the
    // second parameter.
    EXPECT_EQ(PoRequestPowerIrp(lower_, IRP_MN_POWER_SEQUENCE, d3, nullptr, nullptr, nullptr),
              STATUS_INVALID_PARAMETER_2);
}

// The same glue in front of the simulated bridge chip the driver is written for.
class BridgeChipBusTest : public UsbDriverTest {
protected:
    // SetUp plugs whatever Device returns, so this override puts the bridge chip on the bus in
    // place of device_.
    usbsim::UsbDevice& Device() override { return chip_; }

    // Shares the fixture's clock_, which kernel_.RunFor below advances.
    usbsim::BridgeChip chip_{clock_};
};

TEST_F(BridgeChipBusTest, RegistersAnswerVendorRequestsAndBytesLoopBackThroughAPlug) {
    const auto pipes = Configure();
    // The chip exposes nine pipes; the last is an interrupt IN endpoint, address 0x89 with
    // direction bit 0x80 set.
    ASSERT_EQ(pipes.size(), 9u);
    EXPECT_EQ(pipes[8].EndpointAddress, 0x89);
    EXPECT_EQ(pipes[8].PipeType, UsbdPipeTypeInterrupt);
    UCHAR value = 0;
    // Request 0x0D with an IN buffer reads one register byte, chosen by wValue 0x0000 and wIndex
    // 7.
    ASSERT_EQ(Vendor(0x0D, 0x0000, 7, &value), STATUS_SUCCESS);
    EXPECT_EQ(value & 0x01, 0x01);  // four ports

    // UART 1 at 9600 bit/s, 8N1: divisor 12 through the divisor latch.
    for (const auto& [data, reg] : {std::pair{0x83, 3}, {12, 0}, {0, 1}, {0x03, 3}, {0x5A, 7}}) {
        // Each write is request 0x0E with wValue's high byte 0x01 and the data in its low byte,
        // wIndex naming the register; reading back with wValue 0x0100 and index 7 returns the 0x5A
        // written last.
        ASSERT_EQ(Vendor(0x0E, static_cast<USHORT>(0x0100 | data), static_cast<USHORT>(reg)),
                  STATUS_SUCCESS);
    }
    ASSERT_EQ(Vendor(0x0D, 0x0100, 7, &value), STATUS_SUCCESS);
    EXPECT_EQ(value, 0x5A);
    EXPECT_EQ(chip_.PeekUart(1).baud, 9600u);

    // With the loopback plug, every byte sent on UART 1 comes back as received data.
    chip_.AttachLoopbackPlug(1);
    UCHAR out[] = {'p', 'i', 'n', 'g'};
    URB write{};
    UsbBuildInterruptOrBulkTransferRequest(&write, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER),
                                           pipes[1].PipeHandle, out, nullptr, sizeof out, 0,
                                           nullptr);
    // Flags 0 make this an OUT transfer; the bytes then need UART time before they can be read
    // back.
    UrbCall sending;
    Submit(sending, &write);
    // Reads complete with what has arrived so far; the four characters take about 4 ms.
    std::string received;
    // Each attempt runs the clock 5 ms; a read still pending is cancelled and a new one started,
    // so ten attempts give up after about 50 ms.
    for (int attempt = 0; attempt < 10 && received.size() < sizeof out; ++attempt) {
        UCHAR in[64];
        URB read{};
        UsbBuildInterruptOrBulkTransferRequest(
            &read, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER), pipes[0].PipeHandle, in, nullptr,
            sizeof in, USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, nullptr);
        UrbCall receiving;
        Submit(receiving, &read);
        kernel_.RunFor(5);
        if (!receiving.Completed()) {
            IoCancelIrp(receiving.irp);
            continue;
        }
        ASSERT_EQ(receiving.status, STATUS_SUCCESS);
        // Only the bytes the completion reported are appended, since a read may end short of the
        // 64-byte buffer.
        received.append(in, in + read.UrbBulkOrInterruptTransfer.TransferBufferLength);
    }
    EXPECT_TRUE(sending.Completed());
    EXPECT_EQ(received, "ping");
}

// Works on the descriptor bytes alone, without the fixture; -1 leaves a criterion unchecked.
TEST(UsbdParse, FindsInterfacesByTheirFieldsAndStopsAtABrokenDescriptor) {
    std::vector<std::uint8_t> bytes = FakeUsbDevice().ConfigurationDescriptor();
    auto* config = reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(bytes.data());
    EXPECT_NE(USBD_ParseConfigurationDescriptorEx(config, config, 0, 0, 0xFF, -1, -1), nullptr);
    // Class 0x03 and interface number 1 both miss, since the device's one interface is number 0
    // with class 0xFF.
    EXPECT_EQ(USBD_ParseConfigurationDescriptorEx(config, config, -1, -1, 0x03, -1, -1), nullptr);
    EXPECT_EQ(USBD_ParseConfigurationDescriptorEx(config, config, 1, -1, -1, -1, -1), nullptr);
    // Byte 9 is bLength of the first descriptor after the 9-byte configuration descriptor; a zero
    // length cannot advance the walk, so the parser returns null even with no criteria set.
    bytes[9] = 0;  // the interface descriptor claims length 0
    EXPECT_EQ(USBD_ParseConfigurationDescriptorEx(config, config, -1, -1, -1, -1, -1), nullptr);
}

}  // namespace
}  // namespace platform::wdm::testing
