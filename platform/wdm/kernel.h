#pragma once
// The Windows 98 kernel stand-in as its host (a test, a simulated machine) sees it. One
// Kernel exists at a time; while it lives, the kernel routines of platform/wdm/wdm.h act on
// it. It owns the system worker thread, the object and handle tables, the pool, the debug
// sink, the VxD directory, the PnP manager and the USB bus.
//
// Typical test:
//   platform::VirtualClock clock;
//   auto store = platform::registry::RegistryStore::OpenInMemory();
//   platform::wdm::Kernel kernel(clock, *store);
//   PDRIVER_OBJECT driver;
//   kernel.Pnp().LoadDriver("usbqsd", DriverEntry, &driver);
//   kernel.Pnp().Install("USB\\VID_2F5A&PID_0004", "MultiportSerial", driver);
//   kernel.Pnp().Install("VELQUIN\\QUAD_SERIAL_INTERFACE", "Ports", nullptr);
//   DeviceNode* adapter = kernel.Usb().Plug(chip);
//   kernel.RunFor(100);           // characters cross the serial lines, work items run
//   kernel.Usb().Unplug(adapter);
//   kernel.Pnp().UnloadDriver(driver);
//   EXPECT_EQ(kernel.LeakReport(), "");
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock/clock.h"
#include "platform/registry/registry_store.h"
#include "platform/wdm/block_tracker.h"
#include "platform/wdm/bus_pump.h"
#include "platform/wdm/debug_sink.h"
#include "platform/wdm/pnp_manager.h"
#include "platform/wdm/usb_bus.h"
#include "platform/wdm/vxd_directory.h"

namespace platform::wdm {

class Dispatcher;
class HandleTable;
class ObjectTable;
class WorkQueue;

class Kernel {
public:
    Kernel(Clock& clock, registry::RegistryStore& registry);
    // Drains the work queue, stops the worker thread and releases whatever drivers left.
    ~Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    // The live kernel; stops the system when there is none.
    static Kernel& Current();

    Clock& SystemClock() { return clock_; }
    registry::RegistryStore& Registry() { return registry_; }
    BlockTracker& Pool() { return pool_; }
    BlockTracker& VmmHeap() { return vmm_heap_; }
    DebugSink& Debug() { return debug_; }
    VxdDirectory& Vxd() { return vxd_; }
    PnpManager& Pnp() { return *pnp_; }
    UsbBus& Usb() { return *usb_; }

    // From now on the machine runs in real time, as a service runs it: a pump thread
    // services the USB bus whenever a connected device changes or time brings its next
    // event, and waits and delays only sleep on the clock (a signal ends them early),
    // leaving the bus to the pump and the work items to the system worker. Call before
    // the first device is plugged, with a clock that is the machine's real time. Tests keep
    // the default, in which waiting threads settle the system themselves (and time may be
    // virtual).
    void RunInRealTime();
    bool RealTime() const { return real_time_.load(); }
    // Real time: the pump services the bus soon (devices' change listeners call it).
    void WakeBusPump();

    // Lets the system settle: services the USB bus and waits for the system worker until
    // no transfer moves and no work item is queued or running (a work item blocked in a
    // wait without time-out counts as settled). Call from a thread other than the worker.
    // In real time it waits only until the system worker is idle once.
    void DrainWorkItems();
    // Lets `ms` milliseconds of system time pass, settling at every moment a connected USB
    // device changes (a character arrives) and at the end. Sleeps on the clock.
    void RunFor(std::int64_t ms);

    std::size_t OutstandingIrps() const;
    std::size_t LiveDeviceObjects() const;  // created and not yet freed
    std::size_t OpenHandles() const;
    // What drivers hold: pool and heap blocks, IRPs, device objects, registry handles; one
    // line per kind that is not zero. Empty when nothing is left.
    std::string LeakReport() const;
    // The IRP allocation `skip` allocations from now fails once (0: the next one).
    void FailIrpAllocation(int skip = 0);

    // Lets `ms` of system time pass for the calling thread, in steps that end where a
    // connected USB device changes; after each step the bus is serviced and, on a thread
    // other than the system worker, the system settles (DrainWorkItems). Returns true as
    // soon as `done` (if given, checked after each step) holds. KeDelayExecutionThread and
    // timed waits run on it.
    bool PassTime(std::int64_t ms, const std::function<bool()>& done);

    // Kernel parts used by the kernel routines.
    Dispatcher& Sync() { return *dispatcher_; }
    ObjectTable& Objects() { return *objects_; }
    HandleTable& Handles() { return *handles_; }
    WorkQueue& Work() { return *work_; }

private:
    Clock& clock_;
    registry::RegistryStore& registry_;
    BlockTracker pool_;
    BlockTracker vmm_heap_;
    DebugSink debug_;
    VxdDirectory vxd_;
    std::unique_ptr<WorkQueue> work_;
    std::unique_ptr<Dispatcher> dispatcher_;
    std::unique_ptr<ObjectTable> objects_;
    std::unique_ptr<HandleTable> handles_;
    std::unique_ptr<PnpManager> pnp_;
    std::unique_ptr<UsbBus> usb_;
    std::unique_ptr<BusPump> pump_;
    std::atomic<bool> real_time_{false};
};

}  // namespace platform::wdm
