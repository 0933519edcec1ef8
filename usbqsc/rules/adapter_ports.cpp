/*
 * Looks up the adapter's ports in the instance keys 0 to kInstanceKeyCount-1, each through
 * PortNameOf. The results give the list of port names, a port's software key path, or its instance
 * key path. Each call reopens the keys, so answers reflect the registry at the time of the call.
 */
#include "usbqsc/rules/adapter_ports.h"

#include <optional>

#include "usbqsc/rules/registry_key.h"
#include "usbqsc/rules/registry_layout.h"

namespace usbqsc {

namespace {

// PORTNAME of instance key `n`, when the key and the value are there.
std::optional<std::string> PortNameOf(platform::registry::RegistryStore& store, int n) {
    auto key = RegistryKey::Open(store, InstanceKeyPath(n));
    std::string name;
    if (!key || !key->QueryString("PORTNAME", &name, kNameBufferSize)) return std::nullopt;
    return name;
}

}  // namespace

std::vector<std::string> ScanAdapterPorts(platform::registry::RegistryStore& store) {
    std::vector<std::string> names;
    for (int n = 0; n < kInstanceKeyCount; ++n) {
        if (auto name = PortNameOf(store, n)) names.push_back(std::move(*name));
    }
    return names;
}

bool FindPortSoftwareKey(platform::registry::RegistryStore& store, std::string_view port_name,
                         std::string* key_path) {
    for (int n = 0; n < kInstanceKeyCount; ++n) {
        // nullopt compares unequal to any name, so instance keys without a PORTNAME are skipped.
        if (PortNameOf(store, n) != port_name) continue;
        auto key = RegistryKey::Open(store, InstanceKeyPath(n));
        std::string driver;
        if (key && key->QueryString("Driver", &driver, kNameBufferSize)) {
            *key_path = kClassRoot + driver;
            return true;
        }
    }
    return false;
}

std::string FindPortInstanceKey(platform::registry::RegistryStore& store,
                                std::string_view port_name) {
    for (int n = 0; n < kInstanceKeyCount; ++n) {
        if (PortNameOf(store, n) == port_name) return InstanceKeyPath(n);
    }
    return {};
}

}  // namespace usbqsc
