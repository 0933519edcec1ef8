#include "platform/onewire/hardware/hardware_adapter_library.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <span>

#include "platform/clock/system_clock.h"
#include "platform/onewire/hardware/libusb_transport.h"
#include "platform/onewire/hardware/line_driver_master.h"
#include "platform/onewire/hardware/passive_master.h"
#include "platform/onewire/hardware/usb_bridge_master.h"
#include "platform/onewire/rom_commands.h"
#include "platform/onewire/rom_search.h"

namespace platform::onewire {
namespace {

constexpr char kLptBrief[] = "адаптеры LPT в Linux не поддерживаются";
constexpr char kLptNotice[] =
    "LPT 1-Wire adapters are not available on Linux: choose a COM or USB adapter in the "
    "settings.";
constexpr char kUsbAccessBrief[] = "нет прав на USB-адаптер (правило udev)";
constexpr char kUsbAccessNotice[] =
    "No permission to use the USB 1-Wire adapter (USB ID 04fa:2490). Add the line\n"
    "  SUBSYSTEM==\"usb\", ATTR{idVendor}==\"04fa\", ATTR{idProduct}==\"2490\", "
    "MODE=\"0660\", GROUP=\"plugdev\"\n"
    "to /etc/udev/rules.d/60-zmt2-onewire.rules, run \"sudo udevadm control "
    "--reload-rules\", make sure the user is in the group plugdev, and plug the adapter in "
    "again.";
constexpr char kUsbBusyBrief[] = "USB-адаптер занят другой программой";
constexpr char kUsbBusyNotice[] = "The USB 1-Wire adapter is in use by another program.";

std::string PortText(std::int16_t port, const std::filesystem::path& device) {
    return "COM" + std::to_string(port) + " (" + device.string() + ")";
}

}  // namespace

HardwareAdapterLibrary::HardwareAdapterLibrary(HardwareOptions options)
    : options_(std::move(options)),
      clock_(options_.clock != nullptr ? *options_.clock : platform::SystemClock::Instance()) {
    if (!options_.usb) {
        options_.usb = [] { return std::make_unique<LibusbTransport>(); };
    }
    if (!options_.notice) {
        options_.notice = [](const std::string& text) { std::cerr << "ZMT2: " << text << '\n'; };
    }
}

HardwareAdapterLibrary::~HardwareAdapterLibrary() = default;

std::int32_t HardwareAdapterLibrary::OpenSession(std::int16_t port, std::int16_t adapter_type) {
    {
        std::lock_guard lock(mutex_);
        brief_notice_.clear();
    }
    if (adapter_type == kAdapterLpt) {
        Notice(kLptBrief, kLptNotice);
        return kSessionDriverMissing;
    }
    const std::int32_t session = sessions_.Open({port, adapter_type});
    std::lock_guard lock(mutex_);
    links_[session] = std::make_shared<Link>(Link{{port, adapter_type}, nullptr});
    return session;
}

void HardwareAdapterLibrary::EndSession(std::int32_t session) {
    sessions_.End(session);
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(mutex_);
        const auto found = links_.find(session);
        if (found == links_.end()) return;
        link = std::move(found->second);
        links_.erase(found);
    }
    // The port closes here, or when a call still running in the session returns.
}

std::shared_ptr<HardwareAdapterLibrary::Link> HardwareAdapterLibrary::Find(
    std::int32_t session) const {
    std::lock_guard lock(mutex_);
    const auto found = links_.find(session);
    return found == links_.end() ? nullptr : found->second;
}

void HardwareAdapterLibrary::Notice(const std::string& brief, const std::string& full) {
    {
        std::lock_guard lock(mutex_);
        brief_notice_ = brief;
        if (full == last_notice_) return;
        last_notice_ = full;
    }
    options_.notice(full);
}

std::string HardwareAdapterLibrary::LastNotice() const {
    std::lock_guard lock(mutex_);
    return brief_notice_;
}

std::int16_t HardwareAdapterLibrary::Up(Link& link) {
    if (link.master && !link.master->Failed()) return kSetupReady;
    if (link.tried) return link.failure;
    link.tried = true;
    link.failure = BringUp(link);
    if (link.failure == kSetupReady) {
        link.failure = kSetupAdapterLinkError;  // what a later failure of the adapter is
        std::lock_guard lock(mutex_);
        last_notice_.clear();
        return kSetupReady;
    }
    return link.failure;
}

std::int16_t HardwareAdapterLibrary::BringUp(Link& link) {
    if (link.info.adapter_type == kAdapterCom || link.info.adapter_type == kAdapterComVersion1) {
        return UpSerial(link);
    }
    if (link.info.adapter_type == kAdapterUsb) return UpUsb(link);
    return kSetupWrongAdapter;
}

