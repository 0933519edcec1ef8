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
#include "platform/onewire/models/testing/master_frames.h"
#include "platform/onewire/rom_code.h"

namespace platform::onewire::adapter_models {

using models::master::Bytes;
using models::master::kPage;

constexpr std::uint8_t kFamily41 = 0x41;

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
        const Bytes command = models::master::ReadMemoryFrame(rom[0] == kFamily41, first, {});
        Bytes frame{kMatchRom};
        frame.insert(frame.end(), rom.begin(), rom.end());
        frame.insert(frame.end(), command.begin(), command.end());
        Bytes pages;
        for (int page = 0; page < count; ++page) {
            if (page > 0) frame.clear();
            frame.resize(frame.size() + models::master::kPageWithCrc, 0xFF);
            const auto length = static_cast<std::int16_t>(frame.size());
            const std::int16_t done = page == 0
                                          ? library_.BlockWithReset(session_, frame.data(), length)
                                          : library_.Block(session_, frame.data(), length);
            if (done != length) return std::nullopt;
            const auto data =
                models::master::CheckedPage(std::span(frame).last(models::master::kPageWithCrc),
                                            page == 0 ? models::master::FirstPageCrc(command) : 0);
            if (!data) return std::nullopt;
            pages.insert(pages.end(), data->begin(), data->end());
        }
        return pages;
    }

    // ReadPages announced to the library as a logger's log read.
    std::optional<Bytes> ReadLog(const Rom& rom, int first, int count) {
        library_.LogReadFollows(session_, count);
        return ReadPages(rom, first, count);
    }

    // The program's memory write: write scratchpad, read back, copy.
    bool WriteMemory(const Rom& rom, std::uint16_t address, const Bytes& data) {
        const auto transaction = [&](const Bytes& frame) -> std::optional<Bytes> {
            RomWords words{};
            std::copy(rom.begin(), rom.end(), words.begin());
            library_.RomData(session_, state_, words);
            Bytes line = frame;
            const auto length = static_cast<std::int16_t>(line.size());
            if (library_.AccessDevice(session_, state_) != 1 ||
                library_.Block(session_, line.data(), length) != length) {
                return std::nullopt;
            }
            return line;
        };
        return models::master::WriteMemory(transaction, rom[0] == kFamily41, address, data, {});
    }

    AdapterState& State() { return state_; }

private:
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
