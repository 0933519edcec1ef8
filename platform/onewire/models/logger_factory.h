#pragma once
// Building emulated loggers: the family-0x21 logger ("type0") and the three family-0x41
// loggers, each with its clock on the host clock, its surroundings and its state file.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock/clock.h"
#include "platform/onewire/device_model.h"
#include "platform/onewire/models/environment/environment.h"
#include "platform/onewire/models/logger_model.h"

namespace platform::onewire::models {

enum class LoggerKind { Type0, Ds1922L, Ds1922T, Ds1923 };

constexpr std::array<LoggerKind, 4> kLoggerKinds{LoggerKind::Type0, LoggerKind::Ds1922L,
                                                 LoggerKind::Ds1922T, LoggerKind::Ds1923};

// "type0", "ds1922l", "ds1922t", "ds1923".
std::string_view ModelName(LoggerKind kind);
std::uint8_t FamilyCode(LoggerKind kind);
// A serial number of its own for every kind and line position.
std::uint64_t SerialNumber(LoggerKind kind, int index);

struct LoggerOptions {
    platform::Clock* clock = nullptr;  // required
    int index = 0;                     // position on the line; seeds the surroundings
    double speed = 1.0;                // how much faster than `clock` the logger's time runs
    std::string state_file;            // empty: no state kept
    // What the sensors measure; null: a daily cycle seeded from the kind and index.
    std::unique_ptr<Environment> environment;
};

// Throws StateFileError (a std::runtime_error) when the state file cannot be used.
std::unique_ptr<LoggerModel> MakeLogger(LoggerKind kind, const Rom& rom, LoggerOptions options);

}  // namespace platform::onewire::models
