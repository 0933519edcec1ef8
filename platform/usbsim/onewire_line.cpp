/*
 * Puts an emulated serial 1-Wire adapter on a UART's connector as a far end. The chip calls
 * LineDriverEnd under its lock: Take only buffers what the UART sent, and AdvanceTo first follows
 * the power lines, then feeds the buffered characters to the adapter model and delivers the
 * answers whose stop bit has passed. Each answer is timed after the 1-Wire work for its character
 * and after the previous answer, so answers stay in end-time order and NextEventNs only needs the
 * front. OneWireLine attaches this end in its constructor and detaches it in its destructor.
 */
#include "platform/usbsim/onewire_line.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/onewire/hardware/adapter_models/line_driver_chip.h"
#include "platform/onewire/model_registry.h"
#include "platform/usbsim/far_end.h"

namespace platform::usbsim {
namespace {

constexpr std::int64_t kNsPerUs = 1000;
constexpr std::int64_t kHoldUpNs = OneWireLine::kHoldUpMs * 1'000'000LL;

// The adapter's own line format: 8 data bits, no parity, one stop bit.
LineFormat AdapterFormat(int baud) {
    return {.base_hz = static_cast<std::uint32_t>(baud),
            .divisor = 1,
            .data_bits = 8,
            .parity = 0,
            .stop_half_bits = 2};
}

// A receiver at `baud`, 8 data bits and no parity reads characters sent as `format`
// (a rate within 2 % of its own).
bool Readable(const LineFormat& format, int baud) {
    const auto sent = static_cast<std::int64_t>(format.Baud());
    // The tolerance is 2 %. At 9600 baud a sent rate from 9408 to 9792 passes, because a
    // difference of 192 times 50 is exactly 9600.
    return baud > 0 && format.data_bits == 8 && !format.HasParity() &&
           std::abs(sent - baud) * 50 <= baud;
}

// The adapter on the connector, called by the chip under its lock.
class LineDriverEnd final : public FarEnd {
public:
    LineDriverEnd(Uart& uart, std::shared_ptr<onewire::EmulatedLine> line)
        : uart_(uart), chip_(std::move(line)) {}

    void Take(const LineChar& c) override {
        // Characters are only buffered here, so that AdvanceTo can settle the power state at the
        // current time before the adapter sees them.
        if (attached_) received_.push_back(c);
    }
    ModemInputs Inputs() const override { return {.cts = true, .dsr = true, .dcd = true}; }
    void AdvanceTo(std::int64_t now_ns) override {
        if (!attached_) return;
        Power(now_ns);
        for (const LineChar& c : std::exchange(received_, {})) Receive(c, now_ns);
        while (!answers_.empty() && answers_.front().end_ns <= now_ns) {
            const Answer& a = answers_.front();
            LineChar c = LineChar::Data(a.byte);
            // Read as sent by a UART that runs at the adapter's rate.
            const LineFormat uart = uart_.Format();
            // When the UART runs close enough to the adapter's rate, the answer carries the UART's
            // own format. Otherwise it carries the adapter's format.
            c.format = Readable(uart, a.baud) ? uart : AdapterFormat(a.baud);
            answers_.pop_front();
            uart_.ReceiveFromLine(c);
        }
    }
    void Sync(std::int64_t now_ns) override {
        if (attached_) Power(now_ns);
    }
    std::optional<std::int64_t> NextEventNs() const override {
        if (answers_.empty()) return std::nullopt;
        return answers_.front().end_ns;
    }
    // After this, Take and AdvanceTo do nothing and Sync no longer follows power, so a replaced
    // adapter stays silent.
    void Detach() override {
        attached_ = false;
        received_.clear();
        answers_.clear();
    }

private:
    struct Answer {
        std::int64_t end_ns;  // when its stop bit is done
        std::uint8_t byte;
        int baud;
    };

