// libFuzzer entry: what a broken or hostile serial line-driver adapter (adapter type 1)
// answers. The backend brings the adapter up, switches it to 115200 baud (or back to 9600
// at any trouble) and runs resets, byte transfers and searches against a scripted far end
// (scripted_adapter.h); whatever comes back, every call ends within its time-out with a
// result or a failure, without a crash or a read out of bounds.
#include <cstdint>

#include "platform/onewire/hardware/fuzz/scripted_adapter.h"
#include "platform/onewire/hardware/line_driver_master.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::onewire;
    fuzzing::FuzzSerialAdapter<LineDriverMaster>({data, size}, 1, 8, 115200);
    return 0;
}
