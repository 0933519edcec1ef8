/*
 * Builds one logger for a test, with its ROM made from the kind's family code and serial. It runs
 * on a VirtualClock at a chosen speed, with an optional state file and an Environment that gives
 * conditions as a function of chip time. Constant supplies fixed conditions, and kMinute and
 * StartMinute help the tests reckon times.
 */
#pragma once
// A logger under test on a virtual clock, with surroundings the test decides.
#include <chrono>
#include <functional>
#include <memory>

#include "logger_master.h"
#include "platform/clock/virtual_clock.h"
#include "platform/onewire/models/logger_factory.h"
#include "platform/onewire/rom_code.h"

namespace platform::onewire::models::test {

class ScriptedEnvironment final : public Environment {
public:
    explicit ScriptedEnvironment(std::function<Conditions(std::int64_t)> script)
        : script_(std::move(script)) {}
    // Asked with the chip's own time in ms, so a script can change conditions as a mission runs.
    Conditions At(std::int64_t chip_ms) const override { return script_(chip_ms); }

private:
    std::function<Conditions(std::int64_t)> script_;
};

// Humidity is 50 unless given, and the same conditions come back at every time.
inline std::unique_ptr<Environment> Constant(double temperature, double humidity = 50.0) {
    return std::make_unique<ScriptedEnvironment>([=](std::int64_t) {
        return Conditions{temperature, humidity};
    });
}

inline std::unique_ptr<LoggerModel> MakeTestLogger(LoggerKind kind, platform::VirtualClock& clock,
                                                   std::unique_ptr<Environment> environment,
                                                   std::string state_file = {},
                                                   double speed = 1.0) {
    // Always index 0 with serial SerialNumber(kind, 0), the same ROM the tests rebuild for a
    // StateOwner.
    return MakeLogger(kind, MakeRom(FamilyCode(kind), SerialNumber(kind, 0)),
                      {&clock, 0, speed, std::move(state_file), std::move(environment)});
}

constexpr std::int64_t kMinute = 60'000;

// The logger clock's minute number at the virtual clock's start.
inline std::int64_t StartMinute() {
    using namespace std::chrono;
    // Counts whole minutes from 2000-01-01 to the virtual clock's default start.
    return duration_cast<minutes>(platform::VirtualClock::DefaultStart() -
                                  sys_days{year{2000} / January / 1})
        .count();
}

}  // namespace platform::onewire::models::test
