// A full DS1923 download through the whole chain: the adapter library's line-driver
// backend on a port that usbqsd publishes, the driver and the simulated chip in between,
// the line-driver adapter model on the chip's UART (on a pseudo-terminal of this process,
// given to the host as its tty far end), the logger behind it. Against the wall time of a
// download stand the 1-Wire bus time of the same traffic at standard speed and the serial
// line's time at the adapter's 9600 baud.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/clock/system_clock.h"
#include "platform/onewire/hardware/adapter_models/line_driver_model.h"
#include "platform/onewire/hardware/adapter_models/logger_traffic.h"
#include "platform/onewire/hardware/adapter_types.h"
#include "platform/onewire/hardware/hardware_adapter_library.h"
#include "platform/rundir/run_dir.h"
#include "usbqsd/host/tests/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::onewire;
using usbqsd::host::testkit::ChildProcess;

constexpr double kBitsPerChar = 10;
constexpr double kBaud = 9600;

void Ds1923FullDownloadThroughUsbqsd(benchmark::State& state) {
    adapter_models::LoggerLine line;
    adapter_models::LineDriverModel adapter(line.line);
    const fs::path dir =
        fs::temp_directory_path() / ("usbqsd_chain_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "no-serial-devices");
    const fs::path run_dir = dir / "run";
    ChildProcess host(USBQSD_PATH,
                      {"--run-dir", run_dir.string(), "--registry", (dir / "registry.db").string(),
                       "--serial-devices", (dir / "no-serial-devices").string(), "--simulate",
                       "dual:tty:" + adapter.SlavePath().string()},
                      dir / "host");
    usbqsd::host::testkit::WaitUntil(60000, [&] { return fs::exists(run_dir / "COM1"); });
    std::this_thread::sleep_for(std::chrono::seconds(2));

    HardwareOptions options;
    // A machine with the host's ports alone: COM1 is the host's first port.
    options.ports.dev = dir / "no-serial-devices";
    options.ports.published = run_dir;
    options.ports.user_published.clear();
    options.ports.port_map.clear();
    options.clock = &platform::SystemClock::Instance();
    // At 9600 baud and standard speed, the times the counters compare with.
    options.standard_speed = true;
    HardwareAdapterLibrary library(std::move(options));

    const models::BusTiming bus_before = line.loggers[0]->Timing();
    const std::int64_t chars_before = adapter.CharsReceived();
    std::int64_t downloads = 0;
    for (auto _ : state) {
        const std::int32_t session = library.OpenSession(1, kAdapterCom);
        if (session <= 0) {
            state.SkipWithError("no session with the adapter on COM1");
            break;
        }
        adapter_models::LoggerTraffic traffic(library, session);
        const bool read = traffic.ReadPages(line.Ds1923(), 16, 2) &&
                          traffic.ReadPages(line.Ds1923(), 128, 128) &&
                          traffic.ReadPages(line.Ds1923(), 256, 128);
        library.EndSession(session);
        if (!read) state.SkipWithError("download failed");
        ++downloads;
    }
    const models::BusTiming& bus = line.loggers[0]->Timing();
    const double n = static_cast<double>(std::max<std::int64_t>(downloads, 1));
    state.counters["bus_ms"] =
        static_cast<double>(bus.Microseconds() - bus_before.Microseconds()) / n / 1000.0;
    const double chars = static_cast<double>(adapter.CharsReceived() - chars_before) / n;
    state.counters["uart_ms"] = chars * kBitsPerChar / kBaud * 1000.0;
    host.Signal(SIGTERM);
    host.Wait(60000);
    fs::remove_all(dir);
}
BENCHMARK(Ds1923FullDownloadThroughUsbqsd)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
