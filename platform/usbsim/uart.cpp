/*
 * The register side and the line side of one 16550-style UART, over a receive deque and a
 * SerialTransmitter. Register reads and writes carry a 16550's side effects, and each write ends
 * with Sync so that a new divisor or LCR takes effect on the transmitter at that instant.
 * AdvanceTo moves the transmitter forward in time and routes what leaves either to the connector
 * or back into Accept while looping. Received characters and modem-input changes latch status bits
 * and raise interrupt sources, which Iir ranks and TakeInterruptReport hands out once. Every
 * change to rx_ is followed by TrackReceiveLevel so that automatic RTS follows the buffer.
 */
#include "platform/usbsim/uart.h"

#include <algorithm>
#include <utility>

namespace platform::usbsim {

namespace {
// IER bits, which are also the sources of the interrupt identification.
constexpr std::uint8_t kReceivedData = 0x01;
constexpr std::uint8_t kTransmitterEmpty = 0x02;
constexpr std::uint8_t kLineStatus = 0x04;
constexpr std::uint8_t kModemStatus = 0x08;

constexpr std::uint8_t kOverrun = 0x02, kParity = 0x04, kFraming = 0x08, kBreak = 0x10;
// Automatic RTS: off from this receive buffer level, on again from that one.
constexpr std::size_t kRtsOffLevel = chip::kFifoBytes * 3 / 4;
constexpr std::size_t kRtsOnLevel = chip::kFifoBytes / 4;
constexpr std::uint8_t kErrorBits = kOverrun | kParity | kFraming | kBreak;
}  // namespace

std::uint8_t Uart::ReadRegister(int reg) {
    switch (reg) {
        case kData:
            if (DivisorLatch()) return dll_;
            // An empty buffer reads as 0 and changes nothing.
            if (rx_.empty()) return 0;
            {
                const std::uint8_t c = rx_.front();
                rx_.pop_front();
                // Popping can bring the level down to where automatic RTS comes back on.
                TrackReceiveLevel();
                return c;
            }
        case kIer:
            return DivisorLatch() ? dlm_ : ier_;
        case kIir: {
            const std::uint8_t iir = Iir();
            // Only the transmitter-empty source is cleared by reading IIR; the other sources clear
            // through reads of RBR, LSR or MSR.
            if ((iir & 0x0F) == 0x02) thre_pending_ = false;
            return iir;
        }
        case kLcr:
            return lcr_;
        case kMcr:
            return mcr_;
        case kLsr: {
            const std::uint8_t lsr = LineStatus();
            line_errors_ = 0;
            return lsr;
        }
        case kMsr: {
            const std::uint8_t msr = ModemStatus();
            msr_delta_ = 0;
            return msr;
        }
        default:
            // Register 7 (scratch) and any other number land here.
            return scr_;
    }
}

void Uart::WriteRegister(int reg, std::uint8_t value, std::int64_t now_ns) {
    switch (reg) {
        case kData:
            if (DivisorLatch()) {
                dll_ = value;
            } else if (TransmitRoom() > 0) {
                QueueTransmit(std::span(&value, 1), now_ns);
            }
            break;
        case kIer:
            if (DivisorLatch()) {
                dlm_ = value;
            } else {
                // Only the sources that this write newly enables matter for the immediate
                // interrupt below.
                const std::uint8_t enabled = value & 0x0F & ~ier_;
                ier_ = value & 0x0F;
                if ((enabled & kTransmitterEmpty) && TransmitHoldingEmpty()) thre_pending_ = true;
                // Bit 0 of IIR clear means some enabled condition is already pending, so enabling
                // it reports at once.
                if (enabled != 0 && (Iir() & 0x01) == 0) report_pending_ = true;
            }
            break;
        case kFcr:
            // FCR bit 1 clears the receive buffer and bit 2 the transmit buffer; only bits 0, 3, 6
            // and 7 are stored, and bit 0 sets IIR's top two bits.
            ResetFifos((value & 0x02) != 0, (value & 0x04) != 0);
            fcr_ = value & 0xC9;
            break;
        case kLcr: {
            const bool was_breaking = (lcr_ & 0x40) != 0;
            lcr_ = value;
            const bool breaking = (lcr_ & 0x40) != 0;
            // A break begun on a running line is scheduled for Format().RunEndNs(now_ns, 1);
            // AdvanceTo sends it once that time has passed, and clearing LCR bit 6 cancels it.
            if (breaking && !was_breaking && Format().Runs()) {
                break_due_ns_ = Format().RunEndNs(now_ns, 1);
            } else if (!breaking) {
                break_due_ns_.reset();
            }
            break;
        }
        case kMcr:
            mcr_ = value & 0x3F;
            // The loopback bit and the outputs feed what MSR shows, so the inputs are recomputed.
            UpdateModemStatus();
            break;
        case kScr:
            scr_ = value;
            break;
        default:  // LSR and MSR are read-only
            break;
    }
    // Resumes a held transmitter if CTS now allows it.
    Sync(now_ns);
}

std::size_t Uart::TransmitRoom() const {
    // Counts every queued character, including the one on the line.
    return chip::kFifoBytes - tx_.size();
}

void Uart::QueueTransmit(std::span<const std::uint8_t> bytes, std::int64_t now_ns) {
    // Syncing first times the new characters at the current rate and format.
    Sync(now_ns);
    for (const std::uint8_t b : bytes) tx_.Push(LineChar::Data(b), now_ns);
    if (!bytes.empty()) thre_pending_ = false;
}

std::vector<std::uint8_t> Uart::TakeReceived(std::size_t max_length) {
    // At most max_length bytes, oldest first; zero takes nothing.
    const std::size_t n = std::min(max_length, rx_.size());
    std::vector<std::uint8_t> out(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
    TrackReceiveLevel();
    return out;
}

void Uart::TrackReceiveLevel() {
    if (rx_.size() >= kRtsOffLevel) receive_full_ = true;
    if (rx_.size() <= kRtsOnLevel) receive_full_ = false;
}

void Uart::TransmitLine(std::int64_t until_ns, const SerialTransmitter::Sink& route,
                        const std::function<ModemInputs()>& inputs) {
    // Without automatic flow control a character may always start; with it, CTS comes from
    // `inputs` when given, else from what the far end last set.
    const auto may_start = [&] { return !AutoFlow() || (inputs ? inputs() : external_).cts; };
    tx_.AdvanceTo(
        until_ns,
        [&](const LineChar& c) {
            const bool was_empty = TransmitHoldingEmpty();
            route(c);
            // The interrupt fires only on the edge where the holding register becomes empty.
            if (!was_empty && TransmitHoldingEmpty()) {
                thre_pending_ = true;
                Raise(kTransmitterEmpty);
            }
        },
        may_start);
}

void Uart::AdvanceTo(std::int64_t now_ns, const SerialTransmitter::Sink& line,
                     const std::function<ModemInputs()>& inputs) {
    const auto route = [&](const LineChar& c) {
        if (Looping()) {
            Accept(c);
        } else {
            line(c);
        }
    };
    if (break_due_ns_ && *break_due_ns_ <= now_ns) {
        // Characters due before the break leave first, then the break, then the rest up to now_ns.
        TransmitLine(*break_due_ns_, route, inputs);
        LineChar c = LineChar::Break();
        c.format = Format();
        route(c);
        break_due_ns_.reset();
    }
    TransmitLine(now_ns, route, inputs);
}

void Uart::Sync(std::int64_t now_ns) {
    tx_.Sync(Format(), now_ns);
    if (tx_.Held() && (!AutoFlow() || external_.cts)) tx_.Resume(now_ns);
}

std::optional<std::int64_t> Uart::NextEventNs() const {
    std::optional<std::int64_t> next = tx_.NextEventNs();
    // The earlier of the next transmitter event and a pending break.
    if (break_due_ns_ && (!next || *break_due_ns_ < *next)) next = break_due_ns_;
    return next;
}

void Uart::ReceiveFromLine(const LineChar& c) {
    // While looping, the connector's characters are ignored; looped characters arrive through
    // AdvanceTo's route.
    if (!Looping()) Accept(c);
}

void Uart::Accept(const LineChar& c) {
    // With receiving off nothing is stored, latched or counted.
    if (!receive_enabled_) return;
    const LineFormat mine = Format();
    std::uint8_t errors = 0;
    if (c.is_break) {
        errors |= kBreak;  // and a NUL character, as a 16550 stores it
    } else {
        // A character sent in another format than the UART's counts as a framing error.
        if (c.framing_error || !c.format.Matches(mine)) errors |= kFraming;
        if (c.parity_error && mine.HasParity()) errors |= kParity;
    }
    // Counted even when the character is lost to overrun.
    ++arrivals_;
    if (rx_.size() >= chip::kFifoBytes) {
        errors |= kOverrun;
    } else {
        // A break stores NUL; data is cut to the UART's data bits.
        rx_.push_back(c.is_break ? 0 : static_cast<std::uint8_t>(c.data & mine.DataMask()));
        TrackReceiveLevel();
        Raise(kReceivedData);
    }
    if (errors != 0) {
        line_errors_ |= errors;
        Raise(kLineStatus);
    }
}

void Uart::SetModemInputs(const ModemInputs& inputs) {
    external_ = inputs;
    UpdateModemStatus();
}

void Uart::UpdateModemStatus() {
    ModemInputs now = external_;
    if (Looping()) {
        // Loopback feeds MCR bit 1 to CTS, bit 0 to DSR, bit 2 to RI and bit 3 to DCD.
        now = {.cts = (mcr_ & 0x02) != 0,
               .dsr = (mcr_ & 0x01) != 0,
               .ri = (mcr_ & 0x04) != 0,
               .dcd = (mcr_ & 0x08) != 0};
    }
    std::uint8_t delta = 0;
    if (now.cts != lines_.cts) delta |= 0x01;
    if (now.dsr != lines_.dsr) delta |= 0x02;
    if (lines_.ri && !now.ri) delta |= 0x04;  // trailing edge of the ring indicator
    if (now.dcd != lines_.dcd) delta |= 0x08;
    lines_ = now;
    if (delta != 0) {
        ++arrivals_;
        msr_delta_ |= delta;
        Raise(kModemStatus);
    }
}

ModemOutputs Uart::Outputs() const {
    // While looping the connector sees DTR and RTS off.
    if (Looping()) return {};
    return {.dtr = (mcr_ & 0x01) != 0, .rts = (mcr_ & 0x02) != 0 && !(AutoFlow() && receive_full_)};
}

LineFormat Uart::Format() const {
    // With the default divisor 12 and clock 115200 this gives 9600 bit/s.
    return LineFormat::From(lcr_, static_cast<std::uint16_t>(dlm_ << 8 | dll_), base_hz_);
}

void Uart::ResetFifos(bool rx, bool tx) {
    if (rx) {
        rx_.clear();
        TrackReceiveLevel();
    }
    // Clearing an already empty transmitter raises nothing.
    if (tx && !tx_.empty()) {
        tx_.Clear();
        thre_pending_ = true;
        Raise(kTransmitterEmpty);
    }
}

bool Uart::TransmitHoldingEmpty() const {
    // The first waiting character is in the shift register while the line runs.
    return tx_.empty() || (tx_.size() == 1 && tx_.format().Runs());
}

std::uint8_t Uart::LineStatus() const {
    std::uint8_t lsr = line_errors_;
    if (!rx_.empty()) lsr |= 0x01;
    // Bit 5 is set when the holding register is free, bit 6 only when nothing is queued at all;
    // bit 7 ignores overrun.
    if (TransmitHoldingEmpty()) lsr |= 0x20;
    if (tx_.empty()) lsr |= 0x40;
    if (line_errors_ & (kParity | kFraming | kBreak)) lsr |= 0x80;
    return lsr;
}

std::uint8_t Uart::ModemStatus() const {
    return static_cast<std::uint8_t>(msr_delta_ | (lines_.cts ? 0x10 : 0) |
                                     (lines_.dsr ? 0x20 : 0) | (lines_.ri ? 0x40 : 0) |
                                     (lines_.dcd ? 0x80 : 0));
}

std::uint8_t Uart::Iir() const {
    // Sources rank line status, received data, transmitter empty, then modem status; 0x01 means
    // none.
    const std::uint8_t fifo = (fcr_ & 0x01) ? 0xC0 : 0x00;
    if ((ier_ & kLineStatus) && (line_errors_ & kErrorBits)) return fifo | 0x06;
    if ((ier_ & kReceivedData) && !rx_.empty()) return fifo | 0x04;
    if ((ier_ & kTransmitterEmpty) && thre_pending_) return fifo | 0x02;
    if ((ier_ & kModemStatus) && msr_delta_ != 0) return fifo | 0x00;
    return fifo | 0x01;
}

void Uart::Raise(std::uint8_t ier_source) {
    // A disabled source is still latched and shows once enabled, but reports nothing now.
    if (ier_ & ier_source) report_pending_ = true;
}

bool Uart::TakeInterruptReport() {
    return std::exchange(report_pending_, false);
}

UartSnapshot Uart::Snapshot() const {
    const LineFormat format = Format();
    return UartSnapshot{.ier = ier_,
                        .iir = Iir(),
                        .fcr = fcr_,
                        .lcr = lcr_,
                        .mcr = mcr_,
                        .lsr = LineStatus(),
                        .msr = ModemStatus(),
                        .scr = scr_,
                        .dll = dll_,
                        .dlm = dlm_,
                        .baud = format.Baud(),
                        .data_bits = format.data_bits,
                        .parity = format.HasParity(),
                        .stop_half_bits = format.stop_half_bits,
                        .rx_pending = rx_.size(),
                        .tx_pending = tx_.size()};
}

}  // namespace platform::usbsim
