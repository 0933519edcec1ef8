/*
 * Carries out the library's session calls on real adapters. Each session gets a Link that, on the
 * first call needing the line, borrows the one adapter the library keeps open or brings a new one
 * up. Lend, GiveBack and the idle closer thread pass the kept adapter around under mutex_, with
 * lent_ marking that a session holds it; an adapter closes when its last reference is dropped,
 * done outside the lock. Serial adapters are found through port discovery and remember per port
 * the baud that worked; USB adapters come from the transport factory. Block calls after an
 * announced log read go through LogRead, which may switch the line to overdrive.
 */
#include "platform/onewire/hardware/hardware_adapter_library.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iostream>
#include <span>
#include <utility>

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

constexpr int kStartBaud = 9600;
constexpr int kFastBaud = 115200;
// How often the idle closer looks at the kept adapter.
constexpr std::chrono::milliseconds kIdleLook{250};

std::string PortText(std::int16_t port, const std::filesystem::path& device) {
    return "COM" + std::to_string(port) + " (" + device.string() + ")";
}

}  // namespace

// Fills in defaults for the USB transport factory and the notice sink, so later code calls both
// without checking.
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

HardwareAdapterLibrary::~HardwareAdapterLibrary() {
    std::map<std::int32_t, std::shared_ptr<Link>> links;
    {
        std::lock_guard lock(mutex_);
        // Links are taken out under the lock and dropped outside it, because each Link's
        // destructor calls GiveBack, which takes mutex_ again.
        links.swap(links_);
    }
    links.clear();  // the sessions give their adapters back
    // The closer thread is stopped before kept_ is reset, so it no longer reads kept_ while it is
    // released here.
    if (idle_closer_.joinable()) {
        idle_closer_.request_stop();
        idle_closer_.join();
    }
    kept_.reset();  // the port closes
}

HardwareAdapterLibrary::Link::~Link() {
    // A Link that never got an adapter has nothing to give back.
    if (adapter) library.GiveBack(adapter);
}

std::int32_t HardwareAdapterLibrary::OpenSession(std::int16_t port, std::int16_t adapter_type) {
    std::shared_ptr<Adapter> other;
    {
        std::lock_guard lock(mutex_);
        brief_notice_.clear();
        wanted_ = {port, adapter_type};
        // Another adapter or port chosen: the kept one is let go (or, while a session still
        // has it, when that session is over).
        if (kept_ && !lent_ && !(kept_->info == wanted_)) other = std::move(kept_);
    }
    // The released adapter closes here, after the lock is dropped.
    other.reset();
    // LPT is refused before sessions_.Open is called, so no session is opened for it.
    if (adapter_type == kAdapterLpt) {
        Notice(kLptBrief, kLptNotice);
        return kSessionDriverMissing;
    }
    const std::int32_t session = sessions_.Open({port, adapter_type});
    std::lock_guard lock(mutex_);
    // The Link starts without an adapter; the first call that needs the line brings it up through
    // Up.
    links_[session] = std::make_shared<Link>(*this, SessionInfo{port, adapter_type});
    return session;
}

void HardwareAdapterLibrary::EndSession(std::int32_t session) {
    sessions_.End(session);
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(mutex_);
        const auto found = links_.find(session);
        if (found == links_.end()) return;
        // The link is destroyed when this returns, outside the lock; a call that already holds it
        // through Find keeps it, and the adapter, until that call returns.
        link = std::move(found->second);
        links_.erase(found);
    }
    // The adapter goes back here, or when a call still running in the session returns.
}

std::shared_ptr<HardwareAdapterLibrary::Link> HardwareAdapterLibrary::Find(
    std::int32_t session) const {
    std::lock_guard lock(mutex_);
    const auto found = links_.find(session);
    return found == links_.end() ? nullptr : found->second;
}

// The brief text always replaces the last one; the full text goes to the sink only when it differs
// from the last full text, so a failure repeated on every call is reported once. The sink runs
// outside the lock.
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
    if (link.adapter && !link.adapter->master->Failed()) return kSetupReady;
    // One bring-up is tried per link: later calls repeat its result without touching the port
    // again.
    if (link.tried) return link.failure;
    link.tried = true;
    link.failure = Lend(link);
    if (link.failure == kSetupReady) {
        link.failure = kSetupAdapterLinkError;  // what a later failure of the adapter is
        std::lock_guard lock(mutex_);
        // Cleared so the same full notice is reported again if the trouble returns after this
        // success.
        last_notice_.clear();
        return kSetupReady;
    }
    return link.failure;
}

