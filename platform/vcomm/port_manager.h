#pragma once
// The serial port manager stand-in. It plays the part of the serial port manager and of
// the companion port driver that knows a port driver's device block: it owns one PORT_INFO
// record per open port, obtains the port function table and the open routine through the
// device block's share service, opens a port by its COM name, hands out the port
// functions, receives the notifications, and tells the port's owner when the port's
// device object goes away.
//
// Port functions run in the caller's thread. Waiting for the port (data, events, room in
// the transmit queue) lets system time pass on the kernel stand-in, so that transfers and
// work items proceed; with a VirtualClock every wait is deterministic.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcomm/port_gate.h"
#include "platform/vcomm/port_info.h"
#include "platform/wdm/kernel.h"

namespace platform::vcomm {

class PortManager;

// One open port.
class Port {
public:
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    PORT_INFO& Record() { return slot_.record; }
    const PORT_FUNCTIONS& Functions() const { return *slot_.record.PortFunctions; }
    const std::string& Name() const { return name_; }

    // Gives the port record queues of these sizes (owned by this object).
    bool SetupQueues(ULONG rx_size, ULONG tx_size);
    // The transmit notification comes when fewer than `count` bytes wait to be sent (1
    // after opening: when the queue ran empty).
    bool SetTransmitTrigger(ULONG count);
    // Closes the port through the close port function (once; the destructor closes too).
    void Close();
    bool IsOpen() const { return open_; }
    // True once the port driver reported the port's device object removed.
    bool Removed() const { return removed_.load(); }

    // Words of the record that the port driver or-s into on its own threads, read
    // atomically: the comm errors not yet cleared, and the detected events.
    ULONG CommErrors() {
        return std::atomic_ref<ULONG>(slot_.record.CommError).load(std::memory_order_acquire);
    }
    ULONG DetectedEvents() {
        return std::atomic_ref<ULONG>(slot_.record.DetectedEvents).load(std::memory_order_acquire);
    }

    // Notifications received, per code (receive, transmit, event).
    std::uint32_t Notifications(ULONG code) const;

    // Lets system time pass until `done` holds or `ms` milliseconds have passed (a
    // negative `ms` waits without limit). True when `done` held.
    bool WaitFor(std::int64_t ms, const std::function<bool()>& done);
    std::int64_t NowMs() const;

private:
    friend class PortManager;
    Port(PortManager& manager, std::string name, std::function<void()> on_remove,
         std::function<void()> on_notify);
    // Ends the waits of threads sleeping on the port (real time only: a settling kernel
    // looks again anyway).
    void WakeWaiters();
    static void Notify(PORT_INFO* record, ULONG reference_data, ULONG code, ULONG events);
    static void Removal(PORT_INFO* record);

    // The port driver's callbacks get only the record; the record starts the slot, which
    // names its port.
    struct RecordSlot {
        PORT_INFO record;
        Port* owner;
    };
    static Port& OwnerOf(PORT_INFO* record);

    RecordSlot slot_{};
    PortManager& manager_;
    std::string name_;
    std::function<void()> on_remove_;
    std::function<void()> on_notify_;
    std::vector<UCHAR> rx_queue_;
    std::vector<UCHAR> tx_queue_;
    bool open_ = false;
    std::atomic<bool> removed_{false};
    std::atomic<std::uint32_t> notifications_[3] = {};
};

class PortManager {
public:
    // Default queue sizes of a newly opened port.
    static constexpr ULONG kDefaultQueueSize = 4096;
    // Service number of the port driver's share service in its device block.
    static constexpr ULONG kSharePortInfoService = 1;

    // Ports of the port driver whose VxD device block is named `driver_block`.
    PortManager(wdm::Kernel& kernel, std::string driver_block);

    // Opens the port named `com_name` ("COM3"; letters without case): shares the port
    // information with the port driver, calls its open routine, gives the port its queues
    // and registers the notifications. Null when the port driver is missing, no port has
    // that name, the port is already open here, or the open fails. `on_remove` runs when
    // the port's device object is removed, `on_notify` after every notification the port
    // driver sends (on the driver's threads: both must only wake their owner).
    std::unique_ptr<Port> Open(std::string_view com_name, std::function<void()> on_remove = {},
                               std::function<void()> on_notify = {});
    bool IsOpen(std::string_view com_name) const;

    // Every open of a port runs under this lock, and every close shared (closes run side
    // by side). Whoever adds, removes, stops or starts port devices takes it too, so that
    // no open or close runs into that work (a port driver starting a port whose device goes
    // away meanwhile would work on a deleted device). It may be taken again by the thread
    // that holds it.
    PortGate& OpenLock() { return open_lock_; }

    wdm::Kernel& Kernel() { return kernel_; }

private:
    friend class Port;
    void Forget(const std::string& name);

    wdm::Kernel& kernel_;
    const std::string driver_block_;
    mutable std::mutex mutex_;
    std::set<std::string> open_;
    PortGate open_lock_;
};

}  // namespace platform::vcomm
