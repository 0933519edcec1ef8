// The adapter through plug and play: its ports, their identities, COM names, pipes and
// slots, opening through the device block, stop requests and removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wdm/vmm.h"
#include "usbqsd/drventry.h"
#include "usbqsd/genutils.h"
#include "usbqsd/portfns.h"
#include "usbqsd/tests/driver_fixture.h"
#include "usbqsd/usbutils.h"
#include "usbqsd/vxdddb.h"

namespace usbqsd::testing {
namespace {

using platform::registry::Value;
using platform::usbsim::ChipVariant;
using platform::wdm::DeviceNode;
using platform::wdm::DeviceState;

// The helpers read identities and names back from the device tree and the port contexts that the
// fixture plugs in.
class AdapterTest : public DriverTest {
protected:
    // Opens the port named `name` as the companion port driver does: the record gets the
    // port functions from the device block, then calls the open routine.
    BOOLEAN Open(PORT_INFO& record, const char* name) {
        record.PortName = name;
        VXD_REGS regs = {};
        // The record's address travels in Eax. The test expects the low word 1 back even for a
        // name no port has; such an open fails in OpenInit instead, as the COM9 case below shows.
        regs.Eax = reinterpret_cast<ULONG_PTR>(&record);
        EXPECT_TRUE(Kernel().Vxd().CallService("USBQSD", kServiceSharePortInfo, regs));
        EXPECT_EQ(regs.Eax & 0xFFFF, 1u);
        return record.OpenInit(&record);
    }

    static std::vector<std::string> InstanceIds(DeviceNode* adapter) {
        std::vector<std::string> ids;
        for (const DeviceNode* child : adapter->Children()) ids.push_back(child->InstanceId());
        return ids;
    }

    static std::vector<std::string> PortNames(DeviceNode* adapter) {
        std::vector<std::string> names;
        for (const PDO_CONTEXT* port : Ports(adapter)) names.push_back(Narrow(port->RegPortName));
        return names;
    }
};

// Port i is bound to pipes 2i (bulk in) and 2i+1 (bulk out), UART i+1 in UartSelect's high byte,
// and name COM(i+1). For example, i=2 gives pipes 4 and 5, UartSelect 0x0300, PortNumber 3 and
// COM3. Pipe 8, after the four pairs, is the status pipe.
TEST_F(AdapterTest, FourPortAdapterGetsFourNamedPortsOnTheirOwnPipesAndUarts) {
    DeviceNode* adapter = PlugAdapter(ChipVariant::FourPort);
    ASSERT_EQ(adapter->State(), DeviceState::Started);
    FDO_CONTEXT* fdo = Adapter(adapter);
    EXPECT_EQ(fdo->NumPorts, 4u);
    EXPECT_EQ(fdo->NumPDOs, 4u);
    ASSERT_EQ(adapter->Children().size(), 4u);

    const std::vector<PDO_CONTEXT*> ports = Ports(adapter);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const DeviceNode* child = adapter->Children()[i];
        const std::string com = "COM" + std::to_string(i + 1);
        EXPECT_EQ(child->State(), DeviceState::Started);
        EXPECT_EQ(child->DeviceId(), "VELQUIN\\QUAD_SERIAL_INTERFACE");
        EXPECT_EQ(child->HardwareIds(), std::vector<std::string>{"VELQUIN\\QUAD_SERIAL_INTERFACE"});
        EXPECT_EQ(child->InstanceId(), "000" + std::to_string(i));
        EXPECT_EQ(child->Description(), "High-Speed USB Serial(COM) Port");
        EXPECT_EQ(child->Location(), "on USB bus");

        const PDO_CONTEXT* port = ports[i];
        EXPECT_EQ(port->Self, child->Pdo());
        EXPECT_EQ(Narrow(port->RegPortName), com);
        EXPECT_EQ(port->Slot, i);
        EXPECT_EQ(port->UartSelect, (i + 1) << 8);
        EXPECT_EQ(port->PortNumber, i + 1);
        EXPECT_EQ(port->BulkInPipe, fdo->InterfaceInfo->Pipes[2 * i].PipeHandle);
        EXPECT_EQ(port->BulkOutPipe, fdo->InterfaceInfo->Pipes[2 * i + 1].PipeHandle);
        EXPECT_EQ(port->RxPktSize, 1024u);
        EXPECT_EQ(port->TxPktSize, 512u);

        // The name is recorded both under the port's instance key and in the serial map.
        EXPECT_EQ(RegString(InstanceKey(i), "PORTNAME"), com);
        EXPECT_EQ(RegString(InstanceKey(i), "FRIENDLYNAME"), "High-Speed USB Serial Port " + com);
        EXPECT_EQ(RegString(kSerialMap, com), com);
    }
    EXPECT_EQ(fdo->StatusPipe, fdo->InterfaceInfo->Pipes[8].PipeHandle);
    // Every port's creation sets the mode register's bit 3.
    EXPECT_EQ(chips_[0]->PeekDeviceRegister(1) & 0x08, 0x08);
    EXPECT_TRUE(chips_[0]->RemoteWakeupEnabled());
}

// On the two-port chip the port number and the UART differ. The second port is PortNumber 2 and
// COM2, but uses UART 3's pipes 4 and 5 and UartSelect 0x0300.
TEST_F(AdapterTest, TwoPortAdapterGivesItsSecondPortTheThirdUartsPipes) {
    DeviceNode* adapter = PlugAdapter(ChipVariant::TwoPort);
    FDO_CONTEXT* fdo = Adapter(adapter);
    EXPECT_EQ(fdo->NumPorts, 2u);
    const std::vector<PDO_CONTEXT*> ports = Ports(adapter);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[1]->BulkInPipe, fdo->InterfaceInfo->Pipes[4].PipeHandle);
    EXPECT_EQ(ports[1]->BulkOutPipe, fdo->InterfaceInfo->Pipes[5].PipeHandle);
    EXPECT_EQ(ports[1]->UartSelect, 0x0300);
    EXPECT_EQ(ports[1]->PortNumber, 2);
    EXPECT_EQ(PortNames(adapter), (std::vector<std::string>{"COM1", "COM2"}));

