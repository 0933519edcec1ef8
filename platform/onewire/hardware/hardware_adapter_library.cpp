#include "platform/onewire/hardware/hardware_adapter_library.h"

#include <system_error>

#include "platform/onewire/hardware/serial_device_path.h"

namespace platform::onewire {

HardwareAdapterLibrary::HardwareAdapterLibrary(std::filesystem::path device_dir)
    : device_dir_(std::move(device_dir)) {}

std::int32_t HardwareAdapterLibrary::OpenSession(std::int16_t port, std::int16_t adapter_type) {
    if (adapter_type == kAdapterLpt || adapter_type == kAdapterUsb) {
        return kSessionDriverMissing;
    }
    return sessions_.Open({port, adapter_type});
}

void HardwareAdapterLibrary::EndSession(std::int32_t session) {
    sessions_.End(session);
}

std::int16_t HardwareAdapterLibrary::SetupAdapter(std::int32_t session) {
    const auto info = sessions_.Find(session);
    if (!info) return kInvalidSession;
    if (info->adapter_type != kAdapterCom && info->adapter_type != kAdapterComVersion1) {
        return kSetupWrongAdapter;
    }
    const std::filesystem::path device = SerialDevicePath(info->port, device_dir_);
    std::error_code error;
    if (device.empty() || !std::filesystem::exists(device, error)) return kSetupPortMissing;
    return kSetupAdapterLinkError;
}

std::int16_t HardwareAdapterLibrary::FindNextDevice(std::int32_t session, AdapterState&) {
    return NoAnswer(session);
}

std::int16_t HardwareAdapterLibrary::RomData(std::int32_t session, AdapterState&, RomWords&) {
    return NoAnswer(session);
}

std::int16_t HardwareAdapterLibrary::AccessDevice(std::int32_t session, AdapterState&) {
    return NoAnswer(session);
}

std::int16_t HardwareAdapterLibrary::BlockWithReset(std::int32_t session, std::uint8_t*,
                                                    std::int16_t) {
    return NoAnswer(session);
}

std::int16_t HardwareAdapterLibrary::Block(std::int32_t session, std::uint8_t*, std::int16_t) {
    return NoAnswer(session);
}

std::int16_t HardwareAdapterLibrary::CheckLine(std::int32_t session, std::int16_t, std::int16_t) {
    return NoAnswer(session);
}

std::int16_t HardwareAdapterLibrary::CheckLineState(std::int32_t session, AdapterState&) {
    return NoAnswer(session);
}

void HardwareAdapterLibrary::PrepareLine(std::int32_t, AdapterState&) {}

std::int16_t HardwareAdapterLibrary::NoAnswer(std::int32_t session) const {
    return sessions_.Find(session) ? 0 : kInvalidSession;
}

}  // namespace platform::onewire
