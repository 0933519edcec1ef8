// The registry values a port reads when it opens, with their defaults and ranges, and what
// the utility's loopback test leaves behind across a close.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "usbqsd/genutils.h"
#include "usbqsd/portfns.h"
#include "usbqsd/tests/comm_fixture.h"

namespace usbqsd::testing {
namespace {

using platform::registry::Value;

// Finds a port's software key through the child node whose PDO is the port's device object, and
// opens and closes port 0 around each check, so every case makes the driver read its settings
// again.
class SettingsContractTest : public CommTest {
protected:
    std::string PortKey(int index) {
        for (const platform::wdm::DeviceNode* child : adapter_->Children()) {
            if (child->Pdo() == Port(index)->Self) return child->SoftwareKey();
        }
        return {};
    }
    void Store(int index, const char* name, std::uint32_t value) {
        store_->SetValue(PortKey(index), name, Value(value));
    }
    // Opens and closes port 0 through the serial port manager, checking it while open.
    template <typename Check>
    void WhileOpen(Check check) {
        platform::vcomm::Port& port = OpenRecord(0);
        check();
        port.Close();
    }
};

// The ranges are inclusive; a value outside its range falls back to the default instead of being
// clamped: ReadMaxPolls 1 to 10 (default 10), StatusMaxPolls 1 to 10 (default 1), TxPktSize 32 to
// 4096 (default 512), RxPktSize 64 to 4096 (default 1024); 8192 for TxPktSize gives 512, not 4096.
TEST_F(SettingsContractTest, TransferValuesAreTakenAtOpenWithinTheirRanges) {
    struct Case {
        const char* name;
        std::uint32_t stored;
        ULONG expected;
    };
    const Case cases[] = {
        {"RegUsbReadMaxPolls", 0, 10},   {"RegUsbReadMaxPolls", 3, 3},
        {"RegUsbReadMaxPolls", 11, 10},  {"RegUsbStatusMaxPolls", 0, 1},
        {"RegUsbStatusMaxPolls", 5, 5},  {"RegUsbTxPktSize", 8192, 512},
        {"RegUsbTxPktSize", 4096, 4096}, {"RegUsbTxPktSize", 16, 512},
        {"RegUsbRxPktSize", 8192, 1024}, {"RegUsbRxPktSize", 64, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
        Store(0, c.name, c.stored);
        WhileOpen([&] {
            PDO_CONTEXT* port = Port(0);
            const std::string name = c.name;
            // StatusMaxPolls is stored on the adapter, while the other three are stored on the
            // port.
            const ULONG actual = name == "RegUsbReadMaxPolls" ? port->ReadMaxPolls
                                 : name == "RegUsbStatusMaxPolls"
                                     ? Adapter(adapter_)->StatusMaxPolls
                                 : name == "RegUsbTxPktSize" ? port->TxPktSize
                                                             : port->RxPktSize;
            EXPECT_EQ(actual, c.expected);
            if (name == "RegUsbReadMaxPolls") {
                // The number of reads in progress equals ReadMaxPolls.
                EXPECT_EQ(port->UsbReadInProgressCount, static_cast<LONG>(c.expected));
            }
        });
        // Deleting the value lets the next case start from the default.
        store_->DeleteValue(PortKey(0), c.name);
    }
}

// A DebugLevel of 2 under kPortsKey is read at open into PortDebugLevel, and leaves only error
// output on among these three flags.
TEST_F(SettingsContractTest, DebugLevelTakesEffectAtTheNextOpen) {
    store_->SetValue(kPortsKey, "DebugLevel", Value(std::uint32_t{2}));
    WhileOpen([&] {
        EXPECT_EQ(Port(0)->PortDebugLevel, 2u);
        EXPECT_EQ(DebugFlags & (DBG_TRACE_ON | DBG_WARNING_ON | DBG_ERROR_ON), DBG_ERROR_ON);
    });
}

// MCR_LOOP (0x10), set through the IOCTL while the port is open, is still on after a close and a
// reopen when RegEnableHwFlowControl is 0, and is off after the reopen when it is 1.
TEST_F(SettingsContractTest, TheLoopBitOutlivesACloseUnlessHardwareFlowControlIsSet) {
    struct Case {
        std::uint32_t hw_flow;
        std::uint8_t mcr_after_reopen;
    };
    const Case cases[] = {{0, 0x10}, {1, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hw_flow);
        Store(0, "RegEnableHwFlowControl", c.hw_flow);
        WhileOpen([&] {
            // records_.back() is the port that WhileOpen has just opened.
            platform::vcomm::Port& port = *records_.back();
            ULONG mcr = 0;
            ULONG returned = 0;
            ASSERT_TRUE(port.Functions().DeviceIOCtl(&port.Record(), IOCTL_SERIAL_GET_MCR, nullptr,
                                                     0, &mcr, 4, &returned));
            // Read, modify, write: only the loop bit is added, and the other MCR bits keep their
            // values.
            mcr |= 0x10;
            ASSERT_TRUE(port.Functions().DeviceIOCtl(&port.Record(), IOCTL_SERIAL_SET_MCR, &mcr, 4,
                                                     nullptr, 0, &returned));
        });
        WhileOpen([&] { EXPECT_EQ(Chip().PeekUart(Uart(0)).mcr & 0x10, c.mcr_after_reopen); });
    }
}

}  // namespace
}  // namespace usbqsd::testing
