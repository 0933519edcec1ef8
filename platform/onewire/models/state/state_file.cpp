/*
 * Frames a logger's state payload in a file and guards the file with a lock. The file holds, in
 * order: the magic text, a 16-bit little-endian version, the owner's model name with a one-byte
 * length, the ROM bytes, a 32-bit payload size, the payload, and a CRC-32 of everything before it.
 * StateFileBytes writes this layout and ParseStateFile checks it field by field, refusing with a
 * message that names the path. StateFile holds a lock on its path for its whole lifetime, returns
 * the parsed payload from Read and rewrites the file on Write.
 */
#include "platform/onewire/models/state/state_file.h"

#include <algorithm>
#include <utility>

#include "platform/profile/atomic_file_write.h"
#include "platform/profile/whole_file_read.h"

namespace platform::onewire::models {
namespace {

constexpr std::string_view kMagic = "ZMTLOGGR";
constexpr std::uint16_t kVersion = 1;
// Pause between attempts to take the lock while another program holds it.
constexpr std::int64_t kHoldRetryMs = 50;

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        // Reflected CRC-32 with polynomial 0xEDB88320; the register starts at all ones and is
        // inverted at the end.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320 : 0);
    }
    return ~crc;
}

std::string Describe(const StateOwner& owner) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = owner.model + " ";
    for (std::uint8_t byte : owner.rom) {
        // High nibble first, so each ROM byte appears as two hex digits in stored order.
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

std::string Named(const std::string& path, const std::string& reason) {
    return "logger state file \"" + path + "\" " + reason;
}

StateFileError Refusal(const std::string& path, const std::string& reason) {
    return StateFileError(Named(path, reason));
}

StateFileWriteError CannotWrite(const std::string& path, const std::error_code& error) {
    return StateFileWriteError(Named(path, "cannot be written: " + error.message()));
}

platform::profile::FileLock Hold(const std::string& path, platform::Clock& clock) {
    using platform::profile::FileLock;
    const std::int64_t deadline = clock.TickMs() + kStateFileWaitMs;
    for (;;) {
        std::error_code error;
        // A non-blocking attempt. Only "try again" means another program holds the lock; any other
        // error ends the wait at once as a write error.
        if (auto lock = FileLock::Take(path, FileLock::Wait::No, error)) return std::move(*lock);
        if (error != std::errc::resource_unavailable_try_again) throw CannotWrite(path, error);
        // The deadline is checked after a failed attempt, so at least one attempt is always made.
        if (clock.TickMs() >= deadline) {
            throw Refusal(path, "is in use by another program (waited " +
                                    std::to_string(kStateFileWaitMs / 1000) +
                                    " s): a logger can be on one line only");
        }
        clock.SleepFor(kHoldRetryMs);
    }
}

}  // namespace

std::vector<std::uint8_t> ParseStateFile(std::span<const std::uint8_t> bytes,
                                         const std::string& path, const StateOwner& owner) {
    // The magic is checked first, so a file of another kind is reported as such rather than as
    // damaged.
    if (bytes.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
        throw Refusal(path, "is not a logger state file");
    }
    if (bytes.size() < kMagic.size() + 4) throw Refusal(path, "is damaged (truncated)");
    // The last four bytes hold the CRC of everything before them, magic included.
    const auto body = bytes.first(bytes.size() - 4);
    StateReader trailer{bytes.last(4)};
    if (trailer.U32() != Crc32(body)) throw Refusal(path, "is damaged (checksum mismatch)");

    StateReader in(body.subspan(kMagic.size()));
    std::uint32_t version = 0;
    StateOwner stored;
    std::vector<std::uint8_t> payload;
    try {
        // The low byte is read into its own variable because the two operands of | have no fixed
        // order of evaluation.
        const std::uint8_t low = in.U8();
        version = low | in.U8() << 8;
        // Other versions are not parsed. They are refused below with their number, unless the
        // version bytes themselves are missing.
        if (version == kVersion) {
            stored.model.resize(in.U8());
            for (char& c : stored.model) c = static_cast<char>(in.U8());
            in.Bytes(stored.rom);
            const std::uint32_t size = in.U32();
            // A size beyond the file's own length is refused before resize, so the allocation
            // never exceeds the file. Bytes then still refuses a size larger than what remains.
            if (size > body.size()) throw StateFileError("the payload is longer than the file");
            payload.resize(size);
            in.Bytes(payload);
            in.ExpectEnd();
        }
    } catch (const StateFileError& error) {
        throw Refusal(path, std::string("is damaged (") + error.what() + ")");
    }
    if (version != kVersion) {
        throw Refusal(path, "has format version " + std::to_string(version) +
                                ", which this program does not know");
    }
    // Both the model name and the ROM must match, so one logger never loads another logger's
    // state.
    if (stored.model != owner.model || stored.rom != owner.rom) {
        throw Refusal(path, "belongs to another logger (" + Describe(stored) + ", not " +
                                Describe(owner) + ")");
    }
    return payload;
}

std::vector<std::uint8_t> StateFileBytes(const StateOwner& owner,
                                         std::span<const std::uint8_t> payload) {
    StateWriter out;
    for (char c : kMagic) out.U8(static_cast<std::uint8_t>(c));
    out.U8(kVersion & 0xFF);
    out.U8(kVersion >> 8);
    out.U8(static_cast<std::uint8_t>(owner.model.size()));
    for (char c : owner.model) out.U8(static_cast<std::uint8_t>(c));
    out.Bytes(owner.rom);
    out.U32(static_cast<std::uint32_t>(payload.size()));
    out.Bytes(payload);
    // The CRC covers every byte written so far, the same span that ParseStateFile checks.
    out.U32(Crc32(out.Data()));
    return out.Data();
}

StateFile::StateFile(std::string path, StateOwner owner, platform::Clock& clock)
    : path_(std::move(path)), owner_(std::move(owner)), lock_(Hold(path_, clock)) {}

std::optional<std::vector<std::uint8_t>> StateFile::Read() const {
    std::error_code error;
    const std::optional<std::string> bytes = platform::profile::ReadWholeFile(path_, error);
    // A missing file means a logger with no saved state, so the chip keeps its initial state.
    if (error == std::errc::no_such_file_or_directory) return std::nullopt;
    if (error == std::errc::is_a_directory) throw Refusal(path_, "is a folder, not a file");
    if (error) throw Refusal(path_, "cannot be read: " + error.message());
    return ParseStateFile(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                    bytes->size()),
                          path_, owner_);
}

void StateFile::Write(std::span<const std::uint8_t> payload) const {
    const std::vector<std::uint8_t> bytes = StateFileBytes(owner_, payload);
    std::error_code error;
    if (!platform::profile::WriteFileAtomically(
            path_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            &error)) {
        throw CannotWrite(path_, error);
    }
}

}  // namespace platform::onewire::models
