// libFuzzer entry: what a broken or hostile passive serial adapter (adapter type 5) echoes.
// The backend brings the adapter up and runs resets, byte transfers and searches against a
// scripted far end (scripted_adapter.h); whatever comes back, every call ends within its
// time-out with a result or a failure, without a crash or a read out of bounds.
#include <cstdint>

#include "platform/onewire/hardware/fuzz/scripted_adapter.h"
#include "platform/onewire/hardware/passive_master.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::onewire;
    fuzzing::FuzzSerialAdapter<PassiveMaster>({data, size}, 1, 4);
    return 0;
}
