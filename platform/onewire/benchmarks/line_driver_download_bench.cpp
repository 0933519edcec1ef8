// A full DS1923 download through the serial line-driver adapter: the backend on a
// pseudo-terminal, the adapter model on the other side, the logger behind it. Besides
// the wall time of the run on the pty, the counters give what the same traffic takes on
// real wires: the 1-Wire bus time at standard speed (from the logger model), the same at
// overdrive speed, and the serial line's time at the adapter's 9600 baud and at the
// 115200 baud the chip can be switched to (which overdrive needs to pay off: at 9600 baud
// a character takes longer than eight standard time slots).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "platform/onewire/hardware/adapter_models/logger_traffic.h"
#include "platform/onewire/hardware/adapter_models/modelled_adapter.h"
#include "platform/onewire/hardware/adapter_types.h"
#include "platform/onewire/hardware/hardware_adapter_library.h"

namespace platform::onewire {
namespace {

using adapter_models::LoggerLine;
using adapter_models::LoggerTraffic;

// Overdrive: a reset with its presence window takes about 110 µs, a time slot 10 µs.
constexpr double kOverdriveResetUs = 110;
constexpr double kOverdriveSlotUs = 10;
constexpr double kBitsPerChar = 10;  // start, 8 data bits, stop
constexpr double kBaud = 9600;
constexpr double kFastBaud = 115200;

void Ds1923FullDownload(benchmark::State& state) {
    LoggerLine line;
    adapter_models::ModelledAdapter adapter(
        kAdapterCom, line.line,
        std::filesystem::temp_directory_path() / ("zmt_bench_ports_" + std::to_string(::getpid())),
        1);
    HardwareOptions options = adapter.Options();
    options.clock = &line.clock;
    HardwareAdapterLibrary library(std::move(options));

    const models::BusTiming bus_before = line.loggers[0]->Timing();
    const std::int64_t chars_before = adapter.CharsReceived();
    std::int64_t downloads = 0;
    for (auto _ : state) {
        const std::int32_t session = library.OpenSession(1, kAdapterCom);
        LoggerTraffic traffic(library, session);
        const bool read = traffic.ReadPages(line.Ds1923(), 16, 2) &&     // registers
                          traffic.ReadPages(line.Ds1923(), 128, 128) &&  // temperature log
                          traffic.ReadPages(line.Ds1923(), 256, 128);    // humidity log
        library.EndSession(session);
        if (!read) state.SkipWithError("download failed");
        ++downloads;
    }
    const models::BusTiming& bus = line.loggers[0]->Timing();
    const double n = static_cast<double>(downloads);
    const double resets = static_cast<double>(bus.resets - bus_before.resets) / n;
    const double bytes = static_cast<double>(bus.bytes - bus_before.bytes) / n;
    state.counters["bus_ms"] =
        (resets * models::BusTiming::kResetUs + bytes * 8 * models::BusTiming::kSlotUs) / 1000.0;
    state.counters["overdrive_bus_ms"] =
        (resets * kOverdriveResetUs + bytes * 8 * kOverdriveSlotUs) / 1000.0;
    const double chars = static_cast<double>(adapter.CharsReceived() - chars_before) / n;
    state.counters["uart_ms"] = chars * kBitsPerChar / kBaud * 1000.0;
    state.counters["fast_uart_ms"] = chars * kBitsPerChar / kFastBaud * 1000.0;
}
BENCHMARK(Ds1923FullDownload)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
}  // namespace platform::onewire

BENCHMARK_MAIN();
