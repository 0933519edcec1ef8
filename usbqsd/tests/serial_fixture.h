#pragma once
// Open ports for the serial path tests: each port gets the record the serial port manager
// would share with the driver, with receive and transmit rings, is bound to the record and
// started. Bytes go in and out of the rings the way the manager's read and write calls
// move them.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "usbqsd/portfns.h"
#include "usbqsd/tests/driver_fixture.h"

namespace usbqsd::testing {

class SerialTest : public DriverTest {
protected:
    struct OpenPort {
        PDO_CONTEXT* port = nullptr;
        PORT_INFO record{};
        std::vector<UCHAR> rx, tx;
    };

    void TearDown() override;

    // Plugs in an adapter (loading the driver first if needed); its ports are indexed 0.. in
    // creation order.
    void PlugSerialAdapter(
        platform::usbsim::ChipVariant variant = platform::usbsim::ChipVariant::FourPort);
    // The same with the device that stands for the chip on the bus (Chip() behind it).
    void PlugSerialAdapter(platform::usbsim::UsbDevice& device);
    platform::usbsim::BridgeChip& Chip() { return *chips_.back(); }
    PDO_CONTEXT* Port(int index) { return ports_.at(index); }
    // The port's UART number on the chip.
    int Uart(int index) { return static_cast<int>(Port(index)->UartSelect >> 8); }
    // The port's per-port registry key (its software key).
    std::string PortKey(int index);

    // Binds a record with rings of the given sizes to the port and starts it.
    PORT_INFO& Open(int index, ULONG rx_size = 4096, ULONG tx_size = 4096);
    void Close(int index);
    PORT_INFO& Record(int index) { return open_.at(index)->record; }

    // Changes the record's line settings and programs the fields named by `mask`.
    NTSTATUS SetDcb(int index, const std::function<void(DCB&)>& change, ULONG mask);

    // Appends what fits of `bytes` to the transmit ring and starts the transmitter.
    ULONG Write(int index, std::span<const UCHAR> bytes);
    // Takes up to `max` bytes from the receive ring, releasing input flow control at XonLim.
    std::vector<UCHAR> Read(int index, ULONG max = 0xFFFFFFFF);
    // Writes `bytes` and reads until as many came back or `budget_ms` of system time passed.
    std::vector<UCHAR> Echo(int index, std::span<const UCHAR> bytes, std::int64_t budget_ms);

    void Run(std::int64_t ms) { Kernel().RunFor(ms); }
    // Pulls the adapter out; the ports are gone afterwards.
    void UnplugAdapter();

    platform::wdm::DeviceNode* adapter_ = nullptr;
    std::vector<PDO_CONTEXT*> ports_;
    std::array<std::unique_ptr<OpenPort>, 4> open_;
};

// `n` bytes of a pattern that repeats only after 251 bytes.
std::vector<UCHAR> Pattern(size_t n, UCHAR seed = 0);

}  // namespace usbqsd::testing
