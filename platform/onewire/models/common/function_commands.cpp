/*
 * Implements each shared memory function command as a byte-slot state machine behind
 * FunctionCommand: a Make function builds one per command, and each Touch takes the master's byte
 * and returns what the device drives. Commands with a header collect it in a Header first, and
 * only once it is complete do they check the password, act or start answering. CRC-16 values are
 * accumulated with Crc16 and sent through CrcOut as a complement, low byte first. The scratchpad
 * commands share one Scratchpad owned by the chip, so write, read and copy see each other's state
 * in the order the master issues them.
 */
#include "platform/onewire/models/common/function_commands.h"

#include <vector>

#include "platform/onewire/models/common/crc16.h"

namespace platform::onewire::models {
namespace {

// The value the device returns when it leaves the line to the master.
constexpr std::uint8_t kReleased = 0xFF;
constexpr std::uint32_t kPageSize = 32;

// The bytes the master sends before the device answers or acts.
class Header {
public:
    // Callers stop feeding once Complete is true, so bytes_ never grows past length_.
    explicit Header(std::size_t length) : length_(length) { bytes_.reserve(length); }

    bool Complete() const { return bytes_.size() == length_; }
    // Takes the byte; true when it completed the header.
    bool Take(std::uint8_t byte) {
        bytes_.push_back(byte);
        return Complete();
    }
    // Needs two taken bytes, low first: 0x10 then 0x02 gives 0x0210.
    std::uint16_t Address() const { return static_cast<std::uint16_t>(bytes_[0] | bytes_[1] << 8); }
    std::span<const std::uint8_t> From(std::size_t offset) const {
        return std::span(bytes_).subspan(offset);
    }

private:
    const std::size_t length_;
    std::vector<std::uint8_t> bytes_;
};

// An empty check means the command takes no password, so any bytes, including none, are accepted.
bool Accepted(const PasswordCheck& check, std::span<const std::uint8_t> password) {
    return !check || check(password);
}

// Sends the complement of a CRC-16, low byte first.
class CrcOut {
public:
    void Load(std::uint16_t crc) {
        // Sending the complement makes the receiver's CRC over the data plus these two bytes end
        // at kCrc16Residue.
        crc_ = static_cast<std::uint16_t>(~crc);
        left_ = 2;
    }
    bool Pending() const { return left_ > 0; }
    std::uint8_t Next() {
        // left_ is 2 for the first byte, so the low byte goes out before the high byte.
        const auto byte = static_cast<std::uint8_t>(left_ == 2 ? crc_ & 0xFF : crc_ >> 8);
        --left_;
        return byte;
    }

private:
    std::uint16_t crc_ = 0;
    int left_ = 0;
};

class ReadMemoryCommand final : public FunctionCommand {
public:
    explicit ReadMemoryCommand(MemoryRead setup)
        : setup_(std::move(setup)), header_(2 + setup_.password_bytes) {}

    std::uint8_t Touch(std::uint8_t out) override {
        if (!header_.Complete()) {
            if (header_.Take(out)) Start();
            return kReleased;
        }
        // After a refused password, every remaining slot of the transaction stays released.
        if (!allowed_) return kReleased;
        // A pending CRC goes out before the next data byte, so each page end costs two extra
        // slots.
        if (crc_out_.Pending()) return crc_out_.Next();
        // This check comes after the CRC check, so a CRC due at the last page end still goes out
        // before the line is released.
        if (address_ >= setup_.memory_size) return kReleased;
        const std::uint8_t byte = setup_.read(address_);
        crc_ = Crc16(crc_, byte);
        // Example: starting at 0x0010, reading 0x001F brings address_ to 0x0020; page 0 ends and
        // its CRC covers the command, address and 16 data bytes, then crc_ restarts at 0 so page
        // 1's CRC covers only its 32 bytes.
        if (++address_ % kPageSize == 0 && setup_.with_crc) {
            const bool damaged = static_cast<int>(address_ / kPageSize - 1) == setup_.bad_crc_page;
            // Bit 0 is flipped before Load takes the complement, so the sent CRC misses the
            // residue by one bit.
            crc_out_.Load(damaged ? crc_ ^ 0x0001 : crc_);
            crc_ = 0;
        }
        return byte;
    }

private:
    void Start() {
        address_ = header_.Address();
        allowed_ = Accepted(setup_.password_ok, header_.From(2));
        // Only the command and the two address bytes seed the CRC; password bytes are left out of
        // it.
        crc_ = Crc16(Crc16(0, setup_.command), header_.From(0).first(2));
    }

    const MemoryRead setup_;
    Header header_;
    bool allowed_ = false;
    std::uint32_t address_ = 0;
    std::uint16_t crc_ = 0;
    CrcOut crc_out_;
};

class WriteScratchpadCommand final : public FunctionCommand {
public:
    WriteScratchpadCommand(Scratchpad& scratchpad, bool crc_at_end)
        : scratchpad_(scratchpad), crc_at_end_(crc_at_end), header_(2) {}