    // The second port's registers are those of UART 3.
    PDO_CONTEXT* second = ports[1];
    // The port is started first, and the trace is cleared, so the single recorded access is the
    // read itself.
    ASSERT_EQ(PdoStartDevice(second), STATUS_SUCCESS);
    chips_[0]->ClearTrace();
    ReadRegister(second, 3);
    ASSERT_EQ(chips_[0]->Trace().size(), 1u);
    EXPECT_EQ(chips_[0]->Trace()[0].uart, 3);
}

// Instance ids are the slot numbers, four digits wide, so a second four-port adapter continues at
// 0004 and COM5.
TEST_F(AdapterTest, TwoAdaptersTakeConsecutiveSlotsAndRemovalFreesThem) {
    LoadDriver();
    DeviceNode* first = Plug(NewChip());
    DeviceNode* second = Plug(NewChip());
    EXPECT_EQ(InstanceIds(first), (std::vector<std::string>{"0000", "0001", "0002", "0003"}));
    EXPECT_EQ(InstanceIds(second), (std::vector<std::string>{"0004", "0005", "0006", "0007"}));
    EXPECT_EQ(PortNames(second), (std::vector<std::string>{"COM5", "COM6", "COM7", "COM8"}));

    Unplug(first);
    // After the first adapter is gone, the test expects 0 in its slots 0–3 and 1 in the second
    // adapter's slots 4–7.
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(SlotTable[slot], slot < 4 ? 0 : 1) << slot;

    // The lowest slots come back, and with them the names stored for them.
    DeviceNode* third = Plug(NewChip());
    // The lowest free slots are reused. Their instance keys still hold PORTNAME, so the third
    // adapter gets COM1–COM4 back.
    EXPECT_EQ(InstanceIds(third), (std::vector<std::string>{"0000", "0001", "0002", "0003"}));
    EXPECT_EQ(PortNames(third), (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4"}));
}

// Each case unplugs its adapter, so slot 0 and instance key 0 serve the next case again.
TEST_F(AdapterTest, StoredPortNameIsKeptWhenItHasAtMostSixCharacters) {
    struct Case {
        const char* stored;
        const char* expected;
    };
    const Case cases[] = {
        {"COM7", "COM7"},
        {"COM12", "COM12"},
        {"COM123", "COM123"},
        {"COM1234", "COM1"},  // too long: a free name is reserved and stored instead
    };
    LoadDriver();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // With the serial map deleted, every COM name is free, so the seven-character name in the
        // last case is replaced by COM1.
        store_->DeleteKey(kSerialMap);
        store_->SetValue(InstanceKey(0), "PORTNAME", Value(std::string(c.stored)));
        DeviceNode* adapter = Plug(NewChip());
        EXPECT_EQ(Narrow(Ports(adapter)[0]->RegPortName), c.expected);
        EXPECT_EQ(RegString(InstanceKey(0), "PORTNAME"), c.expected);
        Unplug(adapter);
    }
}

// With COM1 through COM99 all taken in the serial map, each port keeps the name "COM?". The test
// expects "<missing>" from instance key 0's PORTNAME.
TEST_F(AdapterTest, PortKeepsPlaceholderWhenNoComNameIsFree) {
    for (int i = 1; i <= 99; ++i) {
        const std::string name = "COM" + std::to_string(i);
        store_->SetValue(kSerialMap, name, Value(name));
    }
    DeviceNode* adapter = PlugAdapter();
    for (const PDO_CONTEXT* port : Ports(adapter)) EXPECT_EQ(Narrow(port->RegPortName), "COM?");
    EXPECT_EQ(RegString(InstanceKey(0), "PORTNAME"), "<missing>");
}

TEST_F(AdapterTest, CompanionOpensAPortByNameOnceAndIsToldOfItsRemoval) {
    DeviceNode* adapter = PlugAdapter();
    FDO_CONTEXT* fdo = Adapter(adapter);
    PDO_CONTEXT* port = Ports(adapter)[1];

    PORT_INFO unknown = {};
    // An unknown name leaves the record unattached.
    EXPECT_FALSE(Open(unknown, "COM9"));
    EXPECT_EQ(unknown.PdoContext, nullptr);

    // The counter is static because the removal notification must be a capture-less lambda, usable
    // as a plain function pointer. It is reset because static state outlives a single test run.
    static int removals;
    removals = 0;
    PORT_INFO record = {};
    record.RemoveNotify = [](PORT_INFO*) { ++removals; };
    // The name is matched without regard to case: "com2" finds the second port, COM2.
    ASSERT_TRUE(Open(record, "com2"));
    EXPECT_EQ(record.PortFunctions, &PortFunctionTable);
    EXPECT_EQ(record.PdoContext, port);
    EXPECT_EQ(port->PortInfo, &record);
    EXPECT_TRUE(port->Started);
    EXPECT_EQ(fdo->OpenPortCount, 1);
    // Opening starts the register queue, read and write polling, and a hold on the adapter's
    // status pipe.
    EXPECT_TRUE(port->RegQueueOn && port->ReadPollingOn && port->WritePollingOn &&
                port->HoldsStatusPipe);

    // A repeated OpenInit on the same record still succeeds but leaves the open count at 1.
    ASSERT_TRUE(record.OpenInit(&record));  // a second open starts nothing more
    EXPECT_EQ(fdo->OpenPortCount, 1);

    // Removal calls RemoveNotify exactly once and detaches the record from the port.
    Unplug(adapter);
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(record.PdoContext, nullptr);
}

// Values in range are taken; out-of-range ones fall back to 512 (tx), 1024 (rx), 10 read polls and
// 1 status poll. For example, tx 8192 and 31 are rejected while 4096 is kept, and rx 4097 and 63
// are rejected while 64 is kept. Polls of 0 and 11 are rejected. Debug level 7 becomes 0 while 2
// and 3 are kept.
TEST_F(AdapterTest, OpenTakesTheTransferSettingsInRangeAndTheDebugLevel) {
    struct Case {
        std::uint32_t tx, rx, read_polls, status_polls, debug_level;
        ULONG expected_tx, expected_rx, expected_read_polls, expected_status_polls,
            expected_debug_level;
    };
    const Case cases[] = {
        {4096, 64, 1, 10, 2, 4096, 64, 1, 10, 2},
        {8192, 4097, 0, 0, 7, 512, 1024, 10, 1, 0},  // out of range: the defaults
        {31, 63, 11, 11, 3, 512, 1024, 10, 1, 3},
    };
    DeviceNode* adapter = PlugAdapter();
    PDO_CONTEXT* port = Ports(adapter)[2];
    const std::string key = adapter->Children()[2]->SoftwareKey();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tx);
        store_->SetValue(key, "RegUsbTxPktSize", Value(c.tx));
        store_->SetValue(key, "RegUsbRxPktSize", Value(c.rx));
        store_->SetValue(key, "RegUsbReadMaxPolls", Value(c.read_polls));
        store_->SetValue(key, "RegUsbStatusMaxPolls", Value(c.status_polls));
        // DebugLevel is read from the shared ports key, and the global DebugFlags follow the level
        // the port ends up with.
        store_->SetValue(kPortsKey, "DebugLevel", Value(c.debug_level));
        // Each case starts and stops the port, so the settings are read again on every start.
        ASSERT_EQ(PdoStartDevice(port), STATUS_SUCCESS);
        EXPECT_EQ(port->TxPktSize, c.expected_tx);
        EXPECT_EQ(port->RxPktSize, c.expected_rx);
        EXPECT_EQ(port->ReadMaxPolls, c.expected_read_polls);
        EXPECT_EQ(port->WriteMaxPolls, 1u);
        EXPECT_EQ(Adapter(adapter)->StatusMaxPolls, c.expected_status_polls);
        EXPECT_EQ(port->PortDebugLevel, c.expected_debug_level);
        EXPECT_EQ(DebugFlags, DebugFlagsForLevel(c.expected_debug_level));
        ASSERT_EQ(PdoStopDevice(port), STATUS_SUCCESS);
    }
}

