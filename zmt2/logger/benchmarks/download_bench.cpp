// What a full 2048-sample mission download costs over the emulated line: the CPU time
// per page read, and the download's wall time against the time the same traffic would
// take on a standard-speed 1-Wire line (the emulated loggers' bus timing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/emulated/emulated_adapter_library.h"
#include "platform/onewire/models/logger_factory.h"
#include "platform/onewire/rom_code.h"
#include "zmt2/logger/headless_window.h"
#include "zmt2/logger/logger_link.h"
#include "zmt2/logger/mission_download.h"
#include "zmt2/logger/mission_programming.h"

namespace {

namespace ow = platform::onewire;
namespace models = platform::onewire::models;

// Clock advances here are counted in these units.
constexpr std::int64_t kMinuteMs = 60'000;

// The line holds just this one logger, so the search in Bench finds it.
std::shared_ptr<ow::EmulatedLine> LineWith(std::shared_ptr<models::LoggerModel> logger) {
    auto line = std::make_shared<ow::EmulatedLine>();
    line->Attach(std::move(logger));
    return line;
}

// A logger on an emulated line, identified, with a full mission of 2048 samples.
struct Bench {
    // Members initialise in declaration order: clock before logger (which keeps &clock), logger
    // before library, and state, library and window before link. Reordering the fields would hand
    // out references to unbuilt objects.
    explicit Bench(models::LoggerKind kind)
        : logger(models::MakeLogger(
              kind, ow::MakeRom(models::FamilyCode(kind), models::SerialNumber(kind, 0)),
              {&clock, 0, 1.0, {}, nullptr})),
          library(LineWith(logger)) {
        state.SessionHandle = library.OpenSession(1, 1);
        // The search is repeated for as long as FindLogger returns 1.
        while (link.FindLogger() == 1) {
        }
        link.SelectLogger();
        link.ReadStatus();
        zmt2::MissionProgrammer programmer(link.Memory(), state, clock);
        programmer.StartMission({1, -40, 85, false}, {});
        // This moves the clock forward kMaxSamples + 2 minutes, e.g. 2050 for 2048. The surplus
        // leaves room for a start delay such as family 0x41's one-minute minimum.
        clock.Advance(kMinuteMs * (zmt2::kMaxSamples + 2));
        // Re-reading the status brings MissionSamples up to date; FullDownload skips the run if it
        // is short.
        link.ReadStatus();
    }

    int Download() {
        // Progress text is dropped so no output weighs on the timing.
        const zmt2::ProgressText quiet = [](const std::string&) {};
        return zmt2::IsFamily41(state.ChipType)
                   ? zmt2::DownloadFamily41(link.Memory(), state, quiet)
                   : zmt2::DownloadFamily21(link.Memory(), state, quiet);
    }

    platform::VirtualClock clock;
    std::shared_ptr<models::LoggerModel> logger;
    ow::EmulatedAdapterLibrary library;
    zmt2::LoggerState state;
    zmt2::HeadlessWindow window;
    zmt2::LoggerLink link{state, library, window};
};

void FullDownload(benchmark::State& bench_state, models::LoggerKind kind, int pages) {
    Bench bench(kind);
    if (bench.state.MissionSamples < zmt2::kMaxSamples) {
        bench_state.SkipWithError("the mission did not record 2048 samples");
        return;
    }
    // The model's bus time accumulates across iterations; only the difference is divided per
    // download.
    const std::int64_t bus_before = bench.logger->Timing().Microseconds();
    std::chrono::steady_clock::duration wall{};
    std::int64_t downloads = 0;
    for (auto _ : bench_state) {
        const auto start = std::chrono::steady_clock::now();
        const int result = bench.Download();
        wall += std::chrono::steady_clock::now() - start;
        // A failed download marks the run as an error but the loop still counts it.
        if (result != 0) bench_state.SkipWithError("download failed");
        ++downloads;
    }
    const double bus_us =
        static_cast<double>(bench.logger->Timing().Microseconds() - bus_before) / downloads;
    const double wall_us =
        std::chrono::duration<double, std::micro>(wall).count() / static_cast<double>(downloads);
    bench_state.counters["pages"] = pages;
    // An iteration-invariant rate, inverted, gives time per page: for example, 71 pages in 7.1 ms
    // make 0.1 ms per page.
    bench_state.counters["cpu_per_page"] = benchmark::Counter(
        pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    bench_state.counters["bus_ms"] = bus_us / 1000.0;
    // Below 1 the emulation runs faster than a real bus would: 50 ms wall against 5000 ms of bus
    // time gives 0.01.
    bench_state.counters["wall_to_bus"] = wall_us / bus_us;
}

// Events, histogram and 64 log pages.
BENCHMARK_CAPTURE(FullDownload, family21, models::LoggerKind::Type0, 3 + 4 + 64)
    ->Unit(benchmark::kMillisecond);
// 128 temperature and 128 humidity pages.
BENCHMARK_CAPTURE(FullDownload, family41_ds1923, models::LoggerKind::Ds1923, 256)
    ->Unit(benchmark::kMillisecond);

}  // namespace
