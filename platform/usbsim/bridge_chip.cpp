/*
 * Simulates the bridge chip with all of its state in a private Core, behind one mutex; Core also
 * serves as the ChipAccess that far ends use. Every transfer, attach and fault call goes through
 * Core::Run. Run reads the clock, advances each UART line and its far end to that time, and
 * settles the modem inputs. It then runs the operation and settles again, and afterwards calls the
 * change listener outside the lock. Control requests are split by type into standard handling and
 * vendor handling, and vendor requests reach the device registers or one UART's registers and
 * leave a trace entry. Before any endpoint does its work, Gate applies armed faults and the halt
 * state.
 */
#include "platform/usbsim/bridge_chip.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <set>

#include "platform/usbsim/chip_descriptors.h"
#include "platform/usbsim/device_registers.h"
#include "platform/usbsim/far_end.h"
#include "platform/usbsim/fault_plan.h"
#include "platform/usbsim/test_peer_end.h"
#include "platform/usbsim/uart.h"

namespace platform::usbsim {

namespace {
// Clock ticks are milliseconds, while the lines are advanced in nanoseconds.
constexpr std::int64_t kNsPerMs = 1'000'000;

// Standard requests and feature selectors.
constexpr std::uint8_t kGetStatus = 0, kClearFeature = 1, kSetFeature = 3, kGetDescriptor = 6,
                       kGetConfiguration = 8, kSetConfiguration = 9, kGetInterface = 10,
                       kSetInterface = 11;
// Feature selectors are compared against wValue; the descriptor types are compared against
// wValue's high byte.
constexpr std::uint16_t kEndpointHalt = 0, kDeviceRemoteWakeup = 1;
constexpr std::uint8_t kDeviceDescriptorType = 1, kConfigurationDescriptorType = 2;

using Answer = std::optional<std::vector<std::uint8_t>>;  // nullopt = stall

// A result that carries only `status`; every other field stays as TransferResult
// default-constructs it.
TransferResult Ended(UsbStatus status) {
    TransferResult result;
    result.status = status;
    return result;
}

// The two bytes of a GET_STATUS answer with `bit` set or clear.
std::vector<std::uint8_t> StatusWord(bool set, std::uint8_t bit) {
    // A GET_STATUS answer is a little-endian 16-bit word, so the flag lands in the low byte:
    // remote wake-up uses 0x02 and endpoint halt uses 0x01.
    return {set ? bit : std::uint8_t{0}, 0};
}

// Accepts only addresses the chip has: the status endpoint 0x89, or numbers 1..8 with no reserved
// bits, where odd numbers are IN and even numbers are OUT. For example, 0x83 passes, while 0x03,
// 0x84 and the control endpoint 0 fail.
bool IsEndpoint(std::uint16_t address) {
    const int number = address & 0x0F;
    if (address == chip::kStatusEndpoint) return true;
    if ((address & 0x70) != 0 || number < 1 || number > 8) return false;
    const bool in = (address & 0x80) != 0;
    return in == (number % 2 == 1);  // odd numbers IN, even numbers OUT
}
}  // namespace

// Every field below `mutex` is touched only with the mutex held, either through Run or through a
// direct lock_guard in the public getters.
struct BridgeChip::Core final : ChipAccess {
    Core(Clock& clock_in, ChipVariant variant_in);