TEST_F(AdapterTest, StopIsRefusedWhileAPortIsOpenAndRestartKeepsThePorts) {
    DeviceNode* adapter = PlugAdapter();
    PDO_CONTEXT* port = Ports(adapter)[0];
    ASSERT_EQ(PdoStartDevice(port), STATUS_SUCCESS);
    // A stop request fails with STATUS_UNSUCCESSFUL while a port is open, and the adapter stays
    // started.
    EXPECT_EQ(Kernel().Pnp().StopDevice(adapter), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(adapter->State(), DeviceState::Started);

    ASSERT_EQ(PdoStopDevice(port), STATUS_SUCCESS);
    EXPECT_EQ(Adapter(adapter)->OpenPortCount, 0);
    ASSERT_EQ(Kernel().Pnp().StopDevice(adapter), STATUS_SUCCESS);
    // After restart, queued work items are drained before the checks. The same port contexts are
    // kept, and port 0 is bound again to the new interface's pipe 0.
    ASSERT_EQ(Kernel().Pnp().StartDevice(adapter), STATUS_SUCCESS);
    Kernel().DrainWorkItems();
    EXPECT_EQ(Adapter(adapter)->NumPDOs, 4u);
    EXPECT_EQ(adapter->Children().size(), 4u);
    EXPECT_EQ(Ports(adapter)[0], port);
    EXPECT_EQ(port->BulkInPipe, Adapter(adapter)->InterfaceInfo->Pipes[0].PipeHandle);
}

TEST_F(AdapterTest, UnreadablePortCountLeavesTheAdapterWithoutPorts) {
    LoadDriver();
    platform::usbsim::BridgeChip& chip = NewChip();
    // Device and configuration descriptors and SET_CONFIGURATION go through; the read of
    // the port count register stalls.
    chip.InjectFault(0, platform::usbsim::Fault::Stall, 3);
    // When the port-count read fails, start ends with STATUS_NO_MATCH and no port is created.
    DeviceNode* adapter = Plug(chip);
    EXPECT_NE(adapter->State(), DeviceState::Started);
    EXPECT_EQ(adapter->StartStatus(), STATUS_NO_MATCH);
    EXPECT_TRUE(adapter->Children().empty());
}

TEST_F(AdapterTest, DeviceBlockAnswersItsServices) {
    LoadDriver();
    PVxD_Desc_Block block = Kernel().Vxd().Find("USBQSD");
    ASSERT_NE(block, nullptr);
    // The block carries device number 0x6D53 and three services.
    EXPECT_EQ(block->DDB_Req_Device_Number, 0x6D53);
    EXPECT_EQ(block->DDB_Service_Table_Size, 3u);

    VXD_REGS regs = {};
    regs.Eax = 0xABCD0000;
    ASSERT_TRUE(Kernel().Vxd().CallService("USBQSD", kServiceGetVersion, regs));
    // Version service: the high word of Eax is kept and the low word becomes 0x0400, so 0xABCD0000
    // comes back as 0xABCD0400.
    EXPECT_EQ(regs.Eax, 0xABCD0400u);

    // Delay service: Eax gives the milliseconds; the low word 1 comes back, and at least that much
    // tick time has passed.
    regs.Eax = 20;
    const std::int64_t before = clock_.TickMs();
    ASSERT_TRUE(Kernel().Vxd().CallService("USBQSD", kServiceDelay, regs));
    EXPECT_EQ(regs.Eax & 0xFFFF, 1u);
    EXPECT_GE(clock_.TickMs() - before, 20);

    // Unloading the driver removes its device block.
    UnloadDriver();
    EXPECT_EQ(Kernel().Vxd().Find("USBQSD"), nullptr);
}

}  // namespace
}  // namespace usbqsd::testing