    // Follows DTR and RTS up to `now_ns`.
    void Power(std::int64_t now_ns) {
        const ModemOutputs lines = uart_.Outputs();
        const bool fed = lines.dtr || lines.rts;
        // Records only the first moment both lines were seen low; later calls keep that start.
        if (!fed && !low_since_ns_) low_since_ns_ = now_ns;
        // Power is lost only after more than kHoldUpNs of low lines. Low from 0 and checked at 5
        // ms keeps power; checked at 5 ms plus 1 ns, it drops power and discards the pending
        // answers.
        if (powered_ && low_since_ns_ && now_ns - *low_since_ns_ > kHoldUpNs) {
            powered_ = false;
            chip_.PowerLoss();
            answers_.clear();
            busy_until_ns_ = 0;
        }
        // Any high line ends the low period and powers the adapter again, also after a PowerLoss.
        if (fed) {
            low_since_ns_.reset();
            powered_ = true;
        }
    }

    void Receive(const LineChar& c, std::int64_t now_ns) {
        if (!powered_) return;
        if (c.is_break) {
            // A break resets the adapter model and drops its answers and pending 1-Wire work.
            chip_.MasterReset();
            answers_.clear();
            busy_until_ns_ = 0;
            return;
        }
        const int rate = chip_.Baud();
        if (c.framing_error || !Readable(c.format, rate)) return;  // nothing it understands
        const onewire::adapter_models::LineDriverChip::Work work = chip_.Take(c.data);
        // The work starts when the previous work ends or at now, whichever is later. For example,
        // idle at now = 1000 ns with 60 µs of bus work leaves it busy until 61000 ns.
        busy_until_ns_ = std::max(busy_until_ns_, now_ns) + work.bus_us * kNsPerUs;
        for (const std::uint8_t byte : work.answer) {
            // Each answer byte starts after the work and after the previous answer's stop bit. It
            // ends one 8N1 frame at the adapter's rate later.
            const std::int64_t start =
                std::max(busy_until_ns_, answers_.empty() ? 0 : answers_.back().end_ns);
            answers_.push_back({AdapterFormat(rate).RunEndNs(start, 1), byte, rate});
        }
    }

    Uart& uart_;
    onewire::adapter_models::LineDriverChip chip_;
    bool attached_ = true;
    bool powered_ = false;
    std::optional<std::int64_t> low_since_ns_;
    std::vector<LineChar> received_;  // since the last AdvanceTo
    std::int64_t busy_until_ns_ = 0;  // the 1-Wire work taken in so far
    std::deque<Answer> answers_;
};

}  // namespace

OneWireLine::OneWireLine(BridgeChip& chip, int uart, const std::vector<std::string>& models,
                         Clock& clock, double speed)
    : OneWireLine(chip, uart, [&] {
          // The built-in models must be registered before CreateDeviceModel looks the names up;
          // each device gets its place on the line as its index.
          onewire::RegisterBuiltInModels();
          auto line = std::make_shared<onewire::EmulatedLine>();
          for (std::size_t i = 0; i < models.size(); ++i) {
              line->Attach(onewire::CreateDeviceModel(models[i], {.clock = &clock,
                                                                  .index = static_cast<int>(i),
                                                                  .speed = speed,
                                                                  .state_file = {}}));
          }
          return line;
      }()) {}

OneWireLine::OneWireLine(BridgeChip& chip, int uart, std::shared_ptr<onewire::EmulatedLine> line)
    : chip_(chip), uart_(uart) {
    // The factory builds the far end for the UART that the chip hands in. A false return means the
    // chip has no such UART.
    const bool attached = chip_.AttachFarEnd(uart_, [&](ChipAccess&, Uart& target) {
        return std::make_shared<LineDriverEnd>(target, line);
    });
    if (!attached) throw std::runtime_error("the chip has no UART " + std::to_string(uart_));
}

OneWireLine::~OneWireLine() {
    chip_.DetachFarEnd(uart_);
}

}  // namespace platform::usbsim
