#pragma once
// The machine both driver benchmarks measure: the driver on a virtual clock with one
// four-port adapter plugged in, its first ports set to the largest transmit transfers the
// driver takes. System time is virtual, so the figures are the stack's own cost.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/clock/virtual_clock.h"
#include "platform/registry/registry_store.h"
#include "platform/usbsim/bridge_chip.h"
#include "usbqsd/contexts.h"
#include "usbqsd/machine/driver_machine.h"

namespace usbqsd::bench {

class BenchAdapter {
public:
    explicit BenchAdapter(int ports)
        : store(platform::registry::RegistryStore::OpenInMemory()),
          chip(clock),
          machine(clock, *store) {
        platform::wdm::DeviceNode* adapter = machine.Plug(chip);
        if (adapter == nullptr) return;
        const auto& children = adapter->Children();
        for (int i = 0; i < ports && i < static_cast<int>(children.size()); ++i) {
            store->SetValue(children[i]->SoftwareKey(), "RegUsbTxPktSize",
                            platform::registry::Value(std::uint32_t{4096}));
            ports_.push_back(PdoContextOf(children[i]->Pdo()));
        }
    }

    // The ports set up, in creation order; none when the adapter did not start.
    const std::vector<PDO_CONTEXT*>& Ports() const { return ports_; }

    platform::VirtualClock clock;
    std::unique_ptr<platform::registry::RegistryStore> store;
    platform::usbsim::BridgeChip chip;  // outlives the machine, which unplugs it
    DriverMachine machine;

private:
    std::vector<PDO_CONTEXT*> ports_;
};

}  // namespace usbqsd::bench
