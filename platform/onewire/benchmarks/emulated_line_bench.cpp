// Cost of the emulated line per library call: a full search pass and a page-sized block.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/onewire/emulated/emulated_adapter_library.h"
#include "platform/onewire/emulated/rom_only_device.h"
#include "platform/onewire/rom_code.h"

namespace platform::onewire {
namespace {

std::shared_ptr<EmulatedLine> LineWith(int devices) {
    auto line = std::make_shared<EmulatedLine>();
    for (int i = 0; i < devices; ++i) {
        line->Attach(std::make_shared<RomOnlyDevice>(MakeRom(0x41, 0x1000 + 0x10001 * i)));
    }
    return line;
}

void SearchPass(benchmark::State& run) {
    EmulatedAdapterLibrary library(LineWith(static_cast<int>(run.range(0))));
    const std::int32_t session = library.OpenSession(1, 1);
    AdapterState state{};
    for (auto _ : run) {
        int found = 0;
        while (library.FindNextDevice(session, state) == 1) ++found;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(SearchPass)->Arg(1)->Arg(20);

// The first frame of a page read: Match ROM, command, address and 34 bytes to read.
void PageReadFrame(benchmark::State& run) {
    EmulatedAdapterLibrary library(LineWith(1));
    const std::int32_t session = library.OpenSession(1, 1);
    const Rom rom = MakeRom(0x41, 0x1000);
    std::vector<std::uint8_t> frame;
    for (auto _ : run) {
        frame.assign(1, kMatchRom);
        frame.insert(frame.end(), rom.begin(), rom.end());
        frame.insert(frame.end(), {0xA5, 0x00, 0x02});
        frame.resize(frame.size() + 34, 0xFF);
        benchmark::DoNotOptimize(
            library.BlockWithReset(session, frame.data(), static_cast<std::int16_t>(frame.size())));
    }
}
BENCHMARK(PageReadFrame);

}  // namespace
}  // namespace platform::onewire

BENCHMARK_MAIN();
