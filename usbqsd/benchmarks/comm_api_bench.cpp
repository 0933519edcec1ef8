// Programs' view of the driver: bytes written with the communications API come back
// through the whole stack (API, port functions, bulk OUT, the chip's internal loopback,
// bulk IN, API). A round trip of a short message on one port, and sustained throughput on
// four ports at once at the chip's top rate. System time is virtual, so the figures are
// the stack's own cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/commapi/port_manager_comm_api.h"
#include "usbqsd/benchmarks/bench_adapter.h"
#include "usbqsd/portfns.h"

namespace {

namespace api = platform::commapi;

constexpr api::DWORD kTopRate = 6000000;
constexpr api::DWORD kQueueBytes = 16384;

// A machine with the driver, one four-port adapter and its ports open through the API,
// each looping back inside the chip.
class Rig {
public:
    explicit Rig(int ports) : bench_(ports) {
        comm_ = std::make_unique<api::PortManagerCommApi>(bench_.machine.Ports());
        for (const usbqsd::PDO_CONTEXT* port : bench_.Ports()) {
            std::string name = "\\\\.\\";
            for (const WCHAR* c = port->RegPortName; *c != 0; ++c) name += static_cast<char>(*c);
            files_.push_back(Open(name));
        }
    }

    bool Ready() const {
        return !files_.empty() && std::none_of(files_.begin(), files_.end(), [](api::HANDLE f) {
            return f == api::INVALID_HANDLE_VALUE;
        });
    }

    // Writes `message` on port 0 and reads it back.
    bool RoundTrip(const std::string& message) {
        api::DWORD written = 0;
        api::DWORD read = 0;
        std::string back(message.size(), '\0');
        return comm_->WriteFile(files_[0], message.data(), static_cast<api::DWORD>(message.size()),
                                &written) &&
               comm_->ReadFile(files_[0], back.data(), static_cast<api::DWORD>(back.size()),
                               &read) &&
               back == message;
    }

    // Moves `bytes` through every port and back, the ports taking turns.
    bool Pump(api::DWORD bytes) {
        std::vector<api::DWORD> written(files_.size(), 0), read(files_.size(), 0);
        std::vector<char> out(bytes, 'x'), in(kQueueBytes);
        // Reads take what is there; writes take what fits.
        for (api::HANDLE file : files_) comm_->SetCommTimeouts(file, {api::MAXDWORD, 0, 0, 0, 1});
        for (int step = 0; step < 100000; ++step) {
            bool done = true;
            for (size_t i = 0; i < files_.size(); ++i) {
                api::DWORD n = 0;
                if (written[i] < bytes &&
                    !comm_->WriteFile(files_[i], out.data(), bytes - written[i], &n)) {
                    return false;
                }
                written[i] += n;
                if (!comm_->ReadFile(files_[i], in.data(), kQueueBytes, &n)) return false;
                read[i] += n;
                done = done && read[i] == bytes;
            }
            if (done) return true;
            bench_.machine.Kernel().RunFor(1);
        }
        return false;
    }

private:
    api::HANDLE Open(const std::string& name) {
        api::HANDLE file = comm_->CreateFile(name);
        if (file == api::INVALID_HANDLE_VALUE) return file;
        api::DCB dcb;
        comm_->GetCommState(file, &dcb);
        dcb.BaudRate = kTopRate;
        comm_->SetCommState(file, dcb);
        comm_->SetupComm(file, kQueueBytes, kQueueBytes);
        // Writes take what fits and return; reads wait up to a second for the whole message.
        comm_->SetCommTimeouts(file, {0, 0, 1000, 0, 1});
        const api::DWORD loop = 0x1B;
        api::DWORD returned = 0;
        comm_->DeviceIoControl(file, usbqsd::IOCTL_SERIAL_SET_MCR, &loop, 4, nullptr, 0, &returned);
        return file;
    }

    usbqsd::bench::BenchAdapter bench_;
    std::unique_ptr<api::CommApi> comm_;
    std::vector<api::HANDLE> files_;
};

void BM_RoundTrip(benchmark::State& state) {
    Rig rig(1);
    const std::string message(static_cast<size_t>(state.range(0)), 'r');
    if (!rig.Ready()) state.SkipWithError("port did not open");
    for (auto _ : state) {
        if (!rig.RoundTrip(message)) {
            state.SkipWithError("message did not come back");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RoundTrip)
    ->Arg(16)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_FourPortThroughput(benchmark::State& state) {
    constexpr api::DWORD kBytes = 65536;
    Rig rig(4);
    if (!rig.Ready()) state.SkipWithError("ports did not open");
    for (auto _ : state) {
        if (!rig.Pump(kBytes)) {
            state.SkipWithError("bytes did not come back");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes * 4);
}
BENCHMARK(BM_FourPortThroughput)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
