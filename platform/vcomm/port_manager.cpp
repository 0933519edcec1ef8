// The serial port manager stand-in.
#include "platform/vcomm/port_manager.h"

#include <algorithm>
#include <cctype>
#include <shared_mutex>
#include <type_traits>

#include "platform/wdm/dispatcher.h"

namespace platform::vcomm {

namespace {

std::string Upper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// Maps the notification codes 1, 2 and 4 to the counter slots 0, 1 and 2; any other code gives -1,
// and the callers then count nothing.
int CodeIndex(ULONG code) {
    switch (code) {
        case CN_RECEIVE:
            return 0;
        case CN_TRANSMIT:
            return 1;
        case CN_EVENT:
            return 2;
        default:
            return -1;
    }
}

}  // namespace

Port::Port(PortManager& manager, std::string name, std::function<void()> on_remove,
           std::function<void()> on_notify)
    : manager_(manager),
      name_(std::move(name)),
      on_remove_(std::move(on_remove)),
      on_notify_(std::move(on_notify)) {
    // OwnerOf casts the driver's PORT_INFO pointer back to the slot, which works only because the
    // record starts a standard-layout slot.
    static_assert(std::is_standard_layout_v<RecordSlot>);
    slot_.owner = this;
    // The record points into name_, so the name the driver sees lives exactly as long as this
    // Port.
    slot_.record.PortName = name_.c_str();
    slot_.record.RemoveNotify = &Port::Removal;
}

Port::~Port() {
    Close();
}

Port& Port::OwnerOf(PORT_INFO* record) {
    return *reinterpret_cast<RecordSlot*>(record)->owner;
}

bool Port::SetupQueues(ULONG rx_size, ULONG tx_size) {
    // A new queue replaces the old one, which the driver stops using inside the call and
    // which is released after it. A size of 0 gives no queue: the driver keeps the one it
    // has, so that one stays too.
    std::vector<UCHAR> rx(rx_size);
    std::vector<UCHAR> tx(tx_size);
    // A failed Setup drops the new buffers and keeps the old queues, which the driver still uses.
    if (!Functions().Setup(&slot_.record, rx_size != 0 ? rx.data() : nullptr, rx_size,
                           tx_size != 0 ? tx.data() : nullptr, tx_size)) {
        return false;
    }
    // After the swap the old buffers sit in rx and tx and are freed when the method returns, once
    // the driver has let go of them.
    if (rx_size != 0) rx_queue_.swap(rx);
    if (tx_size != 0) tx_queue_.swap(tx);
    return true;
}

bool Port::SetTransmitTrigger(ULONG count) {
    return Functions().SetWriteCallBack(&slot_.record, count, &Port::Notify, 0) != FALSE;
}

void Port::Close() {
    // open_ makes a second Close a no-op; the destructor relies on this after an explicit Close or
    // a failed setup in Open.
    if (!open_) return;
    open_ = false;
    {
        // Shared, so several ports close at once, but never while an open or device work holds the
        // gate; Open's own failure path may close under its exclusive hold.
        std::shared_lock closing(manager_.OpenLock());
        Functions().Close(&slot_.record);
    }
    // The name is released only after the driver's close returns, so a new open of the same name
    // cannot overlap it.
    manager_.Forget(name_);
}

std::uint32_t Port::Notifications(ULONG code) const {
    const int index = CodeIndex(code);
    return index < 0 ? 0 : notifications_[index].load();
}

bool Port::WaitFor(std::int64_t ms, const std::function<bool()>& done) {
    if (ms >= 0) return manager_.Kernel().PassTime(ms, done);
    // Without a limit: in steps, so that time keeps moving.
    while (!manager_.Kernel().PassTime(1000, done)) {
    }
    return true;
}

std::int64_t Port::NowMs() const {
    return manager_.Kernel().SystemClock().TickMs();
}

void Port::WakeWaiters() {
    wdm::Kernel& kernel = manager_.Kernel();
    if (kernel.RealTime()) kernel.Sync().NotifyAll();
}

// Runs on the driver's threads: it counts the code, then runs the owner's callback, then wakes the
// port's waiters.
void Port::Notify(PORT_INFO* record, ULONG /*reference_data*/, ULONG code, ULONG /*events*/) {
    Port& port = OwnerOf(record);
    const int index = CodeIndex(code);
    if (index >= 0) ++port.notifications_[index];
    if (port.on_notify_) port.on_notify_();
    port.WakeWaiters();
}

void Port::Removal(PORT_INFO* record) {
    Port& port = OwnerOf(record);
    port.removed_ = true;
    if (port.on_remove_) port.on_remove_();
    port.WakeWaiters();
}

PortManager::PortManager(wdm::Kernel& kernel, std::string driver_block)
    : kernel_(kernel), driver_block_(std::move(driver_block)) {}

std::unique_ptr<Port> PortManager::Open(std::string_view com_name, std::function<void()> on_remove,
                                        std::function<void()> on_notify) {
    // Upper-casing makes "com3" and "COM3" one entry in open_.
    const std::string name = Upper(com_name);
    {
        std::lock_guard lock(mutex_);
        // The name is reserved before the gate is taken, so a second open of the same port fails
        // at once instead of waiting behind the first.
        if (open_.count(name) != 0) return nullptr;
        open_.insert(name);
    }
    // Held for the rest of Open, including the failure close below.
    std::lock_guard opening(open_lock_);
    std::unique_ptr<Port> port(new Port(*this, name, std::move(on_remove), std::move(on_notify)));
    PORT_INFO& record = port->Record();
    VXD_REGS regs{};
    // The share service gets the record's address in Eax and fills PortFunctions and OpenInit.
    regs.Eax = reinterpret_cast<ULONG_PTR>(&record);
    if (!kernel_.Vxd().CallService(driver_block_, kSharePortInfoService, regs) ||
        record.PortFunctions == nullptr || record.OpenInit == nullptr ||
        !record.OpenInit(&record)) {
        // A failed open may still have bound the record; closing releases what it started.
        if (record.PortFunctions != nullptr && record.PdoContext != nullptr) {
            record.PortFunctions->Close(&record);
        }
        // Releases the name reserved above.
        Forget(name);
        return nullptr;
    }
    // Set before the queues are set up, so that Close below really closes the driver's port if a
    // later step fails.
    port->open_ = true;
    const PORT_FUNCTIONS& functions = port->Functions();
    if (!port->SetupQueues(kDefaultQueueSize, kDefaultQueueSize) ||
        !functions.EnableNotification(&record, &Port::Notify, 0) ||
        !functions.SetReadCallBack(&record, 1, &Port::Notify, 0) ||
        !functions.SetWriteCallBack(&record, 1, &Port::Notify, 0)) {
        // The destructor of the discarded port then finds open_ false and does nothing more.
        port->Close();
        return nullptr;
    }
    return port;
}

bool PortManager::IsOpen(std::string_view com_name) const {
    std::lock_guard lock(mutex_);
    return open_.count(Upper(com_name)) != 0;
}

void PortManager::Forget(const std::string& name) {
    std::lock_guard lock(mutex_);
    open_.erase(name);
}

}  // namespace platform::vcomm
