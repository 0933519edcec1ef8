// libFuzzer entry: a hostile or broken bridge chip (hostile_chip.h): patched descriptors,
// and answers of its own choosing to control requests, status packets and bulk transfers.
// The driver is plugged onto it, a port is opened, set up, written and read, closed, and
// the chip is pulled out; the driver copes with every answer, without a crash, a read or
// write out of bounds or a hang.
#include <cstdint>
#include <vector>

#include "platform/vcomm/port_info.h"
#include "usbqsd/fuzz/fuzz_machine.h"
#include "usbqsd/fuzz/hostile_chip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace usbqsd::fuzzing;
    Input input({data, size});
    FuzzMachine& fuzz = FuzzMachine::Instance();
    usbqsd::DriverMachine& machine = fuzz.Machine();
    const auto variant = input.Byte() % 2 == 0 ? platform::usbsim::ChipVariant::FourPort
                                               : platform::usbsim::ChipVariant::TwoPort;
    HostileChip chip(fuzz.Clock(), variant, input);
    for (const int uart : chip.Real().Uarts()) chip.Real().AttachLoopbackPlug(uart);
    platform::wdm::DeviceNode* adapter = machine.Plug(chip);
    for (const std::string& name : fuzz.PortNames(adapter)) {
        auto port = machine.Ports().Open(name);
        if (!port) continue;
        PORT_INFO& record = port->Record();
        const PORT_FUNCTIONS& f = port->Functions();
        DCB dcb{};
        f.GetState(&record, &dcb);
        dcb.BaudRate = 115200;
        f.SetState(&record, &dcb, 0xFFFFFFFF);
        const std::vector<std::uint8_t> bytes(100, 0x5A);
        ULONG done = 0;
        f.Write(&record, bytes.data(), static_cast<ULONG>(bytes.size()), &done);
        machine.Kernel().RunFor(20);
        std::vector<std::uint8_t> received(256);
        f.Read(&record, received.data(), static_cast<ULONG>(received.size()), &done);
        ULONG value = 0;
        f.DeviceIOCtl(&record, 0x3E, nullptr, 0, &value, sizeof value, &done);
        port->Close();
        if (input.Empty()) break;
    }
    machine.Unplug(adapter);
    return 0;
}