    std::uint8_t Touch(std::uint8_t out) override {
        if (!header_.Complete()) {
            // The address bytes enter a CRC that already holds command byte 0x0F.
            crc_ = Crc16(crc_, out);
            if (header_.Take(out)) scratchpad_.Begin(header_.Address());
            return kReleased;
        }
        if (crc_out_.Pending()) return crc_out_.Next();
        // A byte past the scratchpad's end is dropped without entering the CRC; Write has recorded
        // the overflow.
        if (!scratchpad_.Write(out)) return kReleased;
        crc_ = Crc16(crc_, out);
        // Loaded on the write that fills offset 0x1F; every later Write fails, so the CRC is
        // loaded only once.
        if (crc_at_end_ && scratchpad_.Full()) crc_out_.Load(crc_);
        return kReleased;
    }

private:
    Scratchpad& scratchpad_;
    const bool crc_at_end_;
    Header header_;
    std::uint16_t crc_ = Crc16(0, 0x0F);
    CrcOut crc_out_;
};

class ReplyCommand final : public FunctionCommand {
public:
    explicit ReplyCommand(std::vector<std::uint8_t> reply) : reply_(std::move(reply)) {}

    std::uint8_t Touch(std::uint8_t) override {
        return next_ < reply_.size() ? reply_[next_++] : kReleased;
    }

private:
    const std::vector<std::uint8_t> reply_;
    std::size_t next_ = 0;
};

class CopyScratchpadCommand final : public FunctionCommand {
public:
    CopyScratchpadCommand(Scratchpad& scratchpad, ScratchpadCopy setup)
        : scratchpad_(scratchpad), setup_(std::move(setup)), header_(3 + setup_.password_bytes) {}

    std::uint8_t Touch(std::uint8_t out) override {
        if (!header_.Complete()) {
            if (header_.Take(out)) Copy();
            return kReleased;
        }
        // answer_ stays 0xFF unless Copy succeeded; then every later slot returns 0xAA.
        return answer_;
    }

private:
    void Copy() {
        const std::uint16_t target = header_.Address();
        const std::uint8_t status = header_.From(2)[0];
        // The checks short-circuit in order, so copy runs only for a right password and a matching
        // authorization pattern, and the scratchpad is marked copied only when the chip accepted
        // the copy; a repeated copy then fails Authorizes.
        if (Accepted(setup_.password_ok, header_.From(3)) &&
            scratchpad_.Authorizes(target, status) && setup_.copy(target, scratchpad_.Pending())) {
            scratchpad_.MarkCopied();
            answer_ = 0xAA;
        }
    }

    Scratchpad& scratchpad_;
    const ScratchpadCopy setup_;
    Header header_;
    std::uint8_t answer_ = kReleased;
};

class ConfirmedCommand final : public FunctionCommand {
public:
    ConfirmedCommand(std::size_t password_bytes, PasswordCheck password_ok,
                     std::function<void()> action)
        : header_(password_bytes + 1),
          password_ok_(std::move(password_ok)),
          action_(std::move(action)) {}

    std::uint8_t Touch(std::uint8_t out) override {
        // Acts once, on the slot that completes the header; later slots are ignored.
        if (!header_.Complete() && header_.Take(out)) {
            const auto password = header_.From(0);
            // The last header byte is the dummy and is left out of the password check.
            if (Accepted(password_ok_, password.first(password.size() - 1))) action_();
        }
        return kReleased;
    }

private:
    Header header_;
    const PasswordCheck password_ok_;
    const std::function<void()> action_;
};

}  // namespace

std::unique_ptr<FunctionCommand> MakeReadMemory(MemoryRead setup) {
    return std::make_unique<ReadMemoryCommand>(std::move(setup));
}

std::unique_ptr<FunctionCommand> MakeWriteScratchpad(Scratchpad& scratchpad, bool crc_at_end) {
    return std::make_unique<WriteScratchpadCommand>(scratchpad, crc_at_end);
}

std::unique_ptr<FunctionCommand> MakeReadScratchpad(Scratchpad& scratchpad) {
    const std::uint16_t target = scratchpad.Target();
    std::vector<std::uint8_t> reply{static_cast<std::uint8_t>(target & 0xFF),
                                    static_cast<std::uint8_t>(target >> 8), scratchpad.Status()};
    // Data starts at the target's offset within the scratchpad: target 0x021C sends offsets 0x1C
    // to 0x1F, four bytes.
    for (int offset = target & Scratchpad::kEndingOffset; offset <= Scratchpad::kEndingOffset;
         ++offset) {
        reply.push_back(scratchpad.At(offset));
    }
    // The CRC is seeded with the command byte 0xAA, then covers address, E/S and data.
    const std::uint16_t crc = static_cast<std::uint16_t>(~Crc16(Crc16(0, 0xAA), reply));
    reply.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    reply.push_back(static_cast<std::uint8_t>(crc >> 8));
    return std::make_unique<ReplyCommand>(std::move(reply));
}

std::unique_ptr<FunctionCommand> MakeCopyScratchpad(Scratchpad& scratchpad, ScratchpadCopy setup) {
    return std::make_unique<CopyScratchpadCommand>(scratchpad, std::move(setup));
}

std::unique_ptr<FunctionCommand> MakeConfirmedCommand(std::size_t password_bytes,
                                                      PasswordCheck password_ok,
                                                      std::function<void()> action) {
    return std::make_unique<ConfirmedCommand>(password_bytes, std::move(password_ok),
                                              std::move(action));
}

}  // namespace platform::onewire::models
