// What the emulated loggers cost: a full log download (with the bus time it would take
// on a standard-speed line) and catching up with a long jump of the clock.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/models/logger_factory.h"
#include "platform/onewire/rom_code.h"

namespace platform::onewire::models {
namespace {

constexpr std::int64_t kMinute = 60'000;

std::unique_ptr<LoggerModel> Make(LoggerKind kind, platform::VirtualClock& clock) {
    return MakeLogger(kind, MakeRom(FamilyCode(kind), SerialNumber(kind, 0)),
                      {&clock, 0, 1.0, {}, nullptr});
}

void Transaction(LoggerModel& logger, std::initializer_list<std::uint8_t> frame, int reads = 0) {
    logger.OnReset();
    logger.OnSelected();
    for (std::uint8_t byte : frame) logger.TouchByte(byte);
    for (int i = 0; i < reads; ++i) logger.TouchByte(0xFF);
}

// Clear, set period and mission control, start: a DS1923 logging both channels.
void StartMission(LoggerModel& logger) {
    Transaction(logger, {0x96, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF});
    Transaction(logger, {0x0F, 0x06, 0x02, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x0F});
    Transaction(logger, {0x99, 0x06, 0x02, 0x13, 0, 0, 0, 0, 0, 0, 0, 0}, 10);
    Transaction(logger, {0xCC, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF});
}

void FullDownload(benchmark::State& state) {
    platform::VirtualClock clock;
    auto logger = Make(LoggerKind::Ds1923, clock);
    StartMission(*logger);
    clock.Advance(2048 * kMinute);
    const BusTiming before = logger->Timing();
    std::int64_t downloads = 0;
    for (auto _ : state) {
        // Both logs, 128 pages each, with their CRCs, as two streamed reads.
        Transaction(*logger, {0x69, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0, 0}, 128 * 34);
        Transaction(*logger, {0x69, 0x00, 0x20, 0, 0, 0, 0, 0, 0, 0, 0}, 128 * 34);
        ++downloads;
    }
    const std::int64_t bus_us = logger->Timing().Microseconds() - before.Microseconds();
    state.counters["emulated_bus_ms"] =
        static_cast<double>(bus_us) / 1000.0 / static_cast<double>(downloads);
}
BENCHMARK(FullDownload)->Unit(benchmark::kMicrosecond);

void CatchUpAfterClockJump(benchmark::State& state) {
    const std::int64_t days = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        platform::VirtualClock clock;
        auto logger = Make(LoggerKind::Ds1923, clock);
        StartMission(*logger);
        clock.Advance(days * 24 * 60 * kMinute);
        state.ResumeTiming();
        Transaction(*logger, {0x69, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}, 34);
    }
    state.counters["samples"] = static_cast<double>(days * 24 * 60);
}
BENCHMARK(CatchUpAfterClockJump)->Arg(1)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond);

// A logger kept in a state file and left alone for years: loading the file (with its checks)
// and catching up the mission of one-minute samples.
void CatchUpStateFileAfterYears(benchmark::State& state) {
    const std::int64_t years = state.range(0);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("logger_bench_" + std::to_string(::getpid()) + ".state"))
                                 .string();
    for (auto _ : state) {
        state.PauseTiming();
        platform::VirtualClock clock;
        const Rom rom = MakeRom(FamilyCode(LoggerKind::Ds1923), SerialNumber(LoggerKind::Ds1923, 0));
        std::filesystem::remove(path);
        {
            auto logger = MakeLogger(LoggerKind::Ds1923, rom, {&clock, 0, 1.0, path, nullptr});
            StartMission(*logger);
        }
        clock.Advance(years * 365 * 24 * 60 * kMinute);
        state.ResumeTiming();
        auto logger = MakeLogger(LoggerKind::Ds1923, rom, {&clock, 0, 1.0, path, nullptr});
        Transaction(*logger, {0x69, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}, 34);
        state.PauseTiming();
        logger.reset();  // saves the state, outside the time measured
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".lock");
    state.counters["samples"] = static_cast<double>(years * 365 * 24 * 60);
}
BENCHMARK(CatchUpStateFileAfterYears)->Arg(27)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace platform::onewire::models