std::int16_t HardwareAdapterLibrary::Lend(Link& link) {
    std::shared_ptr<Adapter> kept;
    {
        std::lock_guard lock(mutex_);
        // Another session of ours has it: it is as busy as for another program.
        if (lent_) return kSetupPortNotInitialised;
        // Set before the lock is dropped, so a second session's Lend meanwhile is refused.
        lent_ = true;
        kept = std::move(kept_);
    }
    // The kept adapter is reused only for the same port and type while it still answers; otherwise
    // it is dropped and a new one is brought up.
    if (kept && kept->info == link.info && StillThere(*kept)) {
        std::lock_guard lock(mutex_);
        kept_ = kept;
        link.adapter = std::move(kept);
        return kSetupReady;
    }
    kept.reset();  // closed before the port is opened again
    auto adapter = std::make_shared<Adapter>();
    adapter->info = link.info;
    const std::int16_t up = BringUp(*adapter);
    std::lock_guard lock(mutex_);
    // On failure lent_ is cleared for the next try, and the new adapter closes after the lock is
    // released, since locals are destroyed in reverse order.
    if (up != kSetupReady) {
        lent_ = false;
        return up;
    }
    kept_ = adapter;
    link.adapter = std::move(adapter);
    // Started with the first adapter that comes up, and runs until the library is destroyed.
    if (!idle_closer_.joinable()) {
        idle_closer_ = std::jthread([this](std::stop_token stop) { CloseWhenIdle(stop); });
    }
    return kSetupReady;
}

bool HardwareAdapterLibrary::StillThere(const Adapter& adapter) {
    // For serial adapters the port number is looked up again; a different device path means it
    // cannot be the same adapter. USB is checked only through the master.
    if (adapter.info.adapter_type != kAdapterUsb &&
        platform::ports::PortDiscovery(options_.ports).ComDevice(adapter.info.port) !=
            adapter.device) {
        return false;  // unplugged, or back on another device
    }
    return adapter.master->Alive();
}

void HardwareAdapterLibrary::GiveBack(const std::shared_ptr<Adapter>& adapter) {
    std::shared_ptr<Adapter> done;
    {
        std::lock_guard lock(mutex_);
        // A line driver that had trouble at the fast baud makes the next bring-up on this port
        // start at 9600.
        if (adapter->line_driver != nullptr && adapter->line_driver->TroubleAtSpeed()) {
            port_baud_[adapter->info.port] = kStartBaud;
        }
        if (kept_ != adapter) return;  // let go meanwhile: it goes with its last reference
        lent_ = false;
        // Starts the idle time the closer measures.
        idle_since_ = clock_.TickMs();
        // Moving kept_ into done makes the adapter close when done goes out of scope, after the
        // lock is released.
        if (adapter->master->Failed() || !(adapter->info == wanted_)) done = std::move(kept_);
    }
}

void HardwareAdapterLibrary::CloseWhenIdle(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        // The predicate is never true, so this only waits kIdleLook or until a stop is requested.
        idle_check_.wait_for(lock, stop, kIdleLook, [] { return false; });
        // Example: with idle_close_ms 2000, an adapter given back at tick 10000 is closed at the
        // first look at or after tick 12000.
        if (kept_ && !lent_ && clock_.TickMs() - idle_since_ >= options_.idle_close_ms) {
            std::shared_ptr<Adapter> idle = std::move(kept_);
            lock.unlock();
            // Released with the lock dropped, so closing the port does not hold up sessions.
            idle.reset();
            lock.lock();
        }
    }
}

std::int16_t HardwareAdapterLibrary::BringUp(Adapter& adapter) {
    const std::int16_t type = adapter.info.adapter_type;
    // Both serial types share the port lookup; any other type is refused as the wrong adapter.
    if (type == kAdapterCom || type == kAdapterComVersion1) return UpSerial(adapter);
    if (type == kAdapterUsb) return UpUsb(adapter);
    return kSetupWrongAdapter;
}

