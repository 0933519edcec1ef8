/*
 * Binds a PORT_INFO record with receive and transmit rings to a driver port and moves bytes
 * through those rings the way the serial port manager would. Open builds an OpenPort, points the
 * record's queues at its vectors, links port and record to each other and only then starts the
 * port. Close stops the port and clears its pointers into the record before the record is freed.
 * Write and Read fill or drain the rings outside the lock, change only the counts under PortLock,
 * then start the transmitter or release input flow control. Echo alternates both with simulated
 * time.
 */
#include "usbqsd/tests/serial_fixture.h"

#include <algorithm>

#include "usbqsd/bulkin.h"
#include "usbqsd/bulkout.h"
#include "usbqsd/serfns.h"

namespace usbqsd::testing {

// Byte i is (i + seed) % 251, so seed 3 gives 3, 4, … 250, 0, 1, … and the bytes 251 to 255 never
// occur.
std::vector<UCHAR> Pattern(size_t n, UCHAR seed) {
    std::vector<UCHAR> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<UCHAR>((i + seed) % 251);
    return bytes;
}

void SerialTest::TearDown() {
    // Ports are closed only while the adapter is still plugged; UnplugAdapter has already emptied
    // every open_ slot.
    if (adapter_ != nullptr) {
        for (int i = 0; i < static_cast<int>(open_.size()); ++i) {
            if (open_[i] != nullptr) Close(i);
        }
    }
    DriverTest::TearDown();
}

void SerialTest::PlugSerialAdapter(platform::usbsim::ChipVariant variant) {
    if (machine_ == nullptr) LoadDriver();
    PlugSerialAdapter(NewChip(variant));
}

void SerialTest::PlugSerialAdapter(platform::usbsim::UsbDevice& device) {
    if (machine_ == nullptr) LoadDriver();
    adapter_ = Plug(device);
    ports_ = Ports(adapter_);
}

std::string SerialTest::PortKey(int index) {
    // Assumes Children() lists the ports in the same order as ports_.
    return adapter_->Children()[index]->SoftwareKey();
}

PORT_INFO& SerialTest::Open(int index, ULONG rx_size, ULONG tx_size) {
    auto open = std::make_unique<OpenPort>();
    // The record's ring pointers point into the vectors this OpenPort owns, so the record and its
    // rings live exactly as long as the open_ slot does.
    open->port = Port(index);
    open->rx.resize(rx_size);
    open->tx.resize(tx_size);
    PORT_INFO& record = open->record;
    record.QInAddr = open->rx.data();
    record.QInSize = rx_size;
    record.QOutAddr = open->tx.data();
    record.QOutSize = tx_size;
    record.PdoContext = open->port;
    // Port and record point at each other before the start, so the start already sees the rings.
    open->port->PortInfo = &record;
    // at() throws for an index of 4 or more, because open_ has four slots.
    open_.at(index) = std::move(open);
    EXPECT_EQ(PdoStartDevice(Port(index)), STATUS_SUCCESS);
    return record;
}

void SerialTest::Close(int index) {
    EXPECT_EQ(PdoStopDevice(Port(index)), STATUS_SUCCESS);
    // These pointers into the record are cleared before reset() frees it, so the port keeps none
    // that dangle.
    Port(index)->PortInfo = nullptr;
    Port(index)->pEvent = nullptr;
    Port(index)->pMsrShadow = nullptr;
    Port(index)->pLastReceiveTime = nullptr;
    open_.at(index).reset();
}

NTSTATUS SerialTest::SetDcb(int index, const std::function<void(DCB&)>& change, ULONG mask) {
    change(Record(index).Dcb);
    EXPECT_EQ(CheckState(Port(index), &Record(index).Dcb, mask), 0);
    return WriteCommDcbState(Port(index), mask);
}

ULONG SerialTest::Write(int index, std::span<const UCHAR> bytes) {
    PORT_INFO& r = Record(index);
    PDO_CONTEXT* port = Port(index);
    // Only free space is used: with QOutSize 4096 and QOutCount 4000, at most 96 bytes go in.
    const ULONG n = std::min<ULONG>(static_cast<ULONG>(bytes.size()), r.QOutSize - r.QOutCount);
    for (ULONG i = 0; i < n; ++i) {
        r.QOutAddr[r.QOutPut] = bytes[i];
        r.QOutPut = (r.QOutPut + 1) % r.QOutSize;
    }
    const KIRQL irql = KfAcquireSpinLock(&port->PortLock);
    // Only the count is changed under PortLock, after the bytes are already in the ring, so the
    // driver never counts a byte before it is written.
    r.QOutCount += n;
    KfReleaseSpinLock(&port->PortLock, irql);
    KickTx(port);
    return n;
}

std::vector<UCHAR> SerialTest::Read(int index, ULONG max) {
    PORT_INFO& r = Record(index);
    PDO_CONTEXT* port = Port(index);
    const ULONG n = std::min(max, r.QInCount);
    std::vector<UCHAR> bytes(n);
    for (ULONG i = 0; i < n; ++i) {
        bytes[i] = r.QInAddr[r.QInGet];
        r.QInGet = (r.QInGet + 1) % r.QInSize;
    }
    const KIRQL irql = KfAcquireSpinLock(&port->PortLock);
    r.QInCount -= n;
    KfReleaseSpinLock(&port->PortLock, irql);
    // Releases input flow control once the count is at or below XonLim, and does so on every read
    // while it stays there.
    if (r.QInCount <= r.Dcb.XonLim) SendXon(port);
    return bytes;
}

std::vector<UCHAR> SerialTest::Echo(int index, std::span<const UCHAR> bytes,
                                    std::int64_t budget_ms) {
    std::vector<UCHAR> received;
    size_t written = 0;
    constexpr std::int64_t kStepMs = 5;
    // Each 5 ms step sends what fits of the unsent rest, runs the kernel and drains the receive
    // ring; a 100 ms budget allows at most 20 steps, and the loop ends early once as many bytes
    // came back as were given.
    for (std::int64_t t = 0; t < budget_ms && received.size() < bytes.size(); t += kStepMs) {
        written += Write(index, bytes.subspan(written));
        Run(kStepMs);
        const std::vector<UCHAR> got = Read(index);
        received.insert(received.end(), got.begin(), got.end());
    }
    return received;
}

void SerialTest::UnplugAdapter() {
    Unplug(adapter_);
    adapter_ = nullptr;
    // The records are dropped without stopping their ports, since the unplug has removed them.
    for (auto& open : open_) open.reset();
}

}  // namespace usbqsd::testing
