/*
 * Maps each logger kind to its model name, family code and serial number, and assembles a
 * LoggerModel from a chip, an owner record and an optional state file. MakeLogger fills in default
 * surroundings and builds the chip for the kind. Only then does it open the state file, which
 * takes the file's lock and may throw StateFileError. The chip's saved state is loaded afterwards
 * by LoggerModel's constructor.
 */
#include "platform/onewire/models/logger_factory.h"

#include "platform/onewire/models/environment/daily_cycle.h"
#include "platform/onewire/models/family21/family21_chip.h"
#include "platform/onewire/models/family41/family41_chip.h"

namespace platform::onewire::models {

std::string_view ModelName(LoggerKind kind) {
    switch (kind) {
        case LoggerKind::Type0:
            return "type0";
        case LoggerKind::Ds1922L:
            return "ds1922l";
        case LoggerKind::Ds1922T:
            return "ds1922t";
        case LoggerKind::Ds1923:
            return "ds1923";
    }
    // Reached only for a value outside the enumerators, which yields an empty name.
    return {};
}

std::uint8_t FamilyCode(LoggerKind kind) {
    return kind == LoggerKind::Type0 ? family21::kFamily : family41::kFamily;
}

std::uint64_t SerialNumber(LoggerKind kind, int index) {
    constexpr std::uint64_t kFirstSerial = 0x000000120000;
    // The kind occupies bits 12 and up, so serials of different kinds stay apart while index is
    // below 4096. For example, a DS1923 (kind 3) at index 5 gets 0x120000 + 0x3000 + 5 = 0x123005.
    return kFirstSerial + (static_cast<std::uint64_t>(kind) << 12) +
           static_cast<std::uint64_t>(index);
}

std::unique_ptr<LoggerModel> MakeLogger(LoggerKind kind, const Rom& rom, LoggerOptions options) {
    if (!options.environment) {
        DailyCycleOptions weather;
        weather.seed = SerialNumber(kind, options.index);
        // Seeded with the serial, so each kind and line position gets its own repeatable
        // surroundings.
        options.environment = std::make_unique<DailyCycle>(weather);
    }
    // options.clock must be set, because it is dereferenced here and again for the state file.
    const platform::Clock& clock = *options.clock;
    std::unique_ptr<LoggerChip> chip;
    switch (kind) {
        case LoggerKind::Type0:
            chip = std::make_unique<family21::Chip>(clock, options.speed,
                                                    std::move(options.environment));
            break;
        case LoggerKind::Ds1922L:
        case LoggerKind::Ds1922T:
        case LoggerKind::Ds1923: {
            const family41::Variant& variant = kind == LoggerKind::Ds1922L   ? family41::kDs1922L
                                               : kind == LoggerKind::Ds1922T ? family41::kDs1922T
                                                                             : family41::kDs1923;
            chip = std::make_unique<family41::Chip>(variant, clock, options.speed,
                                                    std::move(options.environment));
            break;
        }
    }
    StateOwner owner{std::string(ModelName(kind)), rom};
    std::optional<StateFile> state_file;
    // emplace copies owner into the StateFile, so this has to happen before owner is moved into
    // the model below.
    if (!options.state_file.empty()) state_file.emplace(options.state_file, owner, *options.clock);
    return std::make_unique<LoggerModel>(std::move(owner), std::move(chip), std::move(state_file));
}

}  // namespace platform::onewire::models
