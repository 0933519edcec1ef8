// A full DS1923 download (search, register pages, temperature and humidity logs of 128
// pages each, as the program reads them) through the serial line-driver adapter (type 1)
// and the USB adapter (type 6), at standard speed (as chosen for long lines) and fast
// (115200 baud, overdrive log reads), and through the passive serial adapter (type 5,
// which has standard speed alone), against the adapter models with real timing:
// characters take their time on the serial line at the chip's rate, USB transfers theirs,
// 1-Wire slots theirs at the bus speed.
//
// Counters per download: the physical limits of the same traffic, bus_ms (every reset,
// slot and search position on the 1-Wire line) and for the line-driver adapter line_ms
// (the characters to the adapter at the rate used; the answers come back meanwhile), and
// the wall time as multiples of them (x_bus, x_line).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>

#include "platform/clock/system_clock.h"
#include "platform/onewire/hardware/adapter_models/logger_traffic.h"
#include "platform/onewire/hardware/adapter_models/modelled_adapter.h"
#include "platform/onewire/hardware/adapter_types.h"
#include "platform/onewire/hardware/hardware_adapter_library.h"

namespace platform::onewire {
namespace {

using adapter_models::LoggerLine;
using adapter_models::LoggerTraffic;

constexpr double kBitsPerChar = 10;  // start, 8 data bits, stop
constexpr int kLogPages = 128;

// One download in a session of its own; false when it failed.
bool Download(HardwareAdapterLibrary& library, std::int16_t type, const Rom& logger) {
    const std::int32_t session = library.OpenSession(1, type);
    LoggerTraffic traffic(library, session);
    const bool read = !traffic.Search().empty() && traffic.ReadPages(logger, 16, 2) &&
                      traffic.ReadLog(logger, 128, kLogPages) &&
                      traffic.ReadLog(logger, 256, kLogPages);
    library.EndSession(session);
    return read;
}

// Arguments: adapter type, 1 for fast.
void Ds1923FullDownload(benchmark::State& state) {
    const auto type = static_cast<std::int16_t>(state.range(0));
    const bool fast = state.range(1) != 0;
    platform::Clock& clock = platform::SystemClock::Instance();
    LoggerLine line;
    adapter_models::ModelledAdapter adapter(
        type, line.line,
        std::filesystem::temp_directory_path() / ("zmt_bench_ports_" + std::to_string(::getpid())),
        1, {&clock, true});
    HardwareOptions options = adapter.Options();
    options.clock = &clock;
    options.standard_speed = !fast;
    HardwareAdapterLibrary library(std::move(options));
    // The adapter is brought up (and switched to its rate) once; it stays up.
    if (!Download(library, type, line.Ds1923())) state.SkipWithError("first download failed");

    const std::int64_t bus_before = line.line->BusMicroseconds();
    const std::int64_t chars_before = adapter.CharsReceived();
    double wall_ms = 0;
    std::int64_t downloads = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!Download(library, type, line.Ds1923())) state.SkipWithError("download failed");
        wall_ms +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        ++downloads;
    }
    const double n = static_cast<double>(downloads);
    const double bus_ms = static_cast<double>(line.line->BusMicroseconds() - bus_before) / n / 1000;
    state.counters["bus_ms"] = bus_ms;
    state.counters["x_bus"] = wall_ms / n / bus_ms;
    if (type == kAdapterCom) {
        const double chars = static_cast<double>(adapter.CharsReceived() - chars_before) / n;
        const double line_ms = chars * kBitsPerChar / adapter.PortBaud() * 1000;
        state.counters["line_ms"] = line_ms;
        state.counters["x_line"] = wall_ms / n / line_ms;
    }
}
BENCHMARK(Ds1923FullDownload)
    ->ArgNames({"type", "fast"})
    ->Args({kAdapterCom, 0})
    ->Args({kAdapterCom, 1})
    ->Args({kAdapterComVersion1, 0})
    ->Args({kAdapterUsb, 0})
    ->Args({kAdapterUsb, 1})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace platform::onewire

BENCHMARK_MAIN();
