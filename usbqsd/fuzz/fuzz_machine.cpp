/*
 * Provides the fuzz targets with one process-wide machine: a virtual clock, an in-memory registry
 * and the driver machine built on both. Input is a cursor that hands out bytes, little-endian
 * words and byte runs from the front of the fuzz data, yielding zeros once exhausted, so targets
 * may read any amount. PortNames reads the COM names straight from the driver's records of an
 * adapter it took.
 */
#include "usbqsd/fuzz/fuzz_machine.h"

#include <cstdlib>

#include "platform/wdm/wide_text.h"
#include "usbqsd/devobjs.h"

namespace usbqsd::fuzzing {

std::uint8_t Input::Byte() {
    if (data_.empty()) return 0;
    const std::uint8_t byte = data_[0];
    data_ = data_.subspan(1);
    return byte;
}

// Little-endian: bytes 01 02 03 04 give 0x04030201. Past the end, missing bytes read as 0, so a
// lone remaining 0x7F gives 0x7F.
std::uint32_t Input::Word() {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return word;
}

std::vector<std::uint8_t> Input::Bytes(std::size_t count) {
    const std::size_t taken = std::min(count, data_.size());
    std::vector<std::uint8_t> bytes(data_.begin(), data_.begin() + taken);
    data_ = data_.subspan(taken);
    return bytes;
}

FuzzMachine& FuzzMachine::Instance() {
    // Allocated and never deleted, so no destructor runs at process exit.
    static FuzzMachine* machine = new FuzzMachine();  // lives as long as the process
    return *machine;
}

FuzzMachine::FuzzMachine()
    : store_(platform::registry::RegistryStore::OpenInMemory()),
      machine_(std::make_unique<DriverMachine>(clock_, *store_)) {
    // Without a loaded driver no target can run, so construction aborts the process.
    if (!NT_SUCCESS(machine_->LoadStatus())) std::abort();
}

std::vector<std::string> FuzzMachine::PortNames(platform::wdm::DeviceNode* adapter) const {
    std::vector<std::string> names;
    // Only an adapter the driver took has the driver's records.
    if (adapter == nullptr || adapter->TopOfStack() == nullptr ||
        adapter->TopOfStack()->DriverObject != machine_->Driver()) {
        return names;
    }
    FDO_CONTEXT* fdo = FdoContextOf(adapter->TopOfStack());
    for (PLIST_ENTRY entry = fdo->PdoList.Flink; entry != &fdo->PdoList; entry = entry->Flink) {
        const PDO_CONTEXT* port = CONTAINING_RECORD(entry, PDO_CONTEXT, PdoLink);
        // The stored COM name is UTF-16 and is converted to UTF-8.
        names.push_back(platform::wdm::Utf16ToUtf8(platform::wdm::ViewOf(port->RegPortName)));
    }
    return names;
}

}  // namespace usbqsd::fuzzing
