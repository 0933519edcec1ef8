// IRPs travelling down a three-device stack and their completion routines coming back up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/wdm/tests/hook_driver.h"
#include "platform/wdm/tests/kernel_fixture.h"

namespace platform::wdm::testing {
namespace {

using ::testing::ElementsAre;

// The bottom device must read this code even when the top device skips its own location.
constexpr ULONG kCode = 0x00220123;

// One completion routine's record: who it belongs to and what it answers.
struct Hop {
    std::string name;
    NTSTATUS answer = STATUS_SUCCESS;
    // Set by PassWithRoutine or NewIrp before any IRP is sent.
    std::vector<std::string>* log = nullptr;
    PDEVICE_OBJECT device_seen = nullptr;
    PIRP held = nullptr;  // the IRP when the routine kept it
};

// Logs the name, with " pending" when a lower driver returned pending and " cancelled" when the
// status is STATUS_CANCELLED. Answering STATUS_MORE_PROCESSING_REQUIRED keeps the IRP and stops
// completion here. Otherwise it marks the IRP pending again, so the routine above also sees
// PendingReturned.
NTSTATUS RecordHop(PDEVICE_OBJECT device, PIRP irp, PVOID context) {
    auto* hop = static_cast<Hop*>(context);
    hop->device_seen = device;
    hop->log->push_back(hop->name + (irp->PendingReturned ? " pending" : "") +
                        (irp->IoStatus.Status == STATUS_CANCELLED ? " cancelled" : ""));
    if (hop->answer == STATUS_MORE_PROCESSING_REQUIRED) {
        hop->held = irp;
    } else if (irp->PendingReturned) {
        IoMarkIrpPending(irp);
    }
    return hop->answer;
}

class IrpTest : public KernelTest {
protected:
    // Each device is attached on the one before, so the top device's stack size is 3. Middle and
    // top pass IRPs down with a logging routine; the bottom completes at once with Information 7.
    void SetUp() override {
        ASSERT_EQ(kernel_.Pnp().LoadDriver("hooks", HookDriverEntry, &driver_), STATUS_SUCCESS);
        bottom_ = MakeDevice(driver_, &bottom_hooks_);
        middle_ = MakeDevice(driver_, &middle_hooks_, bottom_);
        top_ = MakeDevice(driver_, &top_hooks_, middle_);
        PassWithRoutine(middle_hooks_, middle_hop_);
        PassWithRoutine(top_hooks_, top_hop_);
        bottom_hooks_.dispatch = [](PDEVICE_OBJECT, PIRP irp) {
            return CompleteWith(irp, STATUS_SUCCESS, 7);
        };
    }

    void TearDown() override {
        // IoDetachDevice takes the lower device and detaches whatever sits on it: top from middle,
        // then middle from bottom. Only after that are the devices deleted and the driver
        // unloaded, and the leak report must be empty.
        IoDetachDevice(middle_);
        IoDetachDevice(bottom_);
        for (PDEVICE_OBJECT device : {top_, middle_, bottom_}) IoDeleteDevice(device);
        EXPECT_EQ(kernel_.Pnp().UnloadDriver(driver_), STATUS_SUCCESS);
        EXPECT_EQ(kernel_.LeakReport(), "");
    }

    // The device copies its location down with `hop` as completion routine.
    void PassWithRoutine(DeviceHooks& hooks, Hop& hop) {
        hop.log = &log_;
        hooks.dispatch = [&hop](PDEVICE_OBJECT device, PIRP irp) {
            IoCopyCurrentIrpStackLocationToNext(irp);
            IoSetCompletionRoutine(irp, &RecordHop, &hop, TRUE, TRUE, TRUE);
            return IoCallDriver(device->DeviceObjectExtension->AttachedTo, irp);
        };
    }