std::int16_t HardwareAdapterLibrary::UpSerial(Adapter& adapter) {
    const std::int16_t port = adapter.info.port;
    const auto device = platform::ports::PortDiscovery(options_.ports).ComDevice(port);
    if (!device) return kSetupPortMissing;
    adapter.device = *device;
    SerialLine::Status status = SerialLine::Status::Failed;
    if (adapter.info.adapter_type == kAdapterCom) {
        // The fast baud is tried unless a baud is remembered for this port; standard_speed forces
        // 9600 over both.
        int baud = kFastBaud;
        {
            std::lock_guard lock(mutex_);
            if (const auto known = port_baud_.find(port); known != port_baud_.end()) {
                baud = known->second;
            }
        }
        if (options_.standard_speed) baud = kStartBaud;
        auto line_driver = std::make_unique<LineDriverMaster>(clock_, options_.answer_timeout_ms);
        status = line_driver->BringUp(*device, baud);
        if (status == SerialLine::Status::Ok && !options_.standard_speed) {
            std::lock_guard lock(mutex_);
            // Remembers the baud the line driver reports after bring-up for the next bring-up on
            // this port.
            port_baud_[port] = line_driver->Baud();
        }
        // A non-owning pointer into master, kept for the baud check in GiveBack.
        adapter.line_driver = line_driver.get();
        adapter.master = std::move(line_driver);
    } else {
        auto passive = std::make_unique<PassiveMaster>(clock_, options_.answer_timeout_ms);
        status = passive->BringUp(*device);
        adapter.master = std::move(passive);
    }
    // Busy and NoAccess give the same code as another session holding the adapter; the notice
    // tells them apart.
    switch (status) {
        case SerialLine::Status::Ok:
            return kSetupReady;
        case SerialLine::Status::Missing:
            return kSetupPortMissing;
        case SerialLine::Status::Busy:
            Notice("COM" + std::to_string(port) + " занят другой программой",
                   PortText(port, *device) + " is in use by another program.");
            return kSetupPortNotInitialised;
        case SerialLine::Status::NoAccess:
            Notice("нет прав на COM" + std::to_string(port) + " (группа dialout)",
                   "No permission to open " + PortText(port, *device) +
                       ": add the user to the group that owns it (usually dialout: \"sudo usermod "
                       "-aG dialout $USER\") and log in again.");
            return kSetupPortNotInitialised;
        case SerialLine::Status::Failed:
            break;
    }
    return kSetupAdapterLinkError;
}

