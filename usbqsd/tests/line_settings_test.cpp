// Line settings to chip registers: the register traffic the simulated chip serves for a
// line-settings write, the rates, formats and flow-control modes it programs, and the
// registry options that shape it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "usbqsd/serfns.h"
#include "usbqsd/serutils.h"
#include "usbqsd/tests/serial_fixture.h"
#include "usbqsd/usbutils.h"

namespace usbqsd::testing {
namespace {

using platform::registry::Value;
using platform::usbsim::DeviceWrite;
using platform::usbsim::RegisterAccess;
using platform::usbsim::TestPeer;
using platform::usbsim::UartWrite;

using Settings = std::vector<std::pair<std::string, std::uint32_t>>;

// Opens port index kPort on a plugged adapter and clears the chip trace, so each test sees only
// its own register traffic.
class LineSettingsTest : public SerialTest {
protected:
    // Port index 1: UART 2, port control register 9, port clock register 8,
    // DeviceControlReg0 at 0x16, clock select 0x13.
    static constexpr int kPort = 1;

    void SetUp() override {
        PlugSerialAdapter();
        Open(kPort);
        Chip().ClearTrace();
    }

    // Port values go to the port's own instance key and adapter values to the shared kPortsKey.
    // The next line-settings write picks them up, as the tests below show.
    void SetValues(const Settings& port_values, const Settings& adapter_values) {
        for (const auto& [name, value] : port_values) {
            store_->SetValue(PortKey(kPort), name, Value(value));
        }
        for (const auto& [name, value] : adapter_values) {
            store_->SetValue(kPortsKey, name, Value(value));
        }
    }

