// usbqsd as a process, measured from outside as programs use it: a 16-byte round trip and
// the throughput through loopback ports, on the pseudo-terminals and through the control
// socket, one port and four at once, with the host's CPU time per KB moved; and the host's
// CPU while idle with four ports published and none open, and how long it takes to stop.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/control/remote_comm_api.h"
#include "platform/rundir/run_dir.h"
#include "usbqsd/host/tests/child_process.h"
#include "usbqsd/host/tests/serial_program.h"

namespace {

namespace fs = std::filesystem;
using usbqsd::host::testkit::ChildProcess;
using usbqsd::host::testkit::SerialProgram;
using usbqsd::host::testkit::WaitUntil;

constexpr unsigned kRate = 6000000;  // the chip's highest
constexpr int kLong = 60000;

// A host with four loopback ports (or open lines), for the whole benchmark program.
class Host {
public:
    explicit Host(bool loopback)
        : dir_(fs::temp_directory_path() /
               ("usbqsd_bench_" + std::to_string(::getpid()) + (loopback ? "l" : "o"))) {
        fs::remove_all(dir_);
        // No on-board UART takes a number here: the ports are COM1 to COM4 on any machine.
        fs::create_directories(dir_ / "no-serial-devices");
        process_ = std::make_unique<ChildProcess>(
            USBQSD_PATH,
            std::vector<std::string>{
                "--run-dir", RunDir().string(), "--registry", (dir_ / "registry.db").string(),
                "--serial-devices", (dir_ / "no-serial-devices").string(), "--simulate",
                loopback ? "quad:loopback,loopback,loopback,loopback" : "quad"},
            dir_ / "host");
        WaitUntil(kLong, [&] {
            return fs::exists(RunDir() / "COM4") &&
                   fs::exists(platform::rundir::ControlSocketPath(RunDir()));
        });
        // Published means opened in the driver; give the ports their first settings.
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    ~Host() {
        if (status_ < 0) Stop();
        fs::remove_all(dir_);
    }
    // SIGTERM; the host's exit status.
    int Stop() {
        process_->Signal(SIGTERM);
        status_ = process_->Wait(kLong);
        return status_;
    }
    fs::path RunDir() const { return dir_ / "run"; }
    // The host's user and system CPU time so far, in seconds.
    double CpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(process_->Pid()) + "/stat");
        std::string field;
        for (int i = 1; i <= 13; ++i) stat >> field;
        long user = 0, system = 0;
        stat >> user >> system;
        return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

private:
    fs::path dir_;
    std::unique_ptr<ChildProcess> process_;
    int status_ = -1;  // the exit status once stopped
};

Host& LoopbackHost() {
    static Host host(true);
    return host;
}

std::vector<std::unique_ptr<SerialProgram>> OpenPorts(int count) {
    std::vector<std::unique_ptr<SerialProgram>> ports;
    for (int i = 1; i <= count; ++i) {
        auto port =
            std::make_unique<SerialProgram>(LoopbackHost().RunDir() / ("COM" + std::to_string(i)));
        port->SetLine(kRate, 8, 'N', 1, true);
        ports.push_back(std::move(port));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the settings reach the chip
    return ports;
}

void PtyRoundTrip16(benchmark::State& state) {
    auto ports = OpenPorts(1);
    const std::vector<std::uint8_t> bytes(16, 0xA5);
    for (auto _ : state) {
        if (!ports[0]->Write(bytes, kLong) || ports[0]->Read(16, kLong).size() != 16) {
            state.SkipWithError("no echo");
            break;
        }
    }
}
BENCHMARK(PtyRoundTrip16)->Unit(benchmark::kMicrosecond)->UseRealTime();

// `bytes` through each of `ports.size()` loopback ports at once.
void Stream(std::vector<std::unique_ptr<SerialProgram>>& ports, std::size_t bytes) {
    std::vector<std::thread> threads;
    for (auto& port : ports) {
        threads.emplace_back([&port, bytes] {
            const std::vector<std::uint8_t> block(bytes, 0x5A);
            std::thread writer([&] { port->Write(block, kLong); });
            std::size_t got = 0;
            while (got < bytes) {
                const auto chunk = port->Read(std::min<std::size_t>(65536, bytes - got), kLong);
                if (chunk.empty()) break;
                got += chunk.size();
            }
            writer.join();
        });
    }
    for (auto& thread : threads) thread.join();
}

// Bytes per second and the host's CPU per KB for `kilobytes` moved in all since the host
// had used `cpu_before` seconds.
void ReportThroughput(benchmark::State& state, double kilobytes, double cpu_before) {
    state.SetBytesProcessed(static_cast<std::int64_t>(kilobytes * 1024));
    state.counters["host_cpu_us_per_KB"] =
        (LoopbackHost().CpuSeconds() - cpu_before) * 1e6 / kilobytes;
}

void PtyThroughput(benchmark::State& state) {
    auto ports = OpenPorts(static_cast<int>(state.range(0)));
    constexpr std::size_t kBytes = 256 * 1024;
    const double cpu_before = LoopbackHost().CpuSeconds();
    for (auto _ : state) Stream(ports, kBytes);
    ReportThroughput(state,
                     static_cast<double>(state.iterations()) * static_cast<double>(ports.size()) *
                         kBytes / 1024.0,
                     cpu_before);
}
BENCHMARK(PtyThroughput)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(4);

// The same through the control socket with the communications API.
struct SocketPort {
    explicit SocketPort(int number)
        : api(platform::rundir::ControlSocketPath(LoopbackHost().RunDir())),
          handle(api.CreateFile("COM" + std::to_string(number))) {
        platform::commapi::DCB dcb;
        api.GetCommState(handle, &dcb);
        dcb.BaudRate = kRate;
        dcb.fOutxCtsFlow = true;
        dcb.fRtsControl = platform::commapi::RTS_CONTROL_HANDSHAKE;
        api.SetCommState(handle, dcb);
        api.SetupComm(handle, 65536, 65536);
        api.SetCommTimeouts(handle, {0, 0, 10000, 0, 10000});
    }
    ~SocketPort() { api.CloseHandle(handle); }
    platform::control::RemoteCommApi api;
    platform::commapi::HANDLE handle;
};

void SocketRoundTrip16(benchmark::State& state) {
    SocketPort port(1);
    char bytes[16] = {};
    for (auto _ : state) {
        platform::commapi::DWORD count = 0;
        if (!port.api.WriteFile(port.handle, bytes, 16, &count) ||
            !port.api.ReadFile(port.handle, bytes, 16, &count) || count != 16) {
            state.SkipWithError("no echo");
            break;
        }
    }
}
BENCHMARK(SocketRoundTrip16)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A handle is used from one thread at a time (as a synchronous Win32 handle), so each
// port's program writes a block ahead and then reads the block before it back, on one
// thread: the port's receive queue holds both.
bool Echo(SocketPort& port, std::size_t bytes) {
    constexpr platform::commapi::DWORD kBlock = 16 * 1024;
    std::vector<char> out(kBlock, 0x5A), in(kBlock);
    const auto write = [&] {
        platform::commapi::DWORD written = 0;
        return port.api.WriteFile(port.handle, out.data(), kBlock, &written) && written == kBlock;
    };
    const auto read = [&] {
        platform::commapi::DWORD got = 0;
        return port.api.ReadFile(port.handle, in.data(), kBlock, &got) && got == kBlock;
    };
    const std::size_t blocks = bytes / kBlock;
    if (!write()) return false;
    for (std::size_t sent = 1; sent < blocks; ++sent) {
        if (!write() || !read()) return false;
    }
    return read();
}

void SocketThroughput(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<SocketPort>> ports;
    for (int i = 1; i <= count; ++i) ports.push_back(std::make_unique<SocketPort>(i));
    constexpr std::size_t kBytes = 256 * 1024;
    const double cpu_before = LoopbackHost().CpuSeconds();
    std::atomic<bool> whole = true;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (auto& port : ports) {
            threads.emplace_back([&port, &whole] {
                if (!Echo(*port, kBytes)) whole = false;
            });
        }
        for (auto& thread : threads) thread.join();
    }
    if (!whole) state.SkipWithError("bytes missing");
    ReportThroughput(state, static_cast<double>(state.iterations()) * count * kBytes / 1024.0,
                     cpu_before);
}
BENCHMARK(SocketThroughput)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(4);

// Four ports published, none open: the host should sleep.
void IdleCpu(benchmark::State& state) {
    Host host(false);
    for (auto _ : state) {
        const double before = host.CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        state.counters["host_cpu_percent"] = (host.CpuSeconds() - before) * 100.0 / 10.0;
    }
}
BENCHMARK(IdleCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// From SIGTERM to the end of a host with four ports published (goal: within 2 s, status 0).
void StopTime(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Host host(false);
        state.ResumeTiming();
        if (host.Stop() != 0) state.SkipWithError("exit status not 0");
    }
}
BENCHMARK(StopTime)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