std::int16_t HardwareAdapterLibrary::UpSerial(Link& link) {
    const auto device = platform::ports::PortDiscovery(options_.ports).ComDevice(link.info.port);
    if (!device) return kSetupPortMissing;
    std::unique_ptr<LineMaster> master;
    SerialLine::Status status = SerialLine::Status::Failed;
    if (link.info.adapter_type == kAdapterCom) {
        auto line_driver = std::make_unique<LineDriverMaster>(clock_, options_.answer_timeout_ms);
        status = line_driver->BringUp(*device);
        master = std::move(line_driver);
    } else {
        auto passive = std::make_unique<PassiveMaster>(clock_, options_.answer_timeout_ms);
        status = passive->BringUp(*device);
        master = std::move(passive);
    }
    switch (status) {
        case SerialLine::Status::Ok:
            link.master = std::move(master);
            return kSetupReady;
        case SerialLine::Status::Missing:
            return kSetupPortMissing;
        case SerialLine::Status::Busy:
            Notice("COM" + std::to_string(link.info.port) + " занят другой программой",
                   PortText(link.info.port, *device) + " is in use by another program.");
            return kSetupPortNotInitialised;
        case SerialLine::Status::NoAccess:
            Notice("нет прав на COM" + std::to_string(link.info.port) + " (группа dialout)",
                   "No permission to open " + PortText(link.info.port, *device) +
                       ": add the user to the group that owns it (usually dialout: \"sudo usermod "
                       "-aG dialout $USER\") and log in again.");
            return kSetupPortNotInitialised;
        case SerialLine::Status::Failed:
            break;
    }
    return kSetupAdapterLinkError;
}

std::int16_t HardwareAdapterLibrary::UpUsb(Link& link) {
    auto master =
        std::make_unique<UsbBridgeMaster>(options_.usb(), clock_, options_.answer_timeout_ms);
    switch (master->BringUp()) {
        case UsbTransport::Status::Ok:
            link.master = std::move(master);
            return kSetupReady;
        case UsbTransport::Status::NotFound:
        case UsbTransport::Status::Gone:
            return kSetupPortMissing;
        case UsbTransport::Status::NoAccess:
            Notice(kUsbAccessBrief, kUsbAccessNotice);
            return kSetupPortNotInitialised;
        case UsbTransport::Status::Busy:
            Notice(kUsbBusyBrief, kUsbBusyNotice);
            return kSetupPortNotInitialised;
        case UsbTransport::Status::TimedOut:
        case UsbTransport::Status::Failed:
            break;
    }
    return kSetupAdapterLinkError;
}

std::int16_t HardwareAdapterLibrary::SetupAdapter(std::int32_t session) {
    const auto link = Find(session);
    if (!link) return kInvalidSession;
    const std::int16_t up = Up(*link);
    if (up != kSetupReady) return up;
    switch (link->master->Reset()) {
        case LineReset::Shorted:
            return kSetupLineShorted;
        case LineReset::AdapterFailed:
            return kSetupAdapterLinkError;
        case LineReset::Presence:
        case LineReset::NoPresence:
            break;
    }
    return kSetupReady;
}

std::int16_t HardwareAdapterLibrary::FindNextDevice(std::int32_t session, AdapterState& state) {
    const auto link = Find(session);
    if (!link) return kInvalidSession;
    SearchState search = LoadSearchState(state);
    const bool found = SearchNext(
        [&](const Rom& path, int last_discrepancy, int& last_zero) -> std::optional<Rom> {
            if (Up(*link) != kSetupReady) return std::nullopt;
            return link->master->Search(path, last_discrepancy, last_zero);
        },
        search);
    StoreSearchState(search, state);
    return found ? 1 : 0;
}

std::int16_t HardwareAdapterLibrary::RomData(std::int32_t session, AdapterState& state,
                                             RomWords& rom) {
    if (!Find(session)) return kInvalidSession;
    ExchangeRom(state, rom);
    return 1;
}

std::int16_t HardwareAdapterLibrary::AccessDevice(std::int32_t session, AdapterState& state) {
    const auto link = Find(session);
    if (!link) return kInvalidSession;
    if (Up(*link) != kSetupReady || link->master->Reset() != LineReset::Presence) return 0;
    std::array<std::uint8_t, 9> select{kMatchRom};
    const Rom rom = LoadSearchState(state).rom;
    std::copy(rom.begin(), rom.end(), select.begin() + 1);
    return link->master->Touch(select) ? 1 : 0;
}

std::int16_t HardwareAdapterLibrary::BlockWithReset(std::int32_t session, std::uint8_t* buffer,
                                                    std::int16_t length) {
    const auto link = Find(session);
    if (!link) return kInvalidSession;
    if (buffer == nullptr || length <= 0 || Up(*link) != kSetupReady ||
        link->master->Reset() != LineReset::Presence) {
        return 0;
    }
    return link->master->Touch(std::span(buffer, static_cast<std::size_t>(length))) ? length : 0;
}

std::int16_t HardwareAdapterLibrary::Block(std::int32_t session, std::uint8_t* buffer,
                                           std::int16_t length) {
    const auto link = Find(session);
    if (!link) return kInvalidSession;
    if (buffer == nullptr || length <= 0 || Up(*link) != kSetupReady) return 0;
    return link->master->Touch(std::span(buffer, static_cast<std::size_t>(length))) ? length : 0;
}

std::int16_t HardwareAdapterLibrary::CheckLine(std::int32_t session, std::int16_t, std::int16_t) {
    const auto link = Find(session);
    if (!link) return kInvalidSession;
    return Up(*link) == kSetupReady ? 1 : 0;
}

std::int16_t HardwareAdapterLibrary::CheckLineState(std::int32_t session, AdapterState&) {
    return CheckLine(session, 1, 0);
}

void HardwareAdapterLibrary::PrepareLine(std::int32_t session, AdapterState&) {
    if (const auto link = Find(session)) Up(*link);
}

}  // namespace platform::onewire