    // An internal device control IRP for the top device, with the allocator's own routine.
    PIRP NewIrp(CCHAR stack_size = 0) {
        // A stack size of 0 means the top device's own. NewIrp(1) gives too few locations for
        // three devices.
        PIRP irp = IoAllocateIrp(stack_size == 0 ? top_->StackSize : stack_size, FALSE);
        // The allocator fills the next location, which the top device sees as its current one.
        PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
        next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
        next->Parameters.DeviceIoControl.IoControlCode = kCode;
        allocator_hop_.log = &log_;
        // The allocator's routine keeps the IRP, so the test still holds it and frees it with
        // IoFreeIrp.
        allocator_hop_.answer = STATUS_MORE_PROCESSING_REQUIRED;
        IoSetCompletionRoutine(irp, &RecordHop, &allocator_hop_, TRUE, TRUE, TRUE);
        return irp;
    }

    PDRIVER_OBJECT driver_ = nullptr;
    DeviceHooks bottom_hooks_, middle_hooks_, top_hooks_;
    PDEVICE_OBJECT bottom_ = nullptr, middle_ = nullptr, top_ = nullptr;
    Hop middle_hop_{"middle"}, top_hop_{"top"}, allocator_hop_{"allocator"};
    std::vector<std::string> log_;
};

TEST_F(IrpTest, CompletionRoutinesRunBottomUpEachWithTheDeviceThatSetIt) {
    EXPECT_EQ(top_->StackSize, 3);
    PIRP irp = NewIrp();
    EXPECT_EQ(IoCallDriver(top_, irp), STATUS_SUCCESS);
    // Completion runs upward: middle, then top, then the allocator, whose routine gets no device.
    // Information 7 from the bottom survives to the end.
    EXPECT_THAT(log_, ElementsAre("middle", "top", "allocator"));
    EXPECT_EQ(middle_hop_.device_seen, middle_);
    EXPECT_EQ(top_hop_.device_seen, top_);
    EXPECT_EQ(allocator_hop_.device_seen, nullptr);
    EXPECT_EQ(irp->IoStatus.Information, 7u);
    IoFreeIrp(irp);
}

TEST_F(IrpTest, MoreProcessingRequiredStopsTheWayUpUntilTheOwnerCompletesAgain) {
    middle_hop_.answer = STATUS_MORE_PROCESSING_REQUIRED;
    PIRP irp = NewIrp();
    IoCallDriver(top_, irp);
    EXPECT_THAT(log_, ElementsAre("middle"));
    ASSERT_EQ(middle_hop_.held, irp);

    irp->IoStatus.Status = STATUS_UNSUCCESSFUL;  // the middle driver changes its mind
    // Completing again picks up above the middle location, so the top and allocator routines run
    // and see the changed status.
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    EXPECT_THAT(log_, ElementsAre("middle", "top", "allocator"));
    EXPECT_EQ(irp->IoStatus.Status, STATUS_UNSUCCESSFUL);
    IoFreeIrp(irp);
}

TEST_F(IrpTest, PendingReachesTheAllocatorThroughADeviceThatSkipsItsLocation) {
    top_hooks_.dispatch = [](PDEVICE_OBJECT device, PIRP irp) {
        // With the location skipped, the top device sets no routine. The log therefore goes
        // straight from middle to allocator, and the pending mark that RecordHop restores in the
        // middle still reaches the allocator.
        IoSkipCurrentIrpStackLocation(irp);
        return IoCallDriver(device->DeviceObjectExtension->AttachedTo, irp);
    };
    PIRP pending = nullptr;
    ULONG code_seen = 0;
    bottom_hooks_.dispatch = [&](PDEVICE_OBJECT, PIRP irp) {
        code_seen = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.IoControlCode;
        IoMarkIrpPending(irp);
        pending = irp;
        return STATUS_PENDING;
    };
    PIRP irp = NewIrp();
    EXPECT_EQ(IoCallDriver(top_, irp), STATUS_PENDING);
    EXPECT_EQ(code_seen, kCode);
    // Nothing completes until the IRP the bottom holds is completed.
    EXPECT_TRUE(log_.empty());

    CompleteWith(pending, STATUS_SUCCESS);
    EXPECT_THAT(log_, ElementsAre("middle pending", "allocator pending"));
    IoFreeIrp(irp);
}

TEST_F(IrpTest, CancelCallsTheHoldersCancelRoutine) {
    // Static because the dispatch and cancel routines are captureless lambdas turned into function
    // pointers.
    static PIRP pending;
    pending = nullptr;
    bottom_hooks_.dispatch = [](PDEVICE_OBJECT, PIRP irp) {
        IoMarkIrpPending(irp);
        pending = irp;
        IoSetCancelRoutine(irp, [](PDEVICE_OBJECT, PIRP cancelled) {
            // A cancel routine is entered holding the cancel spin lock and must release it at the
            // IRP's CancelIrql before completing.
            IoReleaseCancelSpinLock(cancelled->CancelIrql);
            pending = nullptr;
            CompleteWith(cancelled, STATUS_CANCELLED);
        });
        return STATUS_PENDING;
    };
    PIRP irp = NewIrp();
    IoCallDriver(top_, irp);
    ASSERT_EQ(pending, irp);
    // Returns TRUE because a cancel routine was set. The routine runs before IoCancelIrp returns,
    // so every completion routine has already logged the cancel.
    EXPECT_TRUE(IoCancelIrp(irp));
    EXPECT_EQ(pending, nullptr);
    EXPECT_THAT(log_, ElementsAre("middle pending cancelled", "top pending cancelled",
                                  "allocator pending cancelled"));
    EXPECT_TRUE(irp->Cancel);
    EXPECT_FALSE(IoCancelIrp(irp));  // back with its allocator: no cancel routine
    IoFreeIrp(irp);
}

TEST_F(IrpTest, MisusedIrpsStopTheSystem) {
    struct Case {
        const char* name;
        std::function<void()> misuse;
        const char* message;
    };
    // EXPECT_DEATH runs each misuse in a child process, so a case's hook changes and broken IRPs
    // do not reach the next case or TearDown's leak check.
    const Case cases[] = {
        {"completed past its top",
         [&] {
             PIRP irp = NewIrp();
             // With the allocator's routine answering success, completion goes past the top
             // location.
             allocator_hop_.answer = STATUS_SUCCESS;
             IoCallDriver(top_, irp);
         },
         "past its top stack location"},
        {"completed twice",
         [&] {
             bottom_hooks_.dispatch = [](PDEVICE_OBJECT, PIRP irp) {
                 CompleteWith(irp, STATUS_SUCCESS);
                 // The second completion finds the IRP already back with no holder.
                 return CompleteWith(irp, STATUS_SUCCESS);
             };
             IoCallDriver(top_, NewIrp());
         },
         "no driver holds"},
        {"stack too small", [&] { IoCallDriver(top_, NewIrp(1)); }, "no next stack location"},
        {"completed as pending",
         [&] {
             bottom_hooks_.dispatch = [](PDEVICE_OBJECT, PIRP irp) {
                 return CompleteWith(irp, STATUS_PENDING);
             };
             IoCallDriver(top_, NewIrp());
         },
         "STATUS_PENDING"},
        {"freed twice",
         [&] {
             PIRP irp = IoAllocateIrp(1, FALSE);
             IoFreeIrp(irp);
             IoFreeIrp(irp);
         },
         "no IRP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(c.misuse(), c.message);
    }
}

TEST_F(IrpTest, AllocationFailureIsScheduledByTheTest) {
    // With 1, one allocation succeeds, the next fails, and later ones succeed again.
    // OutstandingIrps then counts only the two that exist.
    kernel_.FailIrpAllocation(1);
    PIRP first = IoAllocateIrp(1, FALSE);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(IoAllocateIrp(1, FALSE), nullptr);
    PIRP third = IoAllocateIrp(1, FALSE);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(kernel_.OutstandingIrps(), 2u);
    IoFreeIrp(first);
    IoFreeIrp(third);
}

}  // namespace
}  // namespace platform::wdm::testing
