#pragma once
// For tests and benchmarks of the adapter backends: the traffic of the logger program
// through the adapter library, with the program's checks done here (CRC-16 of every page,
// scratchpad read-back, copy answer), and a 1-Wire line with a DS1923 and a family-0x21
// logger to put behind the adapter models.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/adapter_library.h"
#include "platform/onewire/emulated/emulated_line.h"
#include "platform/onewire/models/logger_factory.h"
#include "platform/onewire/rom_code.h"

namespace platform::onewire::adapter_models {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kFamily21 = 0x21;
constexpr std::uint8_t kFamily41 = 0x41;
constexpr std::size_t kPage = 32;

inline std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0) {
    for (std::uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ byte) & 1) != 0;
            crc >>= 1;
            if (mix) crc ^= 0xA001;
            byte >>= 1;
        }
    }
    return crc;
}

// The adapter library in one session, used as the logger program uses it.
class LoggerTraffic {
public:
    LoggerTraffic(AdapterLibrary& library, std::int32_t session)
        : library_(library), session_(session) {}

    // The ROMs of one search pass.
    std::vector<Rom> Search() {
        std::vector<Rom> found;
        for (int limit = 0; limit < 10 && library_.FindNextDevice(session_, state_) == 1; ++limit) {
            RomWords words{};
            library_.RomData(session_, state_, words);
            Rom rom{};
            for (std::size_t i = 0; i < rom.size(); ++i)
                rom[i] = static_cast<std::uint8_t>(words[i]);
            found.push_back(rom);
        }
        return found;
    }

    // Pages first .. first + count - 1 of the logger `rom`, each page checked by its
    // CRC: the first frame selects the logger after a reset, the others carry on.
    std::optional<Bytes> ReadPages(const Rom& rom, int first, int count) {
        const bool family41 = rom[0] == kFamily41;
        const auto address = static_cast<std::uint16_t>(first * kPage);
        Bytes frame{kMatchRom};
        frame.insert(frame.end(), rom.begin(), rom.end());
        const std::size_t command = frame.size();
        frame.insert(frame.end(), {static_cast<std::uint8_t>(family41 ? 0x69 : 0xA5),
                                   static_cast<std::uint8_t>(address & 0xFF),
                                   static_cast<std::uint8_t>(address >> 8)});
        if (family41) frame.insert(frame.end(), kPassword.begin(), kPassword.end());
        Bytes pages;
        for (int page = 0; page < count; ++page) {
            std::uint16_t crc = page == 0 ? Crc16(std::span(frame).subspan(command, 3)) : 0;
            if (page > 0) frame.clear();
            frame.resize(frame.size() + kPage + 2, 0xFF);
            const auto length = static_cast<std::int16_t>(frame.size());
            const std::int16_t done = page == 0
                                          ? library_.BlockWithReset(session_, frame.data(), length)
                                          : library_.Block(session_, frame.data(), length);
            if (done != length) return std::nullopt;
            const auto data = std::span(frame).last(kPage + 2);
            if (Crc16(data, crc) != 0xB001) return std::nullopt;
            pages.insert(pages.end(), data.begin(), data.begin() + kPage);
        }
        return pages;
    }

    // Write scratchpad, read it back and compare, copy it: the program's memory write.
    bool WriteMemory(const Rom& rom, std::uint16_t address, const Bytes& data) {
        const bool family41 = rom[0] == kFamily41;
        const auto low = static_cast<std::uint8_t>(address & 0xFF);
        const auto high = static_cast<std::uint8_t>(address >> 8);
        const auto ending = static_cast<std::uint8_t>((address + data.size() - 1) % kPage);
        Bytes write{0x0F, low, high};
        write.insert(write.end(), data.begin(), data.end());
        if (!Select(rom) || !Transfer(write)) return false;

        Bytes read(data.size() + 4, 0xFF);
        read[0] = 0xAA;
        if (!Select(rom) || !Transfer(read)) return false;
        Bytes expected{0xAA, low, high, ending};
        expected.insert(expected.end(), data.begin(), data.end());
        if (read != expected) return false;

        Bytes copy{static_cast<std::uint8_t>(family41 ? 0x99 : 0x55), low, high, ending};
        if (family41) copy.insert(copy.end(), kPassword.begin(), kPassword.end());
        copy.insert(copy.end(), 10, 0xFF);
        if (!Select(rom) || !Transfer(copy)) return false;
        return copy.back() == 0x55 || copy.back() == 0xAA;
    }

    AdapterState& State() { return state_; }

private:
    bool Select(const Rom& rom) {
        RomWords words{};
        for (std::size_t i = 0; i < rom.size(); ++i) words[i] = rom[i];
        library_.RomData(session_, state_, words);
        return library_.AccessDevice(session_, state_) == 1;
    }
    bool Transfer(Bytes& frame) {
        const auto length = static_cast<std::int16_t>(frame.size());
        return library_.Block(session_, frame.data(), length) == length;
    }

    static constexpr std::array<std::uint8_t, 8> kPassword{};

    AdapterLibrary& library_;
    const std::int32_t session_;
    AdapterState state_{};
};

// A 1-Wire line with a DS1923 and a family-0x21 logger.
struct LoggerLine {
    LoggerLine() {
        for (models::LoggerKind kind : {models::LoggerKind::Ds1923, models::LoggerKind::Type0}) {
            const Rom rom = MakeRom(models::FamilyCode(kind), models::SerialNumber(kind, 0));
            std::shared_ptr<models::LoggerModel> logger =
                models::MakeLogger(kind, rom, {&clock, 0, 1.0, {}, nullptr});
            loggers.push_back(logger);
            line->Attach(logger);
        }
    }
    const Rom& Ds1923() const { return loggers[0]->RomCode(); }
    const Rom& Type0() const { return loggers[1]->RomCode(); }

    platform::VirtualClock clock;
    std::shared_ptr<EmulatedLine> line = std::make_shared<EmulatedLine>();
    std::vector<std::shared_ptr<models::LoggerModel>> loggers;
};

}  // namespace platform::onewire::adapter_models
