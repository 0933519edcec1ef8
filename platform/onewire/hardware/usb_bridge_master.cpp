/*
 * Drives the bridge chip through the UsbTransport. BringUp opens it, resets it and programs its
 * line timing. Each line operation may first put bytes on bulk pipe 2, then Run starts a
 * communication command with a vendor request, and WaitIdle polls the status pipe until the chip
 * is idle, collecting result codes. Check sends every non-Ok transfer status to Fail, and Failed
 * stops later commands before they are sent. speed_ holds the last speed set, so Reset reuses it
 * and SetSpeed sends nothing when it is unchanged.
 */
#include "platform/onewire/hardware/usb_bridge_master.h"

#include <algorithm>
#include <array>

#include "platform/onewire/hardware/usb_bridge_commands.h"
#include "platform/onewire/rom_code.h"
#include "platform/onewire/rom_commands.h"
#include "platform/onewire/rom_search.h"

namespace platform::onewire {
namespace {

using namespace usb_bridge;

// A full FIFO at standard speed takes the chip about 70 ms; the status pipe reports every
// few milliseconds.
constexpr int kIdleMs = 1000;
// Caps the polls as well as the time, so the loop ends even when the clock does not advance.
constexpr int kMaxStatusPolls = 1000;
// Added to every communication command this class starts.
constexpr std::uint16_t kCommandFlags = kFlagImmediate | kFlagFlushOnError | kFlagStopOnError;

bool Contains(const std::vector<std::uint8_t>& results, std::uint8_t code) {
    return std::ranges::find(results, code) != results.end();
}

// Any speed other than Overdrive maps to kSpeedStandard, so the flexible timing is never selected
// here.
std::uint16_t SpeedValue(BusSpeed speed) {
    return speed == BusSpeed::Overdrive ? kSpeedOverdrive : kSpeedStandard;
}

}  // namespace

// The master owns the transport; `clock` is only referenced and must outlive it.
UsbBridgeMaster::UsbBridgeMaster(std::unique_ptr<UsbTransport> transport, platform::Clock& clock,
                                 int answer_ms)
    : transport_(std::move(transport)), clock_(clock), answer_ms_(answer_ms) {}

UsbBridgeMaster::~UsbBridgeMaster() {
    transport_->Close();
}

// Order: open, reset the chip, set the five modes, then wait for idle. An open failure returns the
// transport's own status (NotFound, Busy, …); any later failure returns Failed.
UsbTransport::Status UsbBridgeMaster::BringUp() {
    const UsbTransport::Status opened = transport_->Open();
    if (opened != UsbTransport::Status::Ok) {
        Fail();
        return opened;
    }
    const std::array<std::pair<std::uint16_t, std::uint16_t>, 5> modes = {{
        {kModePulseEnable, 0},
        {kModeSpeed, kSpeedStandard},
        {kModePulldownSlewRate, 4},  // 1.37 V/µs
        {kModeWriteOneLowTime, 2},   // 10 µs
        {kModeSampleOffset, 5},      // 8 µs
    }};
    // The && chain stops sending mode requests after the first one that fails.
    bool ready = Check(transport_->Control(kControlRequest, kResetDevice, 0, answer_ms_));
    for (const auto& [mode, value] : modes) {
        ready = ready && Check(transport_->Control(kModeRequest, mode, value, answer_ms_));
    }
    // Only whether idle was reached counts here; any result codes are dropped.
    if (ready && WaitIdle()) return UsbTransport::Status::Ok;
    Fail();
    return UsbTransport::Status::Failed;
}

// True on Ok; otherwise calls Fail and returns what it returns.
bool UsbBridgeMaster::Check(UsbTransport::Status status) {
    return status == UsbTransport::Status::Ok || Fail();
}

// Ends at whichever comes first, one second or 1000 polls. Codes after the 16-byte status block
// gather across polls, minus device arrivals: an 18-byte packet ending 0xA5, 0x01 adds only 0x01.
std::optional<std::vector<std::uint8_t>> UsbBridgeMaster::WaitIdle() {
    const std::int64_t deadline = clock_.TickMs() + kIdleMs;
    std::vector<std::uint8_t> results;
    for (int poll = 0; poll < kMaxStatusPolls && clock_.TickMs() <= deadline; ++poll) {
        std::array<std::uint8_t, kStatusSize + 16> packet{};
        std::size_t got = 0;
        if (!Check(transport_->ReadStatus(packet, got, answer_ms_))) return std::nullopt;
        // A packet shorter than the status block counts as an adapter failure.
        if (got < kStatusSize) {
            Fail();
            return std::nullopt;
        }
        for (std::size_t i = kStatusSize; i < got; ++i) {
            if (packet[i] != kResultDeviceDetect) results.push_back(packet[i]);
        }
        // Idle needs both the idle bit in byte 8 and no pending commands in byte 11.
        if ((packet[kStatusFlags] & kStatusIdle) != 0 && packet[kCommandsPending] == 0) {
            return results;
        }
    }
    // Not idle in time: the adapter is treated as failed.
    Fail();
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> UsbBridgeMaster::Run(std::uint16_t command,
                                                              std::uint16_t index) {
    if (Failed() || !Check(transport_->Control(kCommRequest, command, index, answer_ms_))) {
        return std::nullopt;
    }
    return WaitIdle();
}

// speed_ changes only after the chip accepted the request.
bool UsbBridgeMaster::SetSpeed(BusSpeed speed) {
    if (Failed()) return false;
    if (speed == speed_) return true;
    if (!Check(transport_->Control(kModeRequest, kModeSpeed, SpeedValue(speed), answer_ms_))) {
        return false;
    }
    speed_ = speed;
    return true;
}

bool UsbBridgeMaster::Alive() {
    if (Failed()) return false;
    std::array<std::uint8_t, kStatusSize + 16> packet{};
    std::size_t got = 0;
    // One read; a packet shorter than the status block counts as failure.
    return Check(transport_->ReadStatus(packet, got, answer_ms_)) && (got >= kStatusSize || Fail());
}

LineReset UsbBridgeMaster::Reset() {
    const auto results = Run(kCommReset | kCommandFlags, SpeedValue(speed_));
    if (!results) return LineReset::AdapterFailed;
    // A short wins over a missing presence pulse when both are reported.
    if (Contains(*results, kResultShorted)) return LineReset::Shorted;
    if (Contains(*results, kResultNoPresence)) return LineReset::NoPresence;
    return LineReset::Presence;
}

// Works in FIFO-sized chunks: 300 bytes go as 128, 128 and 44. Any result code fails the chunk.
// The bytes read back overwrite the sent ones in place, and a short read also fails.
bool UsbBridgeMaster::Touch(std::span<std::uint8_t> bytes) {
    while (!bytes.empty() && !Failed()) {
        const std::span<std::uint8_t> chunk = bytes.first(std::min(bytes.size(), kFifoSize));
        std::size_t got = 0;
        if (!Check(transport_->BulkOut(chunk, answer_ms_))) return false;
        const auto results =
            Run(kCommBlock | kCommandFlags, static_cast<std::uint16_t>(chunk.size()));
        if (!results || !results->empty() || !Check(transport_->BulkIn(chunk, got, answer_ms_)) ||
            got != chunk.size()) {
            return Fail();
        }
        bytes = bytes.subspan(chunk.size());
    }
    return !Failed();
}

std::optional<Rom> UsbBridgeMaster::Search(const Rom& path, int last_discrepancy, int& last_zero) {
    Rom branches{};
    // One branch choice per ROM bit, sent to the chip before the search command.
    for (int bit = 1; bit <= 64; ++bit) {
        SetRomBit(branches, bit - 1, PreferredBranch(path, last_discrepancy, bit));
    }
    if (Failed() || !Check(transport_->BulkOut(branches, answer_ms_))) return std::nullopt;
    const auto results =
        Run(kCommSearch | kFlagReturnDiscrepancies | kFlagResetFirst | kCommandFlags,
            (1u << 8) | kSearchRom);
    if (!results) return std::nullopt;
    // No device or a shorted line gives no ROM without marking the adapter failed.
    if (Contains(*results, kResultNoPresence) || Contains(*results, kResultShorted)) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> found{};
    std::size_t got = 0;
    if (!Check(transport_->BulkIn(found, got, answer_ms_))) return std::nullopt;
    if (got == 0) return std::nullopt;  // the devices left the line during the search
    // 16 bytes are expected: 8 of ROM, then 8 of disagreement flags.
    if (got != found.size()) {
        Fail();
        return std::nullopt;
    }
    Rom rom{};
    Rom disagreements{};
    std::copy_n(found.begin(), rom.size(), rom.begin());
    std::copy_n(found.begin() + 8, disagreements.size(), disagreements.begin());
    last_zero = 0;
    // last_zero is the highest 1-based bit that had a disagreement where the ROM took 0. With
    // disagreements at bits 5 and 20, and ROM bit 5 = 0 and bit 20 = 1, it is 5.
    for (int bit = 1; bit <= 64; ++bit) {
        if (RomBit(disagreements, bit - 1) && !RomBit(rom, bit - 1)) last_zero = bit;
    }
    return rom;
}

}  // namespace platform::onewire