    // Runs `op` under the lock with the lines brought to the current time before and the
    // chip settled after; wakes the listener afterwards when `op` changed the chip or the
    // time that passed brought a UART news from its connector (whatever call brought the
    // lines up to date: a character that arrives while the host only asks for the next
    // event must still reach a read waiting for it).
    template <typename Op>
    auto Run(Op&& op) {
        // The listener is copied out under the lock and called after the lock is released, so a
        // listener that calls back into the chip does not block on the non-recursive mutex.
        std::function<void()> wake;
        auto result = [&] {
            std::lock_guard lock(mutex);
            // Ticks become nanoseconds; for example, tick 5 is 5,000,000 ns.
            const std::int64_t now_ns = clock.TickMs() * kNsPerMs;
            // If the arrival count differs after Advance, some UART received a character during
            // the elapsed time.
            const std::uint64_t before = Arrivals();
            Advance(now_ns);
            // Settling before `op` lets it see the modem inputs and transmitter state as of
            // now_ns.
            Settle(now_ns);
            const bool arrived = Arrivals() != before;
            // Reset on each call; `op`, or a Gate that unplugs, sets it again when the endpoints
            // may now answer differently.
            changed = false;
            auto value = op(now_ns);
            // Settling again puts into effect whatever `op` changed, such as newly queued transmit
            // bytes or a register write.
            Settle(now_ns);
            if (changed || arrived) wake = listener;
            return value;
        }();
        if (wake) wake();
        return result;
    }

    // ChipAccess
    void Change(const std::function<void(std::int64_t)>& change) override {
        // Lets a far end change chip state under the lock; such a change always counts as a
        // change, so the listener is called.
        Run([&](std::int64_t now_ns) {
            changed = true;
            change(now_ns);
            return 0;
        });
    }
    // Read access for far ends. It still advances the lines, and the listener is called only if
    // that brought arrivals.
    void Look(const std::function<void()>& look) override {
        Run([&](std::int64_t) {
            look();
            return 0;
        });
    }

    void Advance(std::int64_t now_ns);
    void Settle(std::int64_t now_ns);
    std::uint64_t Arrivals() const;
    Uart* FindUart(int number) const;
    // The UARTs in port order (no allocation: it runs at every chip call).
    std::span<const int> PortOrder() const;
    int Position(int uart) const;
    void ApplyDeviceRegisters();

    std::optional<TransferResult> Gate(std::uint8_t endpoint, bool* short_transfer);
    TransferResult ControlTransfer(const SetupPacket& setup, std::span<const std::uint8_t> out,
                                   std::int64_t now_ns);
    Answer Standard(const SetupPacket& setup);
    Answer Vendor(const SetupPacket& setup, std::int64_t now_ns);
    std::vector<std::uint8_t> StatusPacket();
    void Replace(int uart, std::shared_ptr<FarEnd> end);

    Clock& clock;
    const ChipVariant variant;
    const std::vector<std::uint8_t> device_descriptor;
    const std::vector<std::uint8_t> configuration_descriptor;

