#include "platform/onewire/models/state/state_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace platform::onewire::models {
namespace {

constexpr std::string_view kMagic = "ZMTLOGGR";
constexpr std::uint16_t kVersion = 1;

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320 : 0);
    }
    return ~crc;
}

std::string Describe(const StateOwner& owner) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = owner.model + " ";
    for (std::uint8_t byte : owner.rom) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

StateFileError Refusal(const std::string& path, const std::string& reason) {
    return StateFileError("logger state file \"" + path + "\" " + reason);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadStateFile(const std::string& path,
                                                       const StateOwner& owner) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) throw Refusal(path, "cannot be opened");
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                          std::istreambuf_iterator<char>()};
    if (bytes.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
        throw Refusal(path, "is not a logger state file");
    }
    if (bytes.size() < kMagic.size() + 4) throw Refusal(path, "is damaged (truncated)");
    const auto body = std::span(bytes).first(bytes.size() - 4);
    StateReader trailer{std::span(bytes).last(4)};
    if (trailer.U32() != Crc32(body)) throw Refusal(path, "is damaged (checksum mismatch)");

    StateReader in(body.subspan(kMagic.size()));
    std::uint32_t version = 0;
    StateOwner stored;
    std::vector<std::uint8_t> payload;
    try {
        const std::uint8_t low = in.U8();
        version = low | in.U8() << 8;
        if (version == kVersion) {
            stored.model.resize(in.U8());
            for (char& c : stored.model) c = static_cast<char>(in.U8());
            in.Bytes(stored.rom);
            payload.resize(in.U32());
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
    if (stored.model != owner.model || stored.rom != owner.rom) {
        throw Refusal(path, "belongs to another logger (" + Describe(stored) + ", not " +
                                Describe(owner) + ")");
    }
    return payload;
}

void WriteStateFile(const std::string& path, const StateOwner& owner,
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
    out.U32(Crc32(out.Data()));

    const std::string aside = path + ".new";
    {
        std::ofstream file(aside, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(out.Data().data()),
                   static_cast<std::streamsize>(out.Data().size()));
        if (!file.flush()) throw Refusal(path, "cannot be written");
    }
    std::error_code error;
    std::filesystem::rename(aside, path, error);
    if (error) throw Refusal(path, "cannot be written: " + error.message());
}

}  // namespace platform::onewire::models
