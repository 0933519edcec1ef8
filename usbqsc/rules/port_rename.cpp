/*
 * Carries out a COM port rename and its follow-up. The driver is told first on the open port. Only
 * when it accepts do the serial device map and the matching instance key get the new name.
 * RestartAdapterDevice finds the adapter's port device among the present Ports devices and
 * restarts it, and InstancePathOfKey turns an instance key path into the instance path it expects.
 */
#include "usbqsc/rules/port_rename.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "usbqsc/rules/registry_key.h"
#include "usbqsc/rules/registry_layout.h"

namespace usbqsc {

namespace {

namespace cm = platform::commapi;

constexpr std::string_view kEnumRoot = "HKLM\\Enum\\";
// The name buffers of the control code: 256 UTF-16 units.
constexpr std::size_t kNameUnits = 256;

bool TellDriver(cm::CommApi& comm, const std::string& current, const std::string& new_name,
                RenameOutcome* outcome) {
    // The port is opened in the device namespace, as "\\.\" followed by the COM name.
    cm::HANDLE port = comm.CreateFile("\\\\.\\" + current);
    if (port == cm::INVALID_HANDLE_VALUE) {
        *outcome = RenameOutcome::NotOpened;
        return false;
    }
    std::array<char16_t, kNameUnits> name{};
    std::array<char16_t, kNameUnits> answer{};
    // Each byte becomes one UTF-16 unit, and at most 255 are copied, so the last unit always stays
    // the zero terminator.
    std::copy_n(new_name.begin(), std::min(new_name.size(), kNameUnits - 1), name.begin());
    cm::DWORD returned = 0;
    // The driver takes the first 14 bytes whatever sizes it is given; the sizes given are
    // those of the buffers, so that nothing between here and the driver cuts the name.
    const bool taken = comm.DeviceIoControl(port, IOCTL_SERIAL_COM_CHANGE_VELQUIN, name.data(),
                                            sizeof name, answer.data(), sizeof answer, &returned);
    // The port is closed before the registry is touched, whether or not the driver took the name.
    comm.CloseHandle(port);
    *outcome = taken ? RenameOutcome::Renamed : RenameOutcome::Refused;
    return taken;
}

void UpdateSerialDeviceMap(platform::registry::RegistryStore& store, const std::string& current,
                           const std::string& new_name) {
    auto map = RegistryKey::Open(store, kSerialDeviceMap);
    // The old value is deleted only after the new one is set, so a failed set leaves the map
    // holding the old name.
    if (map && map->SetString(new_name, new_name)) map->DeleteValue(current);
}

void UpdateInstanceKey(platform::registry::RegistryStore& store, const std::string& current,
                       const std::string& new_name) {
    for (int n = 0; n < kInstanceKeyCount; ++n) {
        auto key = RegistryKey::Open(store, InstanceKeyPath(n));
        std::string name;
        // A missing key, a PORTNAME that cannot be read or does not fit 100 bytes, or a different
        // name moves on to the next key.
        if (!key || !key->QueryString("PORTNAME", &name, kNameBufferSize) || name != current) {
            continue;
        }
        // The search stops at the first key where both writes succeed; if one of them fails, later
        // keys with the same PORTNAME are still tried.
        if (key->SetString("PORTNAME", new_name) &&
            key->SetString("FRIENDLYNAME", kFriendlyNamePrefix + new_name)) {
            return;
        }
    }
}

bool SameText(std::string_view a, std::string_view b) {
    // Lengths are compared first, so strncasecmp over a.size() never reads past the end of b.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

RenameOutcome RenameComPort(cm::CommApi* comm, platform::registry::RegistryStore& store,
                            const std::string& current, const std::string& new_name) {
    RenameOutcome outcome = RenameOutcome::NotOpened;
    // With a null `comm`, the outcome stays NotOpened; otherwise TellDriver has set it.
    if (comm == nullptr || !TellDriver(*comm, current, new_name, &outcome)) return outcome;
    UpdateSerialDeviceMap(store, current, new_name);
    UpdateInstanceKey(store, current, new_name);
    return outcome;
}

bool RestartAdapterDevice(platform::setupapi::SetupApi* setup, std::string_view instance_path) {
    if (setup == nullptr) return false;
    const auto devices = setup->PresentDevices(platform::setupapi::kPortsClass);
    if (!devices) return false;
    const std::string_view prefix = kPortHardwareId;
    for (const platform::setupapi::DeviceInfo& device : *devices) {
        // A device with no hardware IDs ends the whole search, not only the check of that device.
        if (device.hardware_ids.empty()) break;
        std::string id = device.hardware_ids.front();
        // Only the first hardware ID is upper-cased, so the upper-case prefix matches it in any
        // case.
        std::transform(id.begin(), id.end(), id.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (id.compare(0, prefix.size(), prefix) == 0 &&
            SameText(device.instance_path, instance_path)) {
            return setup->RestartDevice(device.instance_path);
        }
    }
    return false;
}

std::string InstancePathOfKey(std::string_view instance_key) {
    // The root is matched without case, so "hklm\enum\A\B" gives "A\B"; a shorter key or any other
    // root gives an empty string.
    if (instance_key.size() < kEnumRoot.size() ||
        !SameText(instance_key.substr(0, kEnumRoot.size()), kEnumRoot)) {
        return {};
    }
    return std::string(instance_key.substr(kEnumRoot.size()));
}

}  // namespace usbqsc