    mutable std::mutex mutex;
    std::array<std::unique_ptr<Uart>, 5> uarts;  // by UART number; null where absent
    // A present UART always has some far end here: an open connector when nothing else is
    // attached. Slots without a UART stay null.
    std::array<std::shared_ptr<FarEnd>, 5> far_ends;
    DeviceRegisters device_registers;
    std::vector<RegisterAccess> trace;
    FaultPlan faults;
    // Endpoint addresses halted by a Stall fault or by SET_FEATURE. CLEAR_FEATURE clears one of
    // them, and SET_CONFIGURATION clears them all.
    std::set<std::uint8_t> halted;
    bool configured = false;
    bool remote_wakeup = false;
    bool plugged = true;
    bool changed = false;  // the running operation changed what the endpoints answer
    std::function<void()> listener;
};

// device_registers is built from the variant before ApplyDeviceRegisters hands each UART its base
// clock and receive enable.
BridgeChip::Core::Core(Clock& clock_in, ChipVariant variant_in)
    : clock(clock_in),
      variant(variant_in),
      device_descriptor(BuildDeviceDescriptor(variant_in)),
      configuration_descriptor(BuildConfigurationDescriptor()),
      device_registers(variant_in) {
    // Only the present UARTs get a Uart and an open connector. Slot 0 and the absent UARTs stay
    // null, which FindUart then reports as absent.
    for (const int number : PortOrder()) {
        uarts[number] = std::make_unique<Uart>(number);
        far_ends[number] = std::make_shared<OpenConnector>();
    }
    ApplyDeviceRegisters();
}

// All UART lines move first, each handing transmitted characters to its far end and sampling that
// end's inputs. Only then do the far ends catch up to now_ns.
void BridgeChip::Core::Advance(std::int64_t now_ns) {
    for (const int number : PortOrder()) {
        FarEnd& end = *far_ends[number];
        uarts[number]->AdvanceTo(
            now_ns, [&end](const LineChar& c) { end.Take(c); }, [&end] { return end.Inputs(); });
    }
    for (const int number : PortOrder()) far_ends[number]->AdvanceTo(now_ns);
}

// Only the change in this sum across an Advance is used, never its value.
std::uint64_t BridgeChip::Core::Arrivals() const {
    std::uint64_t sum = 0;
    for (const int number : PortOrder()) sum += uarts[number]->Arrivals();
    return sum;
}

void BridgeChip::Core::Settle(std::int64_t now_ns) {
    // The inputs first: a transmitter held for CTS starts again at Sync.
    for (const int number : PortOrder()) uarts[number]->SetModemInputs(far_ends[number]->Inputs());
    // Each UART and its far end are then synced to now_ns, in port order.
    for (const int number : PortOrder()) {
        uarts[number]->Sync(now_ns);
        far_ends[number]->Sync(now_ns);
    }
}

// Numbers outside 1..4 give null; so do 2 and 4 on the two-port chip, because those slots were
// never filled.
Uart* BridgeChip::Core::FindUart(int number) const {
    return number >= 1 && number <= 4 ? uarts[number].get() : nullptr;
}

// Static arrays keep the returned span valid and avoid an allocation on each call.
std::span<const int> BridgeChip::Core::PortOrder() const {
    static constexpr int kFourPort[] = {1, 2, 3, 4};
    static constexpr int kTwoPort[] = {1, 3};
    if (variant == ChipVariant::FourPort) return kFourPort;
    return kTwoPort;
}

// Gives the 1-based position in port order; on the two-port chip, UART 3 is position 2. A UART not
// in the order gives the order's size plus one.
int BridgeChip::Core::Position(int uart) const {
    const std::span<const int> order = PortOrder();
    return static_cast<int>(std::find(order.begin(), order.end(), uart) - order.begin()) + 1;
}

// Every present UART is updated after every device register write instead of working out which
// register changed.
void BridgeChip::Core::ApplyDeviceRegisters() {
    for (const int number : PortOrder()) {
        uarts[number]->SetBaseClock(device_registers.BaseClockHz(number, Position(number)));
        uarts[number]->SetReceiveEnabled(!device_registers.ReceiveDisabled(number));
    }
}

// Takes the next armed fault for the endpoint, if any, then checks the configured and halt state.
// It returns a finished result to end the transfer, or nullopt to let it go on, and tells through
// *short_transfer whether to halve it.
std::optional<TransferResult> BridgeChip::Core::Gate(std::uint8_t endpoint, bool* short_transfer) {
    const std::optional<Fault> fault = faults.Next(endpoint);
    // An unplug is permanent, so every later transfer answers Unplugged.
    if (fault == Fault::Unplug) {
        plugged = false;
        changed = true;
        return Ended(UsbStatus::Unplugged);
    }
    // A timeout returns before anything changes, so the transfer has no effect.
    if (fault == Fault::Timeout) return Ended(UsbStatus::Timeout);
    if (fault == Fault::Stall) {
        // A stall on the control endpoint ends only this request, while other endpoints stay
        // halted.
        if (endpoint != 0) halted.insert(endpoint);
        return Ended(UsbStatus::Stall);
    }
    *short_transfer = fault == Fault::Short;
    // Non-control endpoints stall until the chip is configured, and while they are halted. The
    // armed fault was already taken above even when the transfer stalls here.
    if (endpoint != 0 && (!configured || halted.contains(endpoint))) {
        return Ended(UsbStatus::Stall);
    }
    return std::nullopt;
}

TransferResult BridgeChip::Core::ControlTransfer(const SetupPacket& setup,
                                                 std::span<const std::uint8_t> out,
                                                 std::int64_t now_ns) {
    // Every control request counts as a change, including one that stalls.
    changed = true;
    if (!plugged) return Ended(UsbStatus::Unplugged);
    bool short_transfer = false;
    if (auto ended = Gate(0, &short_transfer)) return *ended;
    // bmRequestType bits 5 and 6 select the handler: 0 goes to Standard and 2 to Vendor, while
    // class (1) and reserved (3) stall.
    const int type = (setup.request_type >> 5) & 0x03;
    Answer answer = type == 0 ? Standard(setup) : type == 2 ? Vendor(setup, now_ns) : std::nullopt;
    if (!answer) return Ended(UsbStatus::Stall);
    TransferResult result{.status = UsbStatus::Ok, .data = std::move(*answer)};
    if (setup.IsIn()) {
        // An IN answer is cut to wLength before any halving; for example, a 9-byte answer asked
        // for with wLength 4 returns 4 bytes, or 2 under a Short fault.
        if (result.data.size() > setup.length) result.data.resize(setup.length);
        if (short_transfer) result.data.resize(result.data.size() / 2);
        result.length = result.data.size();
    } else {
        result.data.clear();
        // An OUT request reports how much of the data stage it took and drops the answer. The
        // handler has already run, so a Short vendor write still takes effect.
        result.length = std::min<std::size_t>(out.size(), setup.length);
        if (short_transfer) result.length /= 2;
    }
    if (short_transfer) result.status = UsbStatus::Short;
    return result;
}

// Each case accepts only the exact bmRequestType its request allows and stalls (nullopt) on
// anything else.
Answer BridgeChip::Core::Standard(const SetupPacket& setup) {
    const std::uint8_t type = setup.request_type;
    switch (setup.request) {
        case kGetDescriptor:
            if (type != 0x80) return std::nullopt;
            // The high byte of wValue is the descriptor type and the low byte is its index, so
            // only index 0 of each type matches.
            if (setup.value == kDeviceDescriptorType << 8) return device_descriptor;
            if (setup.value == kConfigurationDescriptorType << 8) return configuration_descriptor;
            return std::nullopt;
        case kGetConfiguration:
            if (type != 0x80) return std::nullopt;
            return std::vector<std::uint8_t>{configured ? std::uint8_t{1} : std::uint8_t{0}};
        case kSetConfiguration:
            // Only configurations 0 and 1 exist. Choosing either one clears every halt, and 0
            // leaves the chip unconfigured, so its endpoints stall.
            if (type != 0x00 || setup.value > 1) return std::nullopt;
            configured = setup.value == 1;
            halted.clear();
            return std::vector<std::uint8_t>{};
        case kGetInterface:
            // Only interface 0 with alternate setting 0 exists.
            if (type != 0x81 || !configured || setup.index != 0) return std::nullopt;
            return std::vector<std::uint8_t>{0};
        case kSetInterface:
            if (type != 0x01 || !configured || setup.index != 0 || setup.value != 0) {
                return std::nullopt;
            }
            return std::vector<std::uint8_t>{};
        case kGetStatus:
            // Answers for the device, interface and endpoint recipients. An endpoint status needs
            // an address IsEndpoint accepts, so asking it about endpoint 0 stalls.
            if (type == 0x80) return StatusWord(remote_wakeup, 0x02);
            if (type == 0x81 && setup.index == 0) return std::vector<std::uint8_t>{0, 0};
            if (type == 0x82 && IsEndpoint(setup.index)) {
                const auto endpoint = static_cast<std::uint8_t>(setup.index);
                return StatusWord(halted.contains(endpoint), 0x01);
            }
            return std::nullopt;
        case kSetFeature:
        case kClearFeature: {
            const bool set = setup.request == kSetFeature;
            // SET_FEATURE and CLEAR_FEATURE share these checks; the only features are remote
            // wake-up on the device and halt on a valid endpoint.
            if (type == 0x00 && setup.value == kDeviceRemoteWakeup) {
                remote_wakeup = set;
                return std::vector<std::uint8_t>{};
            }
            if (type == 0x02 && setup.value == kEndpointHalt && IsEndpoint(setup.index)) {
                const auto endpoint = static_cast<std::uint8_t>(setup.index);
                if (set) {
                    halted.insert(endpoint);
                } else {
                    halted.erase(endpoint);
                }
                return std::vector<std::uint8_t>{};
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

// For example, wValue 0x0255 with wIndex 3 as a write puts 0x55 into register 3 of UART 2, and
// wValue 0x0000 with wIndex 7 as a read returns device register 7.
Answer BridgeChip::Core::Vendor(const SetupPacket& setup, std::int64_t now_ns) {
    const bool write = setup.request_type == 0x40 && setup.request == chip::kVendorWriteRequest &&
                       setup.length == 0;
    const bool read = setup.request_type == 0xC0 && setup.request == chip::kVendorReadRequest &&
                      setup.length >= 1;
    if (!write && !read) return std::nullopt;
    const int uart_number = setup.value >> 8;
    const auto data = static_cast<std::uint8_t>(setup.value & 0xFF);
    // Trace entries are stamped in clock ticks.
    const std::int64_t tick_ms = now_ns / kNsPerMs;
    const RegisterAccess::Op op = write ? RegisterAccess::Op::Write : RegisterAccess::Op::Read;

    if (uart_number == 0) {
        // Device register numbers fit in one byte, so a larger wIndex stalls.
        if (setup.index > 0xFF) return std::nullopt;
        const auto reg = static_cast<std::uint8_t>(setup.index);
        if (write) {
            device_registers.Write(reg, data);
            // A write to a port's clock register also resets that UART's FIFOs as bits 2 and 3 of
            // the written byte ask, before the new clock is applied below.
            for (const int number : PortOrder()) {
                if (reg == DeviceRegisters::PortClockRegister(number)) {
                    uarts[number]->ResetFifos((data & 0x04) != 0, (data & 0x08) != 0);
                }
            }
            ApplyDeviceRegisters();
            trace.push_back({op, 0, reg, data, tick_ms});
            return std::vector<std::uint8_t>{};
        }
        // A read is traced with the value read, and a write with the value written.
        const std::uint8_t value = device_registers.Read(reg);
        trace.push_back({op, 0, reg, value, tick_ms});
        return std::vector<std::uint8_t>{value};
    }

    Uart* uart = FindUart(uart_number);
    // An absent UART stalls, such as UART 2 on the two-port chip, and so do register numbers above
    // 7.
    if (uart == nullptr || setup.index > 7) return std::nullopt;
    if (write) {
        uart->WriteRegister(setup.index, data, now_ns);
        trace.push_back({op, uart_number, setup.index, data, tick_ms});
        return std::vector<std::uint8_t>{};
    }
    const std::uint8_t value = uart->ReadRegister(setup.index);
    trace.push_back({op, uart_number, setup.index, value, tick_ms});
    return std::vector<std::uint8_t>{value};
}

// Answers empty, which its caller turns into a NAK, unless some UART had an interrupt report to
// take and at least one IIR shows an interrupt pending (bit 0 clear).
std::vector<std::uint8_t> BridgeChip::Core::StatusPacket() {
    bool report = false;
    // The call comes before `||`, so every UART's report is taken even after one has been found.
    for (const int number : PortOrder()) report = uarts[number]->TakeInterruptReport() || report;
    if (!report) return {};
    // One IIR per port slot, "no interrupt" where there is no port; the last byte is spare.
    std::vector<std::uint8_t> packet(chip::kStatusPacketBytes, 0x01);
    // For example, on the two-port chip slots 0 and 1 carry the IIRs of UARTs 1 and 3, while slots
    // 2 and 3 keep 0x01.
    packet.back() = 0x00;
    bool pending = false;
    const std::span<const int> order = PortOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        packet[i] = uarts[order[i]]->Iir();
        pending = pending || (packet[i] & 0x01) == 0;
    }
    // If every IIR shows nothing pending, nothing is sent, but the reports have been taken all the
    // same.
    return pending ? packet : std::vector<std::uint8_t>{};
}

// When something replaces one end of a null-modem cable, the cable's other UART gets an open
// connector. The replaced end is detached before it is dropped.
void BridgeChip::Core::Replace(int uart, std::shared_ptr<FarEnd> end) {
    std::shared_ptr<FarEnd>& current = far_ends[uart];
    if (const auto* cable = dynamic_cast<const NullModemEnd*>(current.get())) {
        far_ends[cable->other_uart()] = std::make_shared<OpenConnector>();
    }
    current->Detach();
    current = std::move(end);
}

BridgeChip::BridgeChip(Clock& clock, ChipVariant variant)
    : core_(std::make_unique<Core>(clock, variant)) {}

// Defined here, where Core is a complete type, so that unique_ptr can destroy it.
BridgeChip::~BridgeChip() = default;

// The descriptors are const after construction, so they are copied without the lock.
std::vector<std::uint8_t> BridgeChip::DeviceDescriptor() const {
    return core_->device_descriptor;
}

std::vector<std::uint8_t> BridgeChip::ConfigurationDescriptor() const {
    return core_->configuration_descriptor;
}

TransferResult BridgeChip::Control(const SetupPacket& setup,
                                   std::span<const std::uint8_t> out_data) {
    return core_->Run(
        [&](std::int64_t now_ns) { return core_->ControlTransfer(setup, out_data, now_ns); });
}

TransferResult BridgeChip::BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data) {
    return core_->Run([&](std::int64_t now_ns) {
        Core& c = *core_;
        // Marked changed before any check, so the listener is called even for a transfer that
        // stalls or finds the chip unplugged.
        c.changed = true;
        if (!c.plugged) return Ended(UsbStatus::Unplugged);
        // Only OUT endpoints 2, 4, 6 and 8 map to a UART, by dividing the endpoint by 2 (0x06 is
        // UART 3). A missing UART stalls before any fault is taken.
        Uart* uart = IsEndpoint(endpoint) && (endpoint & 0x80) == 0 && endpoint != 0
                         ? c.FindUart(endpoint / 2)
                         : nullptr;
        if (uart == nullptr) return Ended(UsbStatus::Stall);
        bool short_transfer = false;
        if (auto ended = c.Gate(endpoint, &short_transfer)) return *ended;
        // A Short fault offers only half the data, rounded down; for example, 11 bytes become 5.
        const std::size_t wanted = short_transfer ? data.size() / 2 : data.size();
        // The transmit buffer may take fewer bytes still. The rest is not queued, and `length`
        // tells the host how much was taken.
        const std::size_t taken = std::min(wanted, uart->TransmitRoom());
        uart->QueueTransmit(data.first(taken), now_ns);
        UsbStatus status = UsbStatus::Ok;
        if (short_transfer) {
            status = UsbStatus::Short;
        } else if (taken == 0 && !data.empty()) {
            status = UsbStatus::Nak;
        }
        TransferResult result = Ended(status);
        result.length = taken;
        return result;
    });
}

TransferResult BridgeChip::BulkIn(std::uint8_t endpoint, std::size_t max_length) {
    // Not marked changed: taking received bytes calls the listener only if arrivals came in or an
    // Unplug fault fires.
    return core_->Run([&](std::int64_t) {
        Core& c = *core_;
        if (!c.plugged) return Ended(UsbStatus::Unplugged);
        // IN endpoints 0x81, 0x83, 0x85 and 0x87 map to UART (n + 1) / 2; for example, 0x85 is
        // UART 3.
        Uart* uart =
            IsEndpoint(endpoint) && (endpoint & 0x80) != 0 && endpoint != chip::kStatusEndpoint
                ? c.FindUart(((endpoint & 0x0F) + 1) / 2)
                : nullptr;
        if (uart == nullptr) return Ended(UsbStatus::Stall);
        bool short_transfer = false;
        if (auto ended = c.Gate(endpoint, &short_transfer)) return *ended;
        // At most max_length of the waiting bytes; a Short fault halves that and leaves the rest
        // for the next transfer. For example, 7 waiting with max_length 64 gives 3.
        std::size_t n = std::min(max_length, uart->ReceivedCount());
        if (short_transfer) n /= 2;
        TransferResult result{.status = UsbStatus::Ok, .data = uart->TakeReceived(n)};
        result.length = result.data.size();
        if (short_transfer) {
            result.status = UsbStatus::Short;
        } else if (result.data.empty()) {
            // An empty receive buffer answers NAK rather than a zero-length Ok.
            result.status = UsbStatus::Nak;
        }
        return result;
    });
}

TransferResult BridgeChip::InterruptIn(std::uint8_t endpoint, std::size_t max_length) {
    return core_->Run([&](std::int64_t) {
        Core& c = *core_;
        if (!c.plugged) return Ended(UsbStatus::Unplugged);
        // Only 0x89 is an interrupt endpoint.
        if (endpoint != chip::kStatusEndpoint) return Ended(UsbStatus::Stall);
        bool short_transfer = false;
        if (auto ended = c.Gate(endpoint, &short_transfer)) return *ended;
        TransferResult result{.status = UsbStatus::Ok, .data = c.StatusPacket()};
        // Cut to max_length, then halved by a Short fault; for example, a 5-byte packet with
        // max_length 5 gives 2 bytes, and the bytes not sent are not kept.
        if (result.data.size() > max_length) result.data.resize(max_length);
        if (short_transfer) {
            result.data.resize(result.data.size() / 2);
            result.status = UsbStatus::Short;
        } else if (result.data.empty()) {
            result.status = UsbStatus::Nak;
        }
        result.length = result.data.size();
        return result;
    });
}

// A plain read under the lock, with no time advance and no listener call.
bool BridgeChip::Plugged() const {
    std::lock_guard lock(core_->mutex);
    return core_->plugged;
}

// Replaces any earlier listener. Run calls it outside the lock.
void BridgeChip::SetChangeListener(std::function<void()> listener) {
    std::lock_guard lock(core_->mutex);
    core_->listener = std::move(listener);
}

// Gives the earliest pending event over all UARTs and far ends, rounded up to a whole tick so the
// caller is not woken before it is due. For example, 2,500,001 ns gives tick 3. Answers nullopt
// when nothing is pending.
std::optional<std::int64_t> BridgeChip::NextEventTick() {
    return core_->Run([&](std::int64_t) -> std::optional<std::int64_t> {
        std::optional<std::int64_t> next;
        const auto consider = [&](std::optional<std::int64_t> ns) {
            if (ns && (!next || *ns < *next)) next = ns;
        };
        for (const int number : core_->PortOrder()) {
            consider(core_->uarts[number]->NextEventNs());
            consider(core_->far_ends[number]->NextEventNs());
        }
        if (!next) return std::nullopt;
        return (*next + kNsPerMs - 1) / kNsPerMs;
    });
}

// Needs no lock, because the order depends only on the const variant.
std::vector<int> BridgeChip::Uarts() const {
    const std::span<const int> order = core_->PortOrder();
    return {order.begin(), order.end()};
}

// Replace also frees the partner of a null-modem cable.
bool BridgeChip::DetachFarEnd(int uart) {
    return core_->Run([&](std::int64_t) {
        if (core_->FindUart(uart) == nullptr) return false;
        core_->changed = true;
        core_->Replace(uart, std::make_shared<OpenConnector>());
        return true;
    });
}

// The plug is built on the UART it loops back to.
bool BridgeChip::AttachLoopbackPlug(int uart) {
    return core_->Run([&](std::int64_t) {
        Uart* target = core_->FindUart(uart);
        if (target == nullptr) return false;
        core_->changed = true;
        core_->Replace(uart, std::make_shared<LoopbackPlug>(*target));
        return true;
    });
}

// Refuses a missing UART and a cable from a UART to itself.
bool BridgeChip::AttachNullModem(int uart_a, int uart_b) {
    return core_->Run([&](std::int64_t) {
        Uart* a = core_->FindUart(uart_a);
        Uart* b = core_->FindUart(uart_b);
        if (a == nullptr || b == nullptr || a == b) return false;
        core_->changed = true;
        // Order matters. Clearing A first frees any old cable partner of A. B's old end, and any
        // partner of it, is replaced next. Then A's connector is replaced, with each cable end
        // built on the opposite UART.
        core_->Replace(uart_a, std::make_shared<OpenConnector>());
        core_->Replace(uart_b, std::make_shared<NullModemEnd>(*a));
        core_->Replace(uart_a, std::make_shared<NullModemEnd>(*b));
        return true;
    });
}

std::shared_ptr<TestPeer> BridgeChip::AttachTestPeer(int uart) {
    return core_->Run([&](std::int64_t now_ns) -> std::shared_ptr<TestPeer> {
        Uart* target = core_->FindUart(uart);
        if (target == nullptr) return nullptr;
        core_->changed = true;
        auto peer = std::make_shared<TestPeerEnd>(*core_, *target);
        // Synced to now_ns before it is attached, as a new end is in AttachFarEnd.
        peer->Sync(now_ns);
        core_->Replace(uart, peer);
        return peer;
    });
}

bool BridgeChip::AttachFarEnd(int uart, const FarEndFactory& make) {
    return core_->Run([&](std::int64_t now_ns) {
        Uart* target = core_->FindUart(uart);
        if (target == nullptr) return false;
        // `make` runs with the lock held. A null result leaves the old far end in place and marks
        // nothing changed.
        std::shared_ptr<FarEnd> end = make(*core_, *target);
        if (end == nullptr) return false;
        core_->changed = true;
        end->Sync(now_ns);
        core_->Replace(uart, std::move(end));
        return true;
    });
}

// Returns a copy, so the caller may keep it while the chip goes on running.
std::vector<RegisterAccess> BridgeChip::Trace() const {
    std::lock_guard lock(core_->mutex);
    return core_->trace;
}

void BridgeChip::ClearTrace() {
    std::lock_guard lock(core_->mutex);
    core_->trace.clear();
}

// Goes through Run, so the snapshot shows the line as of now; an absent UART gives an all-zero
// snapshot.
UartSnapshot BridgeChip::PeekUart(int uart) {
    return core_->Run([&](std::int64_t) {
        const Uart* target = core_->FindUart(uart);
        return target != nullptr ? target->Snapshot() : UartSnapshot{};
    });
}

// Read under the lock without advancing the lines, so it leaves no trace entry.
std::uint8_t BridgeChip::PeekDeviceRegister(std::uint8_t reg) const {
    std::lock_guard lock(core_->mutex);
    return core_->device_registers.Read(reg);
}

bool BridgeChip::Configured() const {
    std::lock_guard lock(core_->mutex);
    return core_->configured;
}

bool BridgeChip::RemoteWakeupEnabled() const {
    std::lock_guard lock(core_->mutex);
    return core_->remote_wakeup;
}

// Arming marks the chip changed, so the listener is called.
void BridgeChip::InjectFault(std::uint8_t endpoint, Fault fault, int skip, int times) {
    core_->Run([&](std::int64_t) {
        core_->changed = true;
        core_->faults.Arm(endpoint, fault, skip, times);
        return 0;
    });
}

// Needs no transfer, unlike an Unplug fault; nothing here sets plugged back to true.
void BridgeChip::Unplug() {
    core_->Run([&](std::int64_t) {
        core_->changed = true;
        core_->plugged = false;
        return 0;
    });
}

}  // namespace platform::usbsim
