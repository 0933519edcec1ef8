// libFuzzer entry: the port functions as the serial port manager and programs may call
// them on an open port of the driver: any order, any arguments (the line settings, queue
// sizes, escapes, event masks, read and write lengths, and the control codes of the
// configuration utility with any buffer sizes). Buffers are as large as the sizes given,
// as the caller guarantees; the driver answers every call, without a crash, a read or
// write out of bounds or a stuck port.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/usbsim/bridge_chip.h"
#include "platform/vcomm/port_info.h"
#include "usbqsd/fuzz/fuzz_machine.h"

namespace {

using namespace usbqsd::fuzzing;

void Notify(PORT_INFO*, ULONG, ULONG, ULONG) {}

// The control codes the utility sends, and one of the input's own choosing.
ULONG ControlCode(Input& input) {
    static constexpr ULONG kCodes[] = {0x3C, 0x3D, 0x3E, 0x3F, 0x41};
    const std::uint8_t pick = input.Byte();
    return pick < 5 * 40 ? kCodes[pick % 5] : input.Word();
}

// A buffer of the size the input gives (none for size 0), filled from the input.
std::vector<std::uint8_t> Buffer(Input& input, std::size_t largest) {
    std::vector<std::uint8_t> buffer = input.Bytes(input.Byte() % (largest + 1));
    return buffer;
}

// Runs the input's calls on `port` until it runs out or closes the port.
void Calls(Input& input, platform::vcomm::Port& port, usbqsd::DriverMachine& machine) {
    // The driver keeps these pointers for as long as the port is open.
    static UCHAR modem_shadow = 0;
    static ULONG last_receive_time = 0;
    static ULONG event_word = 0;
    PORT_INFO& record = port.Record();
    const PORT_FUNCTIONS& f = port.Functions();
    while (!input.Empty()) {
        ULONG word = 0;
        ULONG status[3] = {};
        switch (input.Byte() % 22) {
            case 0: {
                DCB dcb{};
                const std::vector<std::uint8_t> bytes = input.Bytes(sizeof dcb);
                if (!bytes.empty()) std::memcpy(&dcb, bytes.data(), bytes.size());
                f.SetState(&record, &dcb, input.Word());
                break;
            }
            case 1: {
                DCB dcb{};
                f.GetState(&record, &dcb);
                break;
            }
            case 2:
                port.SetupQueues(input.Byte() * 32u, input.Byte() * 32u);
                break;
            case 3:
                f.TransmitChar(&record, input.Byte());
                break;
            case 4:
                f.GetQueueStatus(&record, status);
                break;
            case 5:
                f.ClearError(&record, status, &word);
                break;
            case 6:
                f.SetModemStatusShadow(&record, &modem_shadow);
                break;
            case 7: {
                COMMPROP properties{};
                f.GetProperties(&record, &properties);
                break;
            }
            case 8: {
                const ULONG function = input.Byte();
                const ULONG_PTR argument =
                    function == 19 ? reinterpret_cast<ULONG_PTR>(&last_receive_time) : input.Word();
                f.EscapeFunction(&record, function, argument, input.Byte() % 2 ? &word : nullptr);
                break;
            }
            case 9:
                f.Purge(&record, input.Word());
                break;
            case 10:
                f.SetEventMask(&record, input.Word(), input.Byte() % 2 ? &event_word : nullptr);
                break;
            case 11:
                f.GetEventMask(&record, input.Word(), &word);
                break;
            case 12: {
                const std::vector<std::uint8_t> bytes = Buffer(input, 255);
                f.Write(&record, bytes.empty() ? nullptr : bytes.data(),
                        static_cast<ULONG>(bytes.size()), &word);
                break;
            }
            case 13: {
                std::vector<std::uint8_t> buffer(input.Byte());
                f.Read(&record, buffer.empty() ? nullptr : buffer.data(),
                       static_cast<ULONG>(buffer.size()), &word);
                break;
            }
            case 14:
                f.SetReadCallBack(&record, input.Word(), Notify, input.Word());
                break;
            case 15:
                f.SetWriteCallBack(&record, input.Word(), Notify, input.Word());
                break;
            case 16:
                f.GetModemStatus(&record, &word);
                break;
            case 17:
                f.GetWin32Error(&record, &word);
                break;
            case 18: {
                const ULONG code = ControlCode(input);
                std::vector<std::uint8_t> in = Buffer(input, 31);
                std::vector<std::uint8_t> out(input.Byte() % 32);
                f.DeviceIOCtl(&record, code, in.empty() ? nullptr : in.data(),
                              static_cast<ULONG>(in.size()), out.empty() ? nullptr : out.data(),
                              static_cast<ULONG>(out.size()), input.Byte() % 2 ? &word : nullptr);
                break;
            }
            case 19:
                machine.Kernel().RunFor(input.Byte());
                break;
            case 20:
                f.EnableNotification(&record, Notify, input.Word());
                break;
            default:
                port.Close();
                return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input({data, size});
    FuzzMachine& fuzz = FuzzMachine::Instance();
    usbqsd::DriverMachine& machine = fuzz.Machine();
    const auto variant = input.Byte() % 2 == 0 ? platform::usbsim::ChipVariant::FourPort
                                               : platform::usbsim::ChipVariant::TwoPort;
    platform::usbsim::BridgeChip chip(fuzz.Clock(), variant);
    for (const int uart : chip.Uarts()) chip.AttachLoopbackPlug(uart);
    platform::wdm::DeviceNode* adapter = machine.Plug(chip);
    const std::vector<std::string> names = fuzz.PortNames(adapter);
    if (!names.empty()) {
        const std::string& name = names[input.Byte() % names.size()];
        if (auto port = machine.Ports().Open(name)) {
            Calls(input, *port, machine);
            port->Close();
        }
    }
    machine.Unplug(adapter);
    return 0;
}
