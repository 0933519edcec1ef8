// Line settings to chip registers.
#include "usbqsd/serfns.h"

#include <iterator>

#include "usbqsd/bulkin.h"
#include "usbqsd/genutils.h"
#include "usbqsd/registry.h"
#include "usbqsd/serutils.h"
#include "usbqsd/usbutils.h"

namespace usbqsd {

namespace {

constexpr ULONG kDefaultTxPktSize = 512;
constexpr ULONG kStopDrainTries = 4;
constexpr ULONG kStopDrainStepMs = 250;

// LCR bits by Parity (none, odd, even, mark, space) and by StopBits (1, 1.5, 2).
constexpr UCHAR kLcrParity[] = {0x00, LCR_PARITY_ENABLE, LCR_PARITY_ENABLE | LCR_EVEN_PARITY,
                                LCR_PARITY_ENABLE | LCR_STICK_PARITY,
                                LCR_PARITY_ENABLE | LCR_EVEN_PARITY | LCR_STICK_PARITY};
constexpr UCHAR kLcrStopBits[] = {0x00, 0x00, LCR_TWO_STOP_BITS};

// FCR low bits of a FIFO reset: FIFOs on, both emptied.
constexpr UCHAR kFcrReset = FCR_ENABLE | FCR_CLEAR_RX | FCR_CLEAR_TX | FCR_DMA_MODE;
// MCR of hardware flow control.
constexpr UCHAR kHardwareFlowMcr = MCR_DTR | MCR_RTS | MCR_OUT2 | MCR_HIGH_RATE;
// LSR errors reported without and with parity checking.
constexpr UCHAR kLsrErrorsWithoutParity = LSR_OVERRUN | LSR_FRAMING;

void Pause() {
    DelayMs(kRegisterPauseMs);
}

// Device register steps: each access is followed by a pause.
UCHAR ReadDev(PDO_CONTEXT* port, USHORT reg) {
    const UCHAR value = MyReadAppRegister_0(port, reg);
    Pause();
    return value;
}

void WriteDev(PDO_CONTEXT* port, USHORT reg, ULONG value) {
    WriteAppRegisterSync(port, reg, static_cast<UCHAR>(value));
    Pause();
}

// A device register that several ports share (clock select, RxSAMP, ZLP enable): read and
// written back with this port's bits `mine` replaced by `bits`, while no other port of the
// adapter does the same.
void UpdateSharedDev(PDO_CONTEXT* port, USHORT reg, UCHAR mine, ULONG bits) {
    PKEVENT lock = &ParentOf(port)->SharedRegisterLock;
    KeWaitForSingleObject(lock, Executive, KernelMode, FALSE, nullptr);
    const UCHAR value = ReadDev(port, reg);
    WriteDev(port, reg, (value & ~mine) | bits);
    KeSetEvent(lock, IO_NO_INCREMENT, FALSE);
}

// Queued UART register steps; a queued read's value is there after its pause.
void QueuedWrite(PDO_CONTEXT* port, USHORT reg, ULONG value) {
    MyWriteRegister(port, reg, static_cast<UCHAR>(value));
    Pause();
}

UCHAR QueuedRead(PDO_CONTEXT* port, USHORT reg) {
    MyReadRegister(port, reg, TRUE);
    Pause();
    return port->UartShadow[reg];
}

// Registry values of one line-settings write: the port's driver key and the adapter-wide
// key. A value that cannot be read keeps the caller's default.
class SettingsKey {
public:
    explicit SettingsKey(HANDLE key) : key_(key) {}
    ULONG Port(PCWSTR name, ULONG fallback) const {
        ULONG value = fallback;
        MyGetRegistryKeyValue(key_, name, (WideLength(name) + 1) * sizeof(WCHAR), &value,
                              sizeof(value));
        return value;
    }
    static ULONG Adapter(PCWSTR name, ULONG fallback) {
        ULONG value = fallback;
        VqUsb_GetRegistryDword(kAdapterKey, name, &value);
        return value;
    }

private:
    HANDLE key_;
};

// Values read only with "WriteDCR"; without it they keep these defaults.
struct DcrValues {
    BOOLEAN write_dcr = FALSE;
    ULONG irda = 0;
    ULONG clock_multi = 0;
    ULONG dll = 0, dlm = 0;
    ULONG pll_n = 8, pll_m = 1;
    ULONG clk_mux = 0;
    ULONG clk_sel = 0;
};

// Steps 3 to 17: the chip options of the port's driver key and the adapter-wide key.
void WriteChipOptions(PDO_CONTEXT* port, const SettingsKey& key, DcrValues* v) {
    const ULONG n = UartNumberOf(port);
    const ULONG dcr0 = key.Port(u"DeviceControlReg0", 0);
    v->irda = key.Port(u"IrDA", 0);
    if (v->irda != 0) {
        VQ_TRACE("IrDA Enabled for Port %d", n);
    } else {
        VQ_TRACE("SerialPort Enabled for Port %d", n);
    }
    WriteDev(port, DeviceControlReg(port, 0),
             v->irda != 0 ? dcr0 | DCR0_IRDA : dcr0 & ~ULONG{DCR0_IRDA});

    ULONG dcr1 = key.Port(u"DeviceControlReg1", 0);
    if (SettingsKey::Adapter(u"EXT_INTERRUPT_VAR", 0) != 0) dcr1 |= DCR1_EXT_INTERRUPT;
    WriteDev(port, DeviceControlReg(port, 1), dcr1);
    WriteDev(port, DeviceControlReg(port, 2), key.Port(u"DeviceControlReg2", 0));
    WriteDev(port, kClockStartReg, SettingsKey::Adapter(u"ClockStartReg", 0));
    v->clock_multi = SettingsKey::Adapter(u"ClockMultiReg", 0);
    WriteDev(port, kClockMultiReg, v->clock_multi);
    WriteDev(port, IcgReg(port), key.Port(u"ICG", 0));

    const ULONG rs485 = key.Port(u"RS485EN", 0);
    if (rs485 != 0) {
        VQ_TRACE("RS485 Enabled for Port %d", n);
    } else {
        VQ_TRACE("RS232 Enabled for Port %d", n);
    }
    QueuedWrite(port, kRegScr, rs485);

    // The RxSAMP register holds two ports' nibbles.
    const ULONG sampling = key.Port(u"RxSAMP", 0);
    if (n <= 2) {
        UpdateSharedDev(port, RxSampReg(port), 0x0F, sampling);
    } else {
        UpdateSharedDev(port, RxSampReg(port), 0xF0, sampling << 4);
    }

    WriteDev(port, ZlpReg(port), key.Port(u"ZLP", 0));
    const UCHAR zlp_bit = static_cast<UCHAR>(1U << (n - 1));
    UpdateSharedDev(port, kZlpEnableReg, zlp_bit,
                    (key.Port(u"ZLP_ENABLE", 0) << (n - 1)) & zlp_bit);
    WriteDev(port, Thr1Reg(port), key.Port(u"THR1", 0));
    WriteDev(port, Thr2Reg(port), key.Port(u"THR2", 0));

    v->dll = key.Port(u"DLL", 0);
    v->dlm = key.Port(u"DLM", 0);
    v->pll_n = SettingsKey::Adapter(u"PLL_N_REGs", 8);
    v->pll_m = SettingsKey::Adapter(u"PLL_M_REGs", 1);
    VQ_TRACE("\n The DLL Value from Regedit is : %x,\nThe DLM Value is : %x", v->dll, v->dlm);
    VQ_TRACE("\n The PLL M reg Value is : %x,\nThe PLL N reg Value is : %x", v->pll_m, v->pll_n);
    v->clk_mux = SettingsKey::Adapter(u"CLK_MUX_REGs", 0);
    VQ_TRACE("\n The clk_mux_reg Value from Regedit is : %x,", v->clk_mux);
    v->clk_sel = key.Port(u"CLK_SEL_REG", 0);
    VQ_TRACE("\n The clk_sel_reg Value from Regedit is : %x", v->clk_sel);
}

// The transmit transfer size for the rate: a few bytes at low rates, else the registry's.
void SetTxPktSize(PDO_CONTEXT* port, const SettingsKey& key, ULONG rate, USHORT divisor) {
    ULONG low_rate = 0;
    switch (divisor) {
        case 96:
            low_rate = 1200;
            break;
        case 192:
            low_rate = 600;
            break;
        case 384:
            low_rate = 300;
            break;
        case 1047:
            low_rate = 110;
            break;
        default:
            break;
    }
    if (low_rate != 0 || (rate >= 50 && rate <= 1200)) {
        port->TxPktSize = LowRatePacketSize(low_rate);
        return;
    }
    const ULONG size = key.Port(u"RegUsbTxPktSize", kDefaultTxPktSize);
    port->TxPktSize = size >= 32 && size <= 4096 ? size : kDefaultTxPktSize;
}

// Baud steps: clock, divisor latch and the rate-dependent chip registers.
void WriteRate(PDO_CONTEXT* port, const SettingsKey& key, const DcrValues& v) {
    DCB& dcb = DcbOf(port);
    const USHORT control = PortControlReg(port);
    const USHORT clock = PortClockReg(port);
    const USHORT select = ClockSelectReg(port);

    port->ClockSelector = 0;
    USHORT divisor = 0;
    if (dcb.BaudRate >= kRateIndexBase && !IsHighRate(dcb.BaudRate)) {
        divisor = GetDivisorFromIndex(dcb.BaudRate - kRateIndexBase);
    } else {
        if (key.Port(u"MaskBaudsLowToHigh", 0) != 0) dcb.BaudRate = LowToHighRate(dcb.BaudRate);
        ClockForRate(dcb.BaudRate, &divisor, &port->ClockSelector);
        WriteDev(port, kClockMultiReg, v.clock_multi);
    }
    SetTxPktSize(port, key, dcb.BaudRate, divisor);

    QueuedWrite(port, kRegMcr, QueuedRead(port, kRegMcr) & ~MCR_HIGH_RATE);
    QueuedWrite(port, kRegFcr, 0);
    QueuedWrite(port, kRegFcr, port->FcrBase | kFcrReset);
    WriteDev(port, control, ReadDev(port, control) & ~PCR_HW_FLOW);
    if (v.write_dcr) {
        WriteDev(port, DeviceControlReg(port, 0),
                 ReadDev(port, DeviceControlReg(port, 0)) & ~DCR0_RATE_SET);
    }
    WriteDev(port, clock, ReadDev(port, clock) & ~CLOCK_FIELD);
    // The port control register is cleared after the clock select field of the port's
    // place, except for the IrDA and receive disable bits: an odd place loses bits 0..2
    // (PCR_HW_FLOW, cleared above and set again below when asked for, and two unused bits),
    // an even place bit 3 (PCR_PORT1_MODE, which belongs to UART 1, an odd place). So IrDA
    // works on every port and reception stays off until the line is fully programmed.
    const UCHAR cleared = ClockSelectField(port) & ~(PCR_IRDA | PCR_RX_DISABLE);
    WriteDev(port, control, ReadDev(port, control) & ~cleared);

    BOOLEAN clock_select_done = FALSE;
    if (port->ClockSelector == CLOCK_SELECTOR_6M) {
        UpdateSharedDev(port, select, ClockSelectField(port),
                        ClockSelectValue(port, kClockSelect6M));
        clock_select_done = TRUE;
    } else if (port->ClockSelector != 0) {
        WriteDev(port, clock, (ReadDev(port, clock) & ~CLOCK_FIELD) | port->ClockSelector);
    }

    if (key.Port(u"RegEnableHwFlowControl", 0) != 0) {
        WriteDev(port, control, ReadDev(port, control) | PCR_HW_FLOW);
        QueuedWrite(port, kRegMcr, kHardwareFlowMcr);
    }

    VQ_TRACE("\n Setting the Values as clk_mux_reg: %x", v.clk_mux);
    WriteDev(port, kClkMuxReg, v.clk_mux);
    const UCHAR clk_mux = ReadDev(port, kClkMuxReg);
    VQ_TRACE("\n Set the clk_mux_reg Value as: %x", clk_mux);

    if (!clock_select_done) {
        UpdateSharedDev(port, select, ClockSelectField(port), ClockSelectValue(port, v.clk_sel));
    }

    VQ_TRACE("\n Setting the PLL M Value as: %x,\n Setting the PLL N Value : %x", v.pll_m, v.pll_n);
    WriteDev(port, kPllNReg, v.pll_n);
    WriteDev(port, kPllMReg, v.pll_m);
    const UCHAR pll_m = ReadDev(port, kPllMReg);
    VQ_TRACE("\n Set the PLL M Value as: %x", pll_m);
    const UCHAR pll_n = ReadDev(port, kPllNReg);
    VQ_TRACE("\n Set the PLL N Value as: %x", pll_n);

    if (v.write_dcr) {
        WriteDev(port, DeviceControlReg(port, 0),
                 ReadDev(port, DeviceControlReg(port, 0)) | DCR0_RATE_SET);
    }

    const UCHAR lcr = QueuedRead(port, kRegLcr) & ~LCR_DLAB;
    QueuedWrite(port, kRegLcr, lcr | LCR_DLAB);
    if (v.dll == 0 && v.dlm == 0) {
        QueuedWrite(port, kRegDll, divisor & 0xFF);
        QueuedWrite(port, kRegDlm, (divisor >> 8) & 0xFF);
        VQ_TRACE("\n Setting the Default !!!");
        VQ_TRACE("\n Setting the DLL Value : %d,\n Setting the DLM Value : %d", divisor & 0xFF,
                 (divisor >> 8) & 0xFF);
    } else {
        QueuedWrite(port, kRegDll, v.dll);
        QueuedWrite(port, kRegDlm, v.dlm);
    }
    QueuedWrite(port, kRegLcr, lcr);
}

// Modem control outputs and the flow-control lines of the BitMask.
void WriteModemControl(PDO_CONTEXT* port) {
    const ULONG bits = DcbOf(port).BitMask;
    const UCHAR current = QueuedRead(port, kRegMcr);
    port->InFlowLines = 0;
    port->OutFlowLines = 0;
    ULONG mcr = current | MCR_OUT2;
    if (!(bits & fDTRDisable)) {
        mcr |= MCR_DTR;
        if (bits & fDTRFlow) port->InFlowLines = MCR_DTR;
    }
    if (!(bits & fRTSDisable)) {
        mcr |= MCR_RTS;
        if (bits & fRTSFlow) port->InFlowLines |= MCR_RTS;
    }
    QueuedWrite(port, kRegMcr, mcr);
    // fOutXCTSFlow and fOutXDSRFlow, one place up, are MSR_CTS and MSR_DSR.
    port->OutFlowLines = static_cast<UCHAR>((bits & (fOutXCTSFlow | fOutXDSRFlow)) << 1);
}

// Transmission starts blocked when a line that output flow control requires is off,
// except that CTS alone is enough when both are required.
void SetInitialBlocking(PDO_CONTEXT* port) {
    QueuedRead(port, kRegMsr);
    const UCHAR msr = QueuedRead(port, kRegMsr);
    if (port->pMsrShadow != nullptr) *port->pMsrShadow = msr;
    WriteUCharRelease(&port->HSFlag, 0);
    const UCHAR required = port->OutFlowLines;
    const BOOLEAN cts_alone =
        required == (MSR_CTS | MSR_DSR) && (msr & (MSR_CTS | MSR_DSR)) == MSR_CTS;
    if ((msr & required) != required && !cts_alone) {
        SetHsFlags(port, HS_LINES_MISSING | HS_INITIAL_BLOCK);
    }
}

void ResetChipFifos(PDO_CONTEXT* port) {
    const USHORT clock = PortClockReg(port);
    const UCHAR value = ReadDev(port, clock);
    WriteDev(port, clock, value | CLOCK_FIFO_RESET);
    WriteDev(port, clock, value & ~CLOCK_FIFO_RESET);
}

}  // namespace

NTSTATUS serInitDevice(PDO_CONTEXT* port) {
    port->FcrBase = FCR_TRIGGER_14;
    InitDcb(port);
    return STATUS_SUCCESS;
}

void InitDcb(PDO_CONTEXT* port) {
    PORT_INFO* record = port->PortInfo;
    // A port started without a record of the serial port manager has no line settings.
    if (record == nullptr) return;
    DCB& dcb = record->Dcb;
    dcb.XonLim = 0xFFFFFFFF;
    dcb.XoffLim = 0xFFFFFFFF;
    dcb.BitMask = fBinary;
    dcb.ByteSize = 8;
    dcb.Parity = 0;
    dcb.StopBits = 0;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    port->ReadTrigger = 0xFFFFFFFF;
    port->pLastReceiveTime = &record->LastReceiveTime;
    port->pEvent = &record->DetectedEvents;
    port->pMsrShadow = &record->MsrShadow;
    port->EventMask = 0;
    port->WriteTrigger = 0;
    port->NotifyState = 0;
    port->PortFlags = 0;
    // State of the previous open does not carry over (an end of file seen then would
    // refuse every byte of this one).
    port->RxState = 0;
    port->ForceOutChar = 0;
    port->LatchedLsr = 0;
    port->CharCount = 0;

    const UCHAR lcr = ReadRegister(port, kRegLcr);
    WriteRegisterSync(port, kRegLcr, static_cast<UCHAR>(lcr | LCR_DLAB));
    const UCHAR dlm = ReadRegister(port, kRegDlm);
    const UCHAR dll = ReadRegister(port, kRegDll);
    WriteRegisterSync(port, kRegLcr, lcr);
    const ULONG divisor = dlm * 256UL + dll;
    dcb.BaudRate = divisor != 0 ? 115200 / divisor : 0;
}

NTSTATUS serStartDevice(PDO_CONTEXT* port) {
    if (port->PortInfo == nullptr) return STATUS_SUCCESS;
    const USHORT clock = PortClockReg(port);
    const UCHAR value = ReadDev(port, clock);
    WriteDev(port, clock, value | CLOCK_RESET);
    WriteDev(port, clock, value & ~CLOCK_RESET);
    const NTSTATUS status = WriteCommDcbState(port, kChangeAll);
    const USHORT shown[] = {clock,
                            PortControlReg(port),
                            kClockMultiReg,
                            kClockStartReg,
                            DeviceControlReg(port, 0),
                            DeviceControlReg(port, 1),
                            DeviceControlReg(port, 2),
                            kPortCountRegister};
    for (ULONG i = 0; i < std::size(shown); ++i) {
        const UCHAR value = MyReadAppRegister_0(port, shown[i]);
        VQ_TRACE("Reg %d = %X\n", i, value);
    }
    return status;
}

NTSTATUS serStopDevice(PDO_CONTEXT* port) {
    PORT_INFO* record = port->PortInfo;
    if (record == nullptr) return STATUS_SUCCESS;
    port->PortFlags |= PF_DISCARD_INPUT;
    TakeCommErrors(record);
    KIRQL irql = KfAcquireSpinLock(&port->PortLock);
    record->QInCount = 0;
    record->QInGet = record->QInPut;
    KfReleaseSpinLock(&port->PortLock, irql);
    SendXon(port);
    if (!(HsFlags(port) & HS_INITIAL_BLOCK)) {
        for (ULONG i = 0; i < kStopDrainTries && record->QOutCount != 0; ++i) {
            DelayMs(kStopDrainStepMs);
        }
    }
    const UCHAR mcr = ReadRegister(port, kRegMcr);
    WriteRegisterSync(port, kRegMcr, static_cast<UCHAR>(mcr & ~(MCR_DTR | MCR_RTS)));
    WriteRegisterSync(port, kRegIer, 0);
    return STATUS_SUCCESS;
}

LONG CheckState(PDO_CONTEXT* /*port*/, const DCB* dcb, ULONG mask) {
    if ((mask & kChangeStopBits) && dcb->StopBits > 2) return -5;
    if ((mask & kChangeParity) && dcb->Parity > 4) return -5;
    if ((mask & kChangeByteSize) && (dcb->ByteSize < 5 || dcb->ByteSize > 16)) return -11;
    if (mask & kChangeBaudRate) {
        const ULONG rate = dcb->BaudRate;
        if (rate >= kRateIndexBase && !IsHighRate(rate)) {
            return GetDivisorFromIndex(rate - kRateIndexBase) != 0 ? 0 : -12;
        }
        if (!((rate >= 2 && rate <= 115200) || IsHighRate(rate))) return -12;
    }
    return 0;
}

NTSTATUS WriteCommDcbState(PDO_CONTEXT* port, ULONG change_mask) {
    BeginSetState(port);
    if (port->LastStatus < 0) return port->LastStatus;
    EndSetState(port, change_mask);
    if (port->LastStatus < 0) return port->LastStatus;
    port->PortInfo->LastError = 0;
    return port->LastStatus;
}

void BeginSetState(PDO_CONTEXT* port) {
    const USHORT control = PortControlReg(port);
    WriteDev(port, control, ReadDev(port, control) | PCR_RX_DISABLE);
    QueuedWrite(port, kRegIer, 0);
    ResetChipFifos(port);
    QueuedWrite(port, kRegFcr, 0);
    QueuedWrite(port, kRegFcr, FCR_TRIGGER_14 | kFcrReset);
    QueuedRead(port, kRegMcr);
    QueuedRead(port, kRegLcr);
    QueuedRead(port, kRegMsr);
}

void EndSetState(PDO_CONTEXT* port, ULONG c) {
    HANDLE handle = nullptr;
    if (!NT_SUCCESS(
            IoOpenDeviceRegistryKey(port->Self, PLUGPLAY_REGKEY_DRIVER, KEY_READ, &handle))) {
        VQ_ERROR("IoOpenDeviceRegistryKey Failed !!!");
        return;
    }
    const SettingsKey key(handle);
    DCB& dcb = DcbOf(port);
    const ULONG n = UartNumberOf(port);
    const USHORT control = PortControlReg(port);
    const ULONG uart1 = n == 1 ? PCR_PORT1_MODE : 0x00;

    WriteDev(port, control, key.Port(u"ControlReg", 0) | PCR_RX_DISABLE | uart1);
    DcrValues v;
    v.write_dcr = key.Port(u"WriteDCR", 0) != 0;
    if (v.write_dcr) WriteChipOptions(port, key, &v);

    const UCHAR ctrl = ReadDev(port, control) | uart1;
    WriteDev(port, control, v.irda != 0 ? ctrl | PCR_IRDA : ctrl & ~PCR_IRDA);

    if (c & kChangeTimeouts) {
        port->TimeoutLines =
            static_cast<UCHAR>(~CheckTimeouts(&dcb, 0) & (MSR_DCD | MSR_CTS | MSR_DSR));
        port->InfiniteTimeoutLines = CheckTimeouts(&dcb, 0xFFFFFFFF);
    }
    // 16 data bits travel as 8; sizes between 9 and 15 are taken as 8 as well.
    const ULONG bits = dcb.ByteSize > 8 ? 8 : dcb.ByteSize;
    if (c & (kChangeParity | kChangeByteSize | kChangeStopBits)) {
        const UCHAR parity = kLcrParity[dcb.Parity < std::size(kLcrParity) ? dcb.Parity : 0];
        const UCHAR stop = kLcrStopBits[dcb.StopBits < std::size(kLcrStopBits) ? dcb.StopBits : 0];
        QueuedWrite(port, kRegLcr, stop | parity | (bits - 5));
        port->DataMask = static_cast<UCHAR>(0xFF >> (8 - bits));
        if (dcb.Parity == 0) {
            dcb.BitMask &= ~fParity;
            port->LsrErrorMask = kLsrErrorsWithoutParity;
        } else {
            port->LsrErrorMask = LSR_ERRORS;
        }
    }
    const UCHAR dcr0 = ReadDev(port, DeviceControlReg(port, 0));
    WriteDev(port, DeviceControlReg(port, 0),
             dcb.ByteSize == 16 ? dcr0 | DCR0_16_BITS : dcr0 & ~DCR0_16_BITS);

    if (c & kChangeBaudRate) WriteRate(port, key, v);
    if (c & kChangeBitMask) WriteModemControl(port);
    if (port->ClockSelector != 0) {
        QueuedWrite(port, kRegMcr, QueuedRead(port, kRegMcr) | MCR_HIGH_RATE);
    }

    port->XoffThreshold = port->PortInfo->QInSize - dcb.XoffLim;
    SetInitialBlocking(port);
    ResetChipFifos(port);
    QueuedWrite(port, kRegIer, IER_LINE_STATUS | IER_MODEM_STATUS);
    QueuedRead(port, kRegIir);
    WriteDev(port, control, ReadDev(port, control) & ~PCR_RX_DISABLE);
    ZwClose(handle);
}

}  // namespace usbqsd