    // Writes the settings and returns the register traffic they caused.
    std::vector<RegisterAccess> Program(const std::function<void(DCB&)>& change, ULONG mask) {
        // Cleared again so the returned trace holds only the accesses caused by this SetDcb.
        Chip().ClearTrace();
        EXPECT_EQ(SetDcb(kPort, change, mask), STATUS_SUCCESS);
        return Chip().Trace();
    }
};

// Turns each access into text such as "W U2[3]=03" (a write to UART 2, register 3) or "R D[09]=20"
// (a read of device register 9), so a whole sequence can be compared at once.
std::vector<std::string> Lines(const std::vector<RegisterAccess>& trace) {
    std::vector<std::string> lines;
    for (const RegisterAccess& access : trace) lines.push_back(ToString(access));
    return lines;
}

// True when `wanted` appears in `trace` in this order (not necessarily adjacent).
bool InOrder(const std::vector<RegisterAccess>& trace, const std::vector<RegisterAccess>& wanted) {
    // Each search starts just after the previous match, so `wanted` must occur as a subsequence. A
    // repeated entry needs a second occurrence of its own, and an empty list is always true.
    auto at = trace.begin();
    for (const RegisterAccess& w : wanted) {
        at = std::find(at, trace.end(), w);
        if (at == trace.end()) return false;
        ++at;
    }
    return true;
}

std::set<int> DeviceRegistersWritten(const std::vector<RegisterAccess>& trace) {
    std::set<int> written;
    for (const RegisterAccess& a : trace) {
        // An access with uart 0 is a device register rather than a UART register, and only writes
        // are counted. The set keeps each register once however often it is written.
        if (a.uart == 0 && a.op == RegisterAccess::Op::Write) written.insert(a.reg);
    }
    return written;
}

// A full write with default registry values must produce exactly this read and write sequence.
// Receive is disabled by writing 0x20 to port control register 9 at the start and enabled again by
// writing 0x00 at the end.
TEST_F(LineSettingsTest, FullWriteFollowsTheDesignedSequenceWithAPauseAfterEveryStep) {
    const std::vector<RegisterAccess> trace =
        Program([](DCB& d) { d.BaudRate = 9600; }, kChangeAll);
    const std::vector<std::string> designed = {
        // Receive disabled, interrupts off, FIFOs reset, MCR, LCR and MSR fetched.
        "R D[09]=00", "W D[09]=20", "W U2[1]=00", "R D[08]=00", "W D[08]=0C", "W D[08]=00",
        "W U2[2]=00", "W U2[2]=CF", "R U2[4]=0B", "R U2[3]=03", "R U2[6]=00",
        // Port control from the registry; line format; DeviceControlReg0 data size.
        "W D[09]=20", "R D[09]=20", "W D[09]=20", "W U2[3]=03", "R D[16]=00", "W D[16]=00",
        // Rate: clock multiplier, MCR, FIFOs, port control, clock, clock mux and select, PLL.
        "W D[02]=00", "R U2[4]=0B", "W U2[4]=0B", "W U2[2]=00", "W U2[2]=CF", "R D[09]=20",
        "W D[09]=20", "R D[08]=00", "W D[08]=00", "R D[09]=20", "W D[09]=20", "W D[12]=00",
        "R D[12]=00", "R D[13]=00", "W D[13]=00", "W D[10]=08", "W D[0E]=01", "R D[0E]=01",
        "R D[10]=08",
        // Divisor latch.
        "R U2[3]=03", "W U2[3]=83", "W U2[0]=0C", "W U2[1]=00", "W U2[3]=03",
        // Modem control, modem status, FIFOs, interrupts, IIR, receive enabled.
        "R U2[4]=0B", "W U2[4]=0B", "R U2[6]=00", "R U2[6]=00", "R D[08]=00", "W D[08]=0C",
        "W D[08]=00", "W U2[1]=0C", "R U2[2]=C1", "R D[09]=20", "W D[09]=00"};
    EXPECT_EQ(Lines(trace), designed);
    for (size_t i = 1; i < trace.size(); ++i) {
        // On the virtual clock, consecutive accesses are at least 10 ms apart.
        EXPECT_GE(trace[i].tick_ms - trace[i - 1].tick_ms, 10) << "before access " << i;
    }
}

// Each row gives registry options, a requested rate, a subsequence of writes the trace must
// contain, the rate read back, the transmit packet size and whether device register 2 is written.
// At default settings the divisor is 115200 divided by the rate: 9600 gives 0x000C, 1200 gives
// 0x0060, 300 gives 0x0180 and 75 gives 0x0600. Low rates shrink the packet size (1200 gives 3,
// 300 and 75 give 1). Rate index 0xFF16 passes through unchanged, takes its packet size from
// RegUsbTxPktSize and skips the clock multiplier.
TEST_F(LineSettingsTest, RatesProgramClockDivisorAndTransferSize) {
    struct Case {
        const char* name;
        Settings port_values;
        ULONG rate;
        std::vector<RegisterAccess> wanted;
        ULONG reported_rate;
        ULONG tx_packet;
        bool writes_clock_multiplier;
    };
    const Case cases[] = {
        {"9600", {}, 9600, {UartWrite(2, 0, 0x0C), UartWrite(2, 1, 0x00)}, 9600, 512, true},
        {"9600 mapped to a high rate",
         {{"MaskBaudsLowToHigh", 1}},
         9600,
         {DeviceWrite(8, 0x40), UartWrite(2, 0, 0x01), UartWrite(2, 1, 0x00),
          UartWrite(2, 4, 0x2B)},
         812500,
         512,
         true},
        {"rate index 6",
         {{"RegUsbTxPktSize", 1024}},
         0xFF16,
         {UartWrite(2, 0, 0x0C), UartWrite(2, 1, 0x00)},
         0xFF16,
         1024,
         false},
        {"1200", {}, 1200, {UartWrite(2, 0, 0x60), UartWrite(2, 1, 0x00)}, 1200, 3, true},
        {"300", {}, 300, {UartWrite(2, 0, 0x80), UartWrite(2, 1, 0x01)}, 300, 1, true},
        {"75", {}, 75, {UartWrite(2, 0, 0x00), UartWrite(2, 1, 0x06)}, 75, 1, true},
        {"921600", {}, 921600, {DeviceWrite(8, 0x50), UartWrite(2, 0, 0x01)}, 921600, 512, true},
        {"6000000",
         {},
         6000000,
         {DeviceWrite(0x13, 0x10), UartWrite(2, 0, 0x01), UartWrite(2, 1, 0x00)},
         6000000,
         512,
         true},
        {"divisor from the registry",
         {{"WriteDCR", 1}, {"DLL", 0x10}},
         115200,
         {UartWrite(2, 3, 0x83), UartWrite(2, 0, 0x10), UartWrite(2, 1, 0x00)},
         115200,
         512,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each option is removed before every row so the options of one row do not carry into the
        // next.
        store_->DeleteValue(PortKey(kPort), "MaskBaudsLowToHigh");
        store_->DeleteValue(PortKey(kPort), "RegUsbTxPktSize");
        store_->DeleteValue(PortKey(kPort), "WriteDCR");
        store_->DeleteValue(PortKey(kPort), "DLL");
        SetValues(c.port_values, {});
        const auto trace = Program([&](DCB& d) { d.BaudRate = c.rate; }, kChangeBaudRate);
        EXPECT_TRUE(InOrder(trace, c.wanted)) << ToString(trace);
        EXPECT_EQ(Record(kPort).Dcb.BaudRate, c.reported_rate);
        EXPECT_EQ(Port(kPort)->TxPktSize, c.tx_packet);
        // Device register 2 is the clock multiplier, as the designed sequence above labels it.
        EXPECT_EQ(DeviceRegistersWritten(trace).count(2), c.writes_clock_multiplier ? 1u : 0u);
    }
}

// Without WriteDCR, the chip options in the registry are not written. Only the fixed set of device
// registers below is touched, with default values, and the RS485 register of the UART is left
// alone. Setting WriteDCR then makes every option reach the chip, in the order checked below.
TEST_F(LineSettingsTest, WriteDcrDecidesWhetherTheChipOptionsAreWritten) {
    const Settings port_values = {{"DeviceControlReg0", 0x01},
                                  {"IrDA", 1},
                                  {"DeviceControlReg1", 0x85},
                                  {"DeviceControlReg2", 0x24},
                                  {"ICG", 0x05},
                                  {"RS485EN", 0xC0},
                                  {"RxSAMP", 7},
                                  {"ZLP", 0x20},
                                  {"ZLP_ENABLE", 1},
                                  {"THR1", 4},
                                  {"THR2", 1},
                                  {"CLK_SEL_REG", 5}};
    const Settings adapter_values = {{"EXT_INTERRUPT_VAR", 1}, {"ClockStartReg", 0x03},
                                     {"ClockMultiReg", 0x10},  {"PLL_N_REGs", 0x20},
                                     {"PLL_M_REGs", 0x03},     {"CLK_MUX_REGs", 0x02}};
    SetValues(port_values, adapter_values);

    // An empty change with every mask bit rewrites the current settings as they are.
    auto trace = Program([](DCB&) {}, kChangeAll);
    EXPECT_EQ(DeviceRegistersWritten(trace),
              (std::set<int>{0x02, 0x08, 0x09, 0x0E, 0x10, 0x12, 0x13, 0x16}));
    EXPECT_TRUE(InOrder(trace, {DeviceWrite(0x02, 0x00), DeviceWrite(0x12, 0x00),
                                DeviceWrite(0x10, 0x08), DeviceWrite(0x0E, 0x01)}));
    EXPECT_FALSE(InOrder(trace, {UartWrite(2, 7, 0xC0)}));

    // Added to the values already stored, so the second write sees all the options above plus
    // WriteDCR.
    SetValues({{"WriteDCR", 1}}, {});
    trace = Program([](DCB&) {}, kChangeAll);
    // The registry values show up changed on the chip. DeviceControlReg0 0x01 with IrDA becomes
    // 0x41, DeviceControlReg1 0x85 with the external interrupt becomes 0xC5, and CLK_SEL_REG 5
    // becomes 0x28 once shifted left by 3.
    EXPECT_TRUE(InOrder(trace,
                        {
                            DeviceWrite(0x16, 0x41),  // DeviceControlReg0 with IrDA
                            DeviceWrite(0x17, 0xC5),  // DeviceControlReg1, external interrupt
                            DeviceWrite(0x18, 0x24),  // DeviceControlReg2
                            DeviceWrite(0x03, 0x03),  // clock start
                            DeviceWrite(0x02, 0x10),  // clock multiplier
                            DeviceWrite(0x2D, 0x05),  // ICG
                            UartWrite(2, 7, 0xC0),    // RS485
                            DeviceWrite(0x31, 0x07),  // RxSAMP, low nibble
                            DeviceWrite(0x3B, 0x20),  // ZLP
                            DeviceWrite(0x3E, 0x02),  // ZLP enable, bit 1
                            DeviceWrite(0x41, 0x04),  // THR1
                            DeviceWrite(0x42, 0x01),  // THR2
                            DeviceWrite(0x09, 0x70),  // IrDA bits of the port control
                            DeviceWrite(0x02, 0x10),  // clock multiplier at the rate change
                            DeviceWrite(0x12, 0x02),  // clock mux
                            DeviceWrite(0x13, 0x28),  // clock select, field of port 2
                            DeviceWrite(0x10, 0x20),  // PLL N
                            DeviceWrite(0x0E, 0x03),  // PLL M
                            DeviceWrite(0x16, 0x61),  // DeviceControlReg0 bit 0x20 again
                        }))
        << ToString(trace);
}

// Each row reopens the port, changes some settings and checks the line control write together with
// the state the driver derives. For example 7 data bits, odd parity and 2 stop bits give LCR 0x0E
// and data mask 0x7F, while 5 bits with mark parity give 0x28 and 0x1F. Without parity the error
// mask falls from 0x0E to 0x0A. Flow control on CTS and DSR sets the output lines to 0x30, and
// HSFlag marks the lines as missing only when no far end drives them.
TEST_F(LineSettingsTest, FormatAndFlowControlSettingsDeriveRegistersAndState) {
    struct Case {
        const char* name;
        std::function<void(DCB&)> change;
        ULONG mask;
        std::vector<RegisterAccess> wanted;
        bool loopback;
        struct {
            UCHAR data_mask, lsr_error_mask, in_lines, out_lines, hs_flag;
        } derived;
    };
    const Case cases[] = {
        {"7 odd 2",
         [](DCB& d) {
             d.ByteSize = 7;
             d.Parity = 1;
             d.StopBits = 2;
         },
         kChangeByteSize | kChangeParity | kChangeStopBits,
         {UartWrite(2, 3, 0x0E)},
         false,
         {0x7F, 0x0E, 0, 0, 0}},
        {"5 mark 1",
         [](DCB& d) {
             d.ByteSize = 5;
             d.Parity = 3;
         },
         kChangeByteSize | kChangeParity,
         {UartWrite(2, 3, 0x28)},
         false,
         {0x1F, 0x0E, 0, 0, 0}},
        {"16 bits space",
         [](DCB& d) {
             d.ByteSize = 16;
             d.Parity = 4;
         },
         kChangeByteSize | kChangeParity,
         {UartWrite(2, 3, 0x3B), DeviceWrite(0x16, 0x80)},
         false,
         {0xFF, 0x0E, 0, 0, 0}},
        {"no parity to check",
         [](DCB& d) {
             d.Parity = 0;
             d.BitMask |= fParity;
         },
         kChangeParity,
         {UartWrite(2, 3, 0x03)},
         false,
         {0xFF, 0x0A, 0, 0, 0}},
        {"dtr disabled, rts input flow",
         [](DCB& d) { d.BitMask = fDTRDisable | fRTSFlow; },
         kChangeBitMask,
         {UartWrite(2, 4, 0x0A)},
         false,
         {0xFF, 0x0A, 0x02, 0, 0}},
        {"rts disabled, dtr input flow",
         [](DCB& d) { d.BitMask = fRTSDisable | fDTRFlow; },
         kChangeBitMask,
         {UartWrite(2, 4, 0x09)},
         false,
         {0xFF, 0x0A, 0x01, 0, 0}},
        {"cts and dsr output flow, lines off",
         [](DCB& d) { d.BitMask = fOutXCTSFlow | fOutXDSRFlow; },
         kChangeBitMask,
         {UartWrite(2, 4, 0x0B)},
         false,
         {0xFF, 0x0A, 0, 0x30, HS_LINES_MISSING | HS_INITIAL_BLOCK}},
        {"cts and dsr output flow, lines on",
         [](DCB& d) { d.BitMask = fOutXCTSFlow | fOutXDSRFlow; },
         kChangeBitMask,
         {UartWrite(2, 4, 0x0B)},
         true,
         {0xFF, 0x0A, 0, 0x30, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A loopback plug gives the port live modem input lines. Detaching the far end leaves them
        // absent, which the HSFlag column distinguishes.
        if (c.loopback) {
            Chip().AttachLoopbackPlug(Uart(kPort));
        } else {
            Chip().DetachFarEnd(Uart(kPort));
        }
        // Closing and reopening gives each row the same starting point, whatever the previous row
        // changed.
        Close(kPort);
        Open(kPort);
        // DTR and RTS dropped (as the escape functions drop them): a disabled line stays
        // down, the others are raised.
        WriteRegisterSync(Port(kPort), kRegMcr, 0x08);
        const auto trace = Program(c.change, c.mask);
        EXPECT_TRUE(InOrder(trace, c.wanted)) << ToString(trace);
        PDO_CONTEXT* port = Port(kPort);
        EXPECT_EQ(port->DataMask, c.derived.data_mask);
        EXPECT_EQ(port->LsrErrorMask, c.derived.lsr_error_mask);
        EXPECT_EQ(port->InFlowLines, c.derived.in_lines);
        EXPECT_EQ(port->OutFlowLines, c.derived.out_lines);
        EXPECT_EQ(port->HSFlag, c.derived.hs_flag);
        // Every row expects fParity cleared in the stored record, including the row whose change
        // sets it.
        EXPECT_EQ(Record(kPort).Dcb.BitMask & fParity, 0u);
    }
}

// CheckState returns 0 when it accepts. As the table shows, it returns -12 for a rate, -5 for stop
// bits or parity and -11 for a byte size. Rates 9600, 6000000 and index 0xFF16 are accepted, while
// 0xFF19, 0xFF20, 1 and 76800 are refused. Byte sizes 4 and 17 are refused and 16 is accepted.
TEST_F(LineSettingsTest, CheckStateRefusesWhatTheChipCannotDo) {
    struct Case {
        ULONG mask;
        ULONG rate;
        UCHAR byte_size, parity, stop_bits;
        LONG result;
    };
    const Case cases[] = {
        {kChangeBaudRate, 9600, 8, 0, 0, 0},     {kChangeBaudRate, 0xFF16, 8, 0, 0, 0},
        {kChangeBaudRate, 6000000, 8, 0, 0, 0},  {kChangeBaudRate, 0xFF20, 8, 0, 0, -12},
        {kChangeBaudRate, 0xFF19, 8, 0, 0, -12}, {kChangeBaudRate, 1, 8, 0, 0, -12},
        {kChangeBaudRate, 76800, 8, 0, 0, -12},  {kChangeStopBits, 9600, 8, 0, 3, -5},
        {kChangeParity, 9600, 8, 5, 0, -5},      {kChangeByteSize, 9600, 4, 0, 0, -11},
        {kChangeByteSize, 9600, 17, 0, 0, -11},  {kChangeByteSize, 9600, 16, 0, 0, 0},
        {kChangeBaudRate, 9600, 17, 5, 3, 0},  // fields outside the mask are not checked
    };
    for (const Case& c : cases) {
        DCB dcb{};
        dcb.BaudRate = c.rate;
        dcb.ByteSize = c.byte_size;
        dcb.Parity = c.parity;
        dcb.StopBits = c.stop_bits;
        // Only the fields named in the mask are checked, so the last row passes despite
        // out-of-range size, parity and stop bits.
        EXPECT_EQ(CheckState(Port(kPort), &dcb, c.mask), c.result)
            << "rate " << c.rate << " size " << int{c.byte_size};
    }
}

// The test peer on the far end sees DTR and RTS.
TEST_F(LineSettingsTest, CloseQuietsTheLineAndReopenReadsTheRateBack) {
    std::shared_ptr<TestPeer> peer = Chip().AttachTestPeer(Uart(kPort));
    Program([](DCB& d) { d.BaudRate = 1200; }, kChangeBaudRate);
    EXPECT_TRUE(peer->Dtr());
    EXPECT_TRUE(peer->Rts());
    Chip().ClearTrace();
    Close(kPort);
    EXPECT_FALSE(peer->Dtr());
    EXPECT_FALSE(peer->Rts());
    // Closing writes MCR 0x08, which drops DTR and RTS, before clearing the interrupt enable
    // register.
    EXPECT_TRUE(InOrder(Chip().Trace(), {UartWrite(2, 4, 0x08), UartWrite(2, 1, 0x00)}));

    // The reopened record reads back the 1200 rate set before closing, along with 8 data bits and
    // XON/XOFF characters 0x11 and 0x13.
    const PORT_INFO& record = Open(kPort);
    EXPECT_EQ(record.Dcb.BaudRate, 1200u);
    EXPECT_EQ(record.Dcb.ByteSize, 8);
    EXPECT_EQ(record.Dcb.XonChar, 0x11);
    EXPECT_EQ(record.Dcb.XoffChar, 0x13);
}

// Ports in every place on the chip, each programmed with options of its own.
class PortPlaceTest : public SerialTest {
protected:
    // Each port's options go to its own instance key, so the ports can be programmed differently.
    void SetPortValues(int index, const Settings& values) {
        for (const auto& [name, value] : values) {
            store_->SetValue(PortKey(index), name, Value(value));
        }
    }
};

// The values written to device register `reg`, in order.
std::vector<int> WritesTo(const std::vector<RegisterAccess>& trace, int reg) {
    // Only device-register writes count (uart 0); reads and UART accesses are skipped.
    std::vector<int> values;
    for (const RegisterAccess& a : trace) {
        if (a.uart == 0 && a.reg == reg && a.op == RegisterAccess::Op::Write) {
            values.push_back(a.value);
        }
    }
    return values;
}

TEST_F(PortPlaceTest, IrdaOnEvenPortsKeepsItsBitsAndReceptionStaysOffToTheLastStep) {
    PlugSerialAdapter();
    for (const int index : {1, 3}) {
        SCOPED_TRACE("port index " + std::to_string(index));
        // The port control register of UART u is 2u+5, so UART 2 uses register 9.
        const int control = 2 * Uart(index) + 5;
        SetPortValues(index, {{"WriteDCR", 1}, {"IrDA", 1}});
        Chip().ClearTrace();
        Open(index);
        // Receive disabled, port control from the registry, IrDA bits, rate steps, receive
        // enabled again at the end.
        EXPECT_EQ(WritesTo(Chip().Trace(), control),
                  (std::vector<int>{0x20, 0x20, 0x70, 0x70, 0x70, 0x50}));
        Chip().ClearTrace();
        ASSERT_EQ(SetDcb(
                      index, [](DCB& d) { d.BaudRate = 115200; }, kChangeBaudRate),
                  STATUS_SUCCESS);
        // A later rate change follows the same pattern and starts from the current 0x70.
        EXPECT_EQ(WritesTo(Chip().Trace(), control),
                  (std::vector<int>{0x70, 0x20, 0x70, 0x70, 0x70, 0x50}));
        // The register finally holds 0x50, with reception enabled and the IrDA bits kept.
        EXPECT_EQ(Chip().PeekDeviceRegister(static_cast<std::uint8_t>(control)), 0x50);
    }
}

// On the two-port chip the first port drives UART 1 and the second drives UART 3. Setting the
// second port must not disturb the first port's rate.
TEST_F(PortPlaceTest, SecondPortOfTheDualChipSelectsOnlyItsOwnClock) {
    PlugSerialAdapter(platform::usbsim::ChipVariant::TwoPort);
    Open(0);
    ASSERT_EQ(SetDcb(
                  0, [](DCB& d) { d.BaudRate = 9600; }, kChangeBaudRate),
              STATUS_SUCCESS);
    ASSERT_EQ(Chip().PeekUart(1).baud, 9600u);

    // UART 3 is the chip's second port: its field is bits 3..5 of the clock select register.
    SetPortValues(1, {{"WriteDCR", 1}, {"CLK_SEL_REG", 2}});
    Open(1);
    // CLK_SEL_REG 2 in bits 3..5 gives 0x10, and the rate change leaves it there.
    EXPECT_EQ(Chip().PeekDeviceRegister(0x13), 2 << 3);
    ASSERT_EQ(SetDcb(
                  1, [](DCB& d) { d.BaudRate = 115200; }, kChangeBaudRate),
              STATUS_SUCCESS);
    EXPECT_EQ(Chip().PeekDeviceRegister(0x13), 2 << 3);
    EXPECT_EQ(Chip().PeekUart(1).baud, 9600u) << "the first port keeps its rate";
    // For this port with its clock select set, the simulated UART reports 6000000 although 115200
    // was requested.
    EXPECT_EQ(Chip().PeekUart(3).baud, 6000000u);
}

}  // namespace
}  // namespace usbqsd::testing
