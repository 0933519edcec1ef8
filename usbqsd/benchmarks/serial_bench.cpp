// Bytes through the driver's serial paths: the simulated adapter with loopback plugs at
// its highest rate (6 Mbit/s), one port or all four at once. Each iteration writes 16 KB
// per port into the transmit rings and reads it back from the receive rings. System time
// is virtual: the time and CPU columns are the stack's own cost (with the simulated chip),
// line_KBps_per_port how well the stack keeps a line busy (6 Mbit/s carries 586 KB/s).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "usbqsd/benchmarks/bench_adapter.h"
#include "usbqsd/bulkout.h"
#include "usbqsd/devobjs.h"
#include "usbqsd/portfns.h"
#include "usbqsd/serfns.h"

namespace {

using namespace usbqsd;

constexpr ULONG kRingBytes = 16384;
constexpr ULONG kBytesPerIteration = 16384;
constexpr ULONG kTopRate = 6000000;

struct Ring {
    PORT_INFO record{};
    std::vector<UCHAR> rx = std::vector<UCHAR>(kRingBytes);
    std::vector<UCHAR> tx = std::vector<UCHAR>(kRingBytes);
    PDO_CONTEXT* port = nullptr;
};

// A machine with the driver and one four-port adapter whose UARTs loop back.
class Rig {
public:
    explicit Rig(int ports) : bench_(ports) {
        for (PDO_CONTEXT* port : bench_.Ports()) {
            auto ring = std::make_unique<Ring>();
            ring->port = port;
            bench_.chip.AttachLoopbackPlug(UartNumberOf(port));
            Open(*ring);
            rings_.push_back(std::move(ring));
        }
    }

    ~Rig() {
        for (auto& ring : rings_) PdoStopDevice(ring->port);
        // The ports go with the adapter while their records still exist.
        bench_.machine.Shutdown();
    }

    bool Ready() const { return !rings_.empty(); }

    std::int64_t SystemMs() const { return bench_.clock.TickMs(); }

    // Moves `bytes` through every port and back; false when some did not arrive.
    bool Pump(ULONG bytes) {
        std::vector<ULONG> written(rings_.size(), 0), read(rings_.size(), 0);
        for (int step = 0; step < 100000; ++step) {
            bool done = true;
            for (size_t i = 0; i < rings_.size(); ++i) {
                written[i] += Write(*rings_[i], bytes - written[i]);
                read[i] += Read(*rings_[i]);
                done = done && read[i] == bytes;
            }
            if (done) return true;
            bench_.machine.Kernel().RunFor(1);
        }
        return false;
    }

private:
    void Open(Ring& ring) {
        ring.record.QInAddr = ring.rx.data();
        ring.record.QInSize = kRingBytes;
        ring.record.QOutAddr = ring.tx.data();
        ring.record.QOutSize = kRingBytes;
        ring.record.PdoContext = ring.port;
        ring.port->PortInfo = &ring.record;
        PdoStartDevice(ring.port);
        ring.record.Dcb.BaudRate = kTopRate;
        WriteCommDcbState(ring.port, kChangeBaudRate);
    }

    ULONG Write(Ring& ring, ULONG n) {
        PORT_INFO& r = ring.record;
        n = std::min(n, r.QOutSize - r.QOutCount);
        for (ULONG i = 0; i < n; ++i) {
            r.QOutAddr[r.QOutPut] = static_cast<UCHAR>(i);
            r.QOutPut = (r.QOutPut + 1) % r.QOutSize;
        }
        const KIRQL irql = KfAcquireSpinLock(&ring.port->PortLock);
        r.QOutCount += n;
        KfReleaseSpinLock(&ring.port->PortLock, irql);
        if (n != 0) KickTx(ring.port);
        return n;
    }

    ULONG Read(Ring& ring) {
        PORT_INFO& r = ring.record;
        const ULONG n = r.QInCount;
        r.QInGet = (r.QInGet + n) % r.QInSize;
        const KIRQL irql = KfAcquireSpinLock(&ring.port->PortLock);
        r.QInCount -= n;
        KfReleaseSpinLock(&ring.port->PortLock, irql);
        return n;
    }

    bench::BenchAdapter bench_;
    std::vector<std::unique_ptr<Ring>> rings_;
};

void BM_LoopbackThroughput(benchmark::State& state) {
    const int ports = static_cast<int>(state.range(0));
    Rig rig(ports);
    if (!rig.Ready()) state.SkipWithError("ports did not open");
    const std::int64_t start_ms = rig.SystemMs();
    for (auto _ : state) {
        if (!rig.Pump(kBytesPerIteration)) {
            state.SkipWithError("bytes did not come back");
            break;
        }
    }
    const double bytes = static_cast<double>(state.iterations()) * kBytesPerIteration * ports;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // With the CPU column (both threads of the process): CPU time per kilobyte.
    state.counters["KB_per_iter"] = static_cast<double>(kBytesPerIteration) * ports / 1024;
    // How close each port came to its line rate, in system (virtual) time.
    const double system_s = static_cast<double>(rig.SystemMs() - start_ms) / 1000;
    if (system_s > 0) state.counters["line_KBps_per_port"] = bytes / ports / 1024 / system_s;
}
BENCHMARK(BM_LoopbackThroughput)
    ->Arg(1)
    ->Arg(4)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
