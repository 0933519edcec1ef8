// Rate tables, events and notifications of a port.
#include "usbqsd/serutils.h"

#include <algorithm>
#include <iterator>

namespace usbqsd {

namespace {

// Divisors of 115200 for the rate indices 0xFF10 + k.
constexpr USHORT kIndexDivisors[] = {1047, 384, 192, 96, 48, 24, 12, 8, 6, 0, 0, 3, 0, 0, 0, 2};

// One rate the chip reaches with divisor 1. ClockForRate hands back `clock_field` for it; two
// entries (806400 and 812500) share the same value.
struct HighRate {
    ULONG rate;
    UCHAR clock_field;
};
// Every rate in the table is matched exactly. A rate between two entries gets no clock field and
// falls through to plain division of kBaseRate.
constexpr HighRate kHighRates[] = {
    {115200, 0x00}, {230400, 0x10}, {403200, 0x20},  {460800, 0x30},  {806400, 0x40},
    {812500, 0x40}, {921600, 0x50}, {1500000, 0x60}, {3000000, 0x70}, {6000000, CLOCK_SELECTOR_6M},
};

// Pairs a low rate with the high rate that LowToHighRate substitutes for it.
struct RateMap {
    ULONG low;
    ULONG high;
};
constexpr RateMap kLowToHigh[] = {
    {110, 1500000},  {150, 1500000}, {300, 3000000}, {600, 6000000},
    {1200, 6000000}, {2400, 403200}, {4800, 806400}, {9600, 812500},
};

// Dividend for every rate not listed in kHighRates.
constexpr ULONG kBaseRate = 115200;

}  // namespace

// An index past the table gives 0, the same as the table's own unsupported entries. For example,
// k=15 gives divisor 2 (57600 bit/s), and k=16 gives 0.
USHORT GetDivisorFromIndex(ULONG k) {
    return k < std::size(kIndexDivisors) ? kIndexDivisors[k] : 0;
}

BOOLEAN IsHighRate(ULONG rate) {
    return std::any_of(std::begin(kHighRates), std::end(kHighRates),
                       [rate](const HighRate& h) { return h.rate == rate; });
}

// For example, 115200 and 230400 are table hits and both get divisor 1. 9600 is not, so it gets
// 115200/9600 = 12 with clock field 0. A rate of 0 gives divisor 0.
void ClockForRate(ULONG rate, USHORT* divisor, UCHAR* clock_field) {
    for (const HighRate& h : kHighRates) {
        if (h.rate == rate) {
            *divisor = 1;
            *clock_field = h.clock_field;
            return;
        }
    }
    *divisor = rate == 0 ? 0 : static_cast<USHORT>(kBaseRate / rate);
    *clock_field = 0x00;
}

// A rate absent from the map passes through unchanged. For example, 9600 becomes 812500, while
// 19200 stays 19200.
ULONG LowToHighRate(ULONG rate) {
    for (const RateMap& m : kLowToHigh) {
        if (m.low == rate) return m.high;
    }
    return rate;
}

// rate/10 is characters per second, and (x+49)/50 rounds up the bytes of one fiftieth of a second.
// For example, 1200 gives (120+49)/50 = 3 and 300 gives 1. The max catches rates under 10, where
// the formula yields 0.
ULONG LowRatePacketSize(ULONG rate) {
    return std::max<ULONG>(1, (rate / 10 + 49) / 50);
}

// The three time-outs are compared independently, so several lines can be or-ed into one result.
UCHAR CheckTimeouts(const DCB* dcb, ULONG value) {
    UCHAR lines = 0;
    if (dcb->RlsTimeout == value) lines |= MSR_DCD;
    if (dcb->CtsTimeout == value) lines |= MSR_CTS;
    if (dcb->DsrTimeout == value) lines |= MSR_DSR;
    return lines;
}

namespace {

// pEvent is treated as the address of one 32-bit word, and every access below is acquire or
// interlocked.
LONG volatile* EventWord(const PDO_CONTEXT* port) {
    return reinterpret_cast<LONG volatile*>(port->pEvent);
}

}  // namespace

ULONG DetectedEvents(const PDO_CONTEXT* port) {
    return port->pEvent != nullptr ? static_cast<ULONG>(ReadAcquire(EventWord(port))) : 0;
}

void SetDetectedEvents(PDO_CONTEXT* port, ULONG events) {
    if (port->pEvent != nullptr) InterlockedOr(EventWord(port), static_cast<LONG>(events));
}

void KeepDetectedEvents(PDO_CONTEXT* port, ULONG keep) {
    if (port->pEvent != nullptr) InterlockedAnd(EventWord(port), static_cast<LONG>(keep));
}

// Masking comes first, so an event outside EventMask neither stays set nor triggers the call. For
// example, with before=EV_RXCHAR and the word now EV_RXCHAR|EV_CTS, the new EV_CTS bit notifies; a
// repeated EV_RXCHAR alone does not.
void NotifyNewEvents(PDO_CONTEXT* port, ULONG before) {
    if (port->pEvent == nullptr) return;
    KeepDetectedEvents(port, port->EventMask);
    if (NotifyBitsSet(port, kEventNotifyEnabled) && (DetectedEvents(port) & ~before) != 0) {
        CallNotifyProc(port, kNotifyEvent);
    }
}

// An unknown code returns without calling anything. The routine receives the record, its reference
// data, the code and the events word read at call time.
void CallNotifyProc(PDO_CONTEXT* port, ULONG code) {
    PNOTIFY_PROC routine = nullptr;
    ULONG data = 0;
    switch (code) {
        case kNotifyReceive:
            routine = port->ReadNotify;
            data = port->ReadRefData;
            break;
        case kNotifyTransmit:
            routine = port->WriteNotify;
            data = port->WriteRefData;
            break;
        case kNotifyEvent:
            routine = port->EventNotify;
            data = port->EventRefData;
            break;
        default:
            return;
    }
    // Both a registered routine and an attached record are required, so a port without an open
    // record never calls out.
    if (routine != nullptr && port->PortInfo != nullptr) {
        routine(port->PortInfo, data, code, DetectedEvents(port));
    }
}

}  // namespace usbqsd
