/*
 * Implements the Kernel that kernel routines reach through Current(). The constructor registers it
 * as the one live instance in a process-wide atomic. It then builds the work queue first, because
 * the dispatcher is built on it, followed by the tables, the PnP manager and the USB bus, both of
 * which take the Kernel itself. Time advances through PassTime, which RunFor and timed waits use.
 * Outside real time, PassTime settles the system with DrainWorkItems between steps; in real time a
 * BusPump services the bus and callers only sleep.
 */
#include "platform/wdm/kernel.h"

#include <algorithm>
#include <atomic>
#include <map>

#include "platform/wdm/dispatcher.h"
#include "platform/wdm/handle_table.h"
#include "platform/wdm/object_table.h"
#include "platform/wdm/thread_state.h"
#include "platform/wdm/work_queue.h"

namespace platform::wdm {

namespace {

// Holds the one live Kernel: the constructor sets it with a compare-exchange and the destructor
// clears it.
std::atomic<Kernel*> current_kernel{nullptr};

// Rounds before DrainWorkItems gives up on a system that never settles.
constexpr int kSettleRounds = 100000;

// Groups blocks by tag and appends one line: the kind, then each tag in sorted order with its
// count and summed bytes. For example, two 'Tag' blocks of 16 and 32 bytes give " 'Tag' x2 (48
// bytes)". An empty list appends nothing.
void ReportBlocks(const char* kind, const std::vector<TrackedBlock>& blocks, std::string* report) {
    if (blocks.empty()) return;
    std::map<std::string, std::pair<std::size_t, std::size_t>> by_tag;
    for (const TrackedBlock& block : blocks) {
        ++by_tag[block.tag].first;
        by_tag[block.tag].second += block.bytes;
    }
    *report += kind;
    for (const auto& [tag, count] : by_tag) {
        *report += " '" + tag + "' x" + std::to_string(count.first) + " (" +
                   std::to_string(count.second) + " bytes)";
    }
    *report += "\n";
}

// Zero appends nothing, so a kernel with nothing left yields an empty report.
void ReportCount(const char* kind, std::size_t count, std::string* report) {
    if (count > 0) *report += std::string(kind) + ": " + std::to_string(count) + "\n";
}

}  // namespace

Kernel::Kernel(Clock& clock, registry::RegistryStore& registry)
    : clock_(clock), registry_(registry) {
    // The exchange fails when another Kernel is already registered, and that stops the system
    // rather than letting two kernels share the global.
    Kernel* expected = nullptr;
    if (!current_kernel.compare_exchange_strong(expected, this)) {
        WdmBugCheck("a second Kernel was created while one is alive");
    }
    work_ = std::make_unique<WorkQueue>();
    dispatcher_ = std::make_unique<Dispatcher>(*work_);
    objects_ = std::make_unique<ObjectTable>();
    handles_ = std::make_unique<HandleTable>();
    pnp_ = std::make_unique<PnpManager>(*this);
    usb_ = std::make_unique<UsbBus>(*this);
}

// Stops the pump and the worker thread before the USB bus and PnP manager are destroyed. The
// global is cleared last, so Current() still finds this kernel while they tear down.
Kernel::~Kernel() {
    if (pump_) pump_->Stop();
    work_->Stop();
    usb_.reset();
    pnp_.reset();
    current_kernel = nullptr;
}

Kernel& Kernel::Current() {
    Kernel* kernel = current_kernel.load();
    if (kernel == nullptr) WdmBugCheck("kernel routine called while no Kernel exists");
    return *kernel;
}

// A second call keeps the existing pump.
void Kernel::RunInRealTime() {
    if (RealTime()) return;
    pump_ = std::make_unique<BusPump>(clock_, *usb_);
    real_time_ = true;
}

void Kernel::WakeBusPump() {
    if (pump_) pump_->Wake();
}

void Kernel::DrainWorkItems() {
    if (CurrentThread().is_worker) WdmBugCheck("DrainWorkItems called on the system worker");
    if (RealTime()) {
        // Traffic on other devices may never stop; the pump moves it.
        work_->WaitIdle();
        return;
    }
    // Settled means a round in which the bus moved nothing and the worker finished no item since
    // the previous round. For example, finished counts 5 then 7 force another round, while 7 then
    // 7 with no bus movement returns.
    std::uint64_t seen = work_->Finished();
    for (int round = 0; round < kSettleRounds; ++round) {
        const bool moved = usb_->Service();
        work_->WaitIdle();
        const std::uint64_t finished = work_->Finished();
        if (!moved && finished == seen) return;
        seen = finished;
    }
    // Reached only after kSettleRounds rounds that each moved a transfer or finished a work item.
    WdmBugCheck("the system does not settle: USB transfers or work items keep coming");
}

bool Kernel::PassTime(std::int64_t ms, const std::function<bool()>& done) {
    // Only a thread other than the system worker drains, because DrainWorkItems stops the system
    // on the worker; the worker services the bus alone.
    const bool settle = !CurrentThread().is_worker;
    // Negative ms count as zero, so done is checked once and the call returns.
    const std::int64_t target = clock_.TickMs() + std::max<std::int64_t>(ms, 0);
    if (RealTime()) {
        for (;;) {
            if (done && done()) return true;
            const std::int64_t now = clock_.TickMs();
            if (now >= target) return false;
            if (!done) {
                clock_.SleepFor(target - now);
                continue;
            }
            // The scope is opened and done rechecked before sleeping, so a signal that comes after
            // the first check can end this sleep through the token.
            Dispatcher::SleeperScope sleeper(*dispatcher_);
            if (done()) return true;
            clock_.SleepFor(target - now, sleeper.Token());
        }
    }
    for (;;) {
        if (settle) {
            DrainWorkItems();
        } else {
            usb_->Service();
        }
        if (done && done()) return true;
        const std::int64_t now = clock_.TickMs();
        if (now >= target) return false;
        std::int64_t until = target;
        // Shortens the step to the bus's next event, but always at least one tick ahead, so an
        // event already due cannot produce a zero-length sleep. For example, with now 10 and next
        // 8, until becomes 11.
        if (const auto next = usb_->NextEventTick(); next && *next < until) {
            until = std::max(*next, now + 1);
        }
        if (done) {
            Dispatcher::SleeperScope sleeper(*dispatcher_);
            if (done()) return true;
            clock_.SleepFor(until - now, sleeper.Token());
        } else {
            clock_.SleepFor(until - now);
        }
    }
}

// Without done, this returns only when the target tick is reached.
void Kernel::RunFor(std::int64_t ms) {
    PassTime(ms, {});
}

std::size_t Kernel::OutstandingIrps() const {
    return objects_->IrpCount();
}

std::size_t Kernel::LiveDeviceObjects() const {
    return objects_->LiveDevices();
}

std::size_t Kernel::OpenHandles() const {
    return handles_->Count();
}

std::string Kernel::LeakReport() const {
    std::string report;
    ReportBlocks("pool blocks:", pool_.Outstanding(), &report);
    ReportBlocks("VMM heap blocks:", vmm_heap_.Outstanding(), &report);
    ReportCount("IRPs", OutstandingIrps(), &report);
    ReportCount("device objects", LiveDeviceObjects(), &report);
    ReportCount("registry handles", OpenHandles(), &report);
    return report;
}

void Kernel::FailIrpAllocation(int skip) {
    objects_->FailIrpAllocation(skip);
}

}  // namespace platform::wdm