std::int16_t HardwareAdapterLibrary::UpUsb(Adapter& adapter) {
    auto master =
        std::make_unique<UsbBridgeMaster>(options_.usb(), clock_, options_.answer_timeout_ms);
    const UsbTransport::Status status = master->BringUp();
    adapter.master = std::move(master);
    // Mapped as for serial: not found or gone means port missing, access and busy give a notice,
    // the rest a link error.
    switch (status) {
        case UsbTransport::Status::Ok:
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

void HardwareAdapterLibrary::Standard(Link& link) {
    // Drops any log read in progress and its announcement, then puts the line back to standard
    // speed; calls that start a fresh transaction go through here.
    link.log_read.reset();
    link.announced_pages = 0;
    link.line_at_overdrive = false;
    link.adapter->master->SetSpeed(BusSpeed::Standard);
}

bool HardwareAdapterLibrary::OverdriveAllowed(const Link& link, const Rom& target) const {
    // Overdrive needs the device list of the last finished search pass, with the target on it and
    // every family able to run at overdrive; one device without it keeps the whole line at
    // standard speed.
    if (options_.standard_speed || link.overdrive_failed || !link.line_devices ||
        !link.adapter->master->HasOverdrive()) {
        return false;
    }
    const std::vector<Rom>& devices = *link.line_devices;
    return std::ranges::find(devices, target) != devices.end() &&
           std::ranges::all_of(devices, [](const Rom& rom) { return FamilyHasOverdrive(rom[0]); });
}

void HardwareAdapterLibrary::Follow(Link& link, const LogRead& read) {
    // A failure is remembered for the link's life, so overdrive is not tried again in this
    // session.
    link.overdrive_failed = link.overdrive_failed || read.OverdriveFailed();
    link.line_at_overdrive = read.AtOverdrive();
}

void HardwareAdapterLibrary::LogReadFollows(std::int32_t session, int pages) {
    if (const auto link = Find(session)) link->announced_pages = pages;
}

std::int16_t HardwareAdapterLibrary::SetupAdapter(std::int32_t session) {
    const auto link = Find(session);
    if (!link) return kInvalidSession;
    const std::int16_t up = Up(*link);
    if (up != kSetupReady) return up;
    Standard(*link);
    // Presence or none both count as ready: an empty line is not an adapter fault.
    switch (link->adapter->master->Reset()) {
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
    // Discrepancy 0 with no last device starts a pass, so the device list of the previous pass no
    // longer holds.
    if (search.last_discrepancy == 0 && !search.last_device) {  // a new pass
        link->pass.clear();
        link->line_devices.reset();
    }
    const bool found = SearchNext(
        [&](const Rom& path, int last_discrepancy, int& last_zero) -> std::optional<Rom> {
            // Each search step brings the adapter up if needed and runs at standard speed; a
            // failed bring-up ends the search with no device.
            if (Up(*link) != kSetupReady) return std::nullopt;
            Standard(*link);
            return link->adapter->master->Search(path, last_discrepancy, last_zero);
        },
        search);
    StoreSearchState(search, state);
    if (found) {
        link->pass.push_back(search.rom);
        // Only a finished pass becomes the device list OverdriveAllowed relies on.
        if (search.last_device) link->line_devices = link->pass;
    }
    return found ? 1 : 0;
}

std::int16_t HardwareAdapterLibrary::RomData(std::int32_t session, AdapterState& state,
                                             RomWords& rom) {
    if (!Find(session)) return kInvalidSession;
    // Only the session is checked; the ROM is exchanged with the state without line traffic.
    ExchangeRom(state, rom);
    return 1;
}

std::int16_t HardwareAdapterLibrary::AccessDevice(std::int32_t session, AdapterState& state) {
    const auto link = Find(session);
    if (!link) return kInvalidSession;
    if (Up(*link) != kSetupReady) return 0;
    Standard(*link);
    LineMaster& master = *link->adapter->master;
    if (master.Reset() != LineReset::Presence) return 0;
    // Match ROM frame: the command byte followed by the eight ROM bytes from the search state.
    std::array<std::uint8_t, 9> select{kMatchRom};
    const Rom rom = LoadSearchState(state).rom;
    std::copy(rom.begin(), rom.end(), select.begin() + 1);
    return master.Touch(select) ? 1 : 0;
}

std::int16_t HardwareAdapterLibrary::BlockWithReset(std::int32_t session, std::uint8_t* buffer,
                                                    std::int16_t length) {
    const auto link = Find(session);
    if (!link) return kInvalidSession;
    if (buffer == nullptr || length <= 0 || Up(*link) != kSetupReady) return 0;
    const std::span frame(buffer, static_cast<std::size_t>(length));
    LineMaster& master = *link->adapter->master;
    // An announcement from LogReadFollows applies to this call only and is consumed whether or not
    // the frame parses.
    const int pages = std::exchange(link->announced_pages, 0);
    link->log_read.reset();
    std::optional<LogRead> read;
    if (pages > 0) read = LogRead::Parse(frame, pages);
    // A frame that parses as the start of the announced log read is run by LogRead, which may use
    // overdrive; an unfinished read stays on the link for the following Block calls.
    if (read) {
        const bool done = read->First(master, frame, OverdriveAllowed(*link, read->Target()),
                                      link->line_at_overdrive);
        Follow(*link, *read);
        if (!done) return 0;
        if (!read->Done()) link->log_read = std::move(read);
        return length;
    }
    // Otherwise a plain transaction at standard speed: reset, presence required, then the frame.
    Standard(*link);
    if (master.Reset() != LineReset::Presence) return 0;
    return master.Touch(frame) ? length : 0;
}

std::int16_t HardwareAdapterLibrary::Block(std::int32_t session, std::uint8_t* buffer,
                                           std::int16_t length) {
    const auto link = Find(session);
    if (!link) return kInvalidSession;
    if (buffer == nullptr || length <= 0 || Up(*link) != kSetupReady) return 0;
    const std::span frame(buffer, static_cast<std::size_t>(length));
    LineMaster& master = *link->adapter->master;
    // Within a log read the frame goes to it; the read is dropped once a step fails or it is done.
    if (link->log_read) {
        const bool done = link->log_read->Next(master, frame);
        Follow(*link, *link->log_read);
        if (!done || link->log_read->Done()) link->log_read.reset();
        return done ? length : 0;
    }
    return master.Touch(frame) ? length : 0;  // on in the transaction, at its speed
}

std::int16_t HardwareAdapterLibrary::CheckLine(std::int32_t session, std::int16_t, std::int16_t) {
    const auto link = Find(session);
    if (!link) return kInvalidSession;
    // The two numeric arguments are not used; the line counts as fine whenever the adapter is up.
    return Up(*link) == kSetupReady ? 1 : 0;
}

std::int16_t HardwareAdapterLibrary::CheckLineState(std::int32_t session, AdapterState&) {
    return CheckLine(session, 1, 0);
}

void HardwareAdapterLibrary::PrepareLine(std::int32_t session, AdapterState&) {
    // Brings the adapter up ahead of use; its result reaches the next call through Up.
    if (const auto link = Find(session)) Up(*link);
}

}  // namespace platform::onewire
