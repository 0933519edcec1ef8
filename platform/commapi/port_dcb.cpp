/*
 * Converts line settings between the program's DCB, which has one bool or enum per option, and the
 * port driver's DCB, which packs the options into a single BitMask. Each direction maps field by
 * field. DTR and RTS control each take two driver bits, and neither bit set means enabled.
 */
#include "platform/commapi/port_dcb.h"

#include <algorithm>

namespace platform::commapi {

void ToPortDcb(const DCB& in, ::DCB* out) {
    out->BaudRate = in.BaudRate;
    // The mask is built from zero and replaces BitMask whole, so driver bits that programs cannot
    // set are cleared.
    ULONG mask = 0;
    if (in.fBinary) mask |= fBinary;
    if (in.fParity) mask |= fParity;
    if (in.fOutxCtsFlow) mask |= fOutXCTSFlow;
    if (in.fOutxDsrFlow) mask |= fOutXDSRFlow;
    if (in.fDtrControl == DTR_CONTROL_DISABLE) mask |= fDTRDisable;
    if (in.fDtrControl == DTR_CONTROL_HANDSHAKE) mask |= fDTRFlow;
    if (in.fRtsControl == RTS_CONTROL_DISABLE) mask |= fRTSDisable;
    if (in.fRtsControl == RTS_CONTROL_HANDSHAKE) mask |= fRTSFlow;
    if (in.fOutX) mask |= fOutX;
    if (in.fInX) mask |= fInX;
    if (in.fErrorChar) mask |= fPErrChar;
    if (in.fNull) mask |= fNullStrip;
    out->BitMask = mask;
    out->XonLim = in.XonLim;
    out->XoffLim = in.XoffLim;
    out->ByteSize = in.ByteSize;
    out->Parity = in.Parity;
    out->StopBits = in.StopBits;
    // Characters go through UCHAR, so a char of -1 is stored as 255 and reads back as -1.
    out->XonChar = static_cast<UCHAR>(in.XonChar);
    out->XoffChar = static_cast<UCHAR>(in.XoffChar);
    out->ErrorChar = static_cast<UCHAR>(in.ErrorChar);
    out->EofChar = static_cast<UCHAR>(in.EofChar);
    out->EvtChar1 = static_cast<UCHAR>(in.EvtChar);
    out->RlsTimeout = out->CtsTimeout = out->DsrTimeout = 0;
}

void FromPortDcb(const ::DCB& in, bool abort_on_error, DCB* out) {
    const ULONG mask = in.BitMask;
    out->BaudRate = in.BaudRate;
    out->fBinary = (mask & fBinary) != 0;
    out->fParity = (mask & fParity) != 0;
    out->fOutxCtsFlow = (mask & fOutXCTSFlow) != 0;
    out->fOutxDsrFlow = (mask & fOutXDSRFlow) != 0;
    // Should both bits be set, disable wins over handshake.
    out->fDtrControl = (mask & fDTRDisable) ? DTR_CONTROL_DISABLE
                       : (mask & fDTRFlow)  ? DTR_CONTROL_HANDSHAKE
                                            : DTR_CONTROL_ENABLE;
    out->fRtsControl = (mask & fRTSDisable) ? RTS_CONTROL_DISABLE
                       : (mask & fRTSFlow)  ? RTS_CONTROL_HANDSHAKE
                                            : RTS_CONTROL_ENABLE;
    out->fOutX = (mask & fOutX) != 0;
    out->fInX = (mask & fInX) != 0;
    out->fErrorChar = (mask & fPErrChar) != 0;
    out->fNull = (mask & fNullStrip) != 0;
    out->fAbortOnError = abort_on_error;
    // The driver's limits may exceed a WORD, so larger values are clamped; 70000, for example,
    // reads back as 65535.
    out->XonLim = static_cast<WORD>(std::min<ULONG>(in.XonLim, 0xFFFF));
    out->XoffLim = static_cast<WORD>(std::min<ULONG>(in.XoffLim, 0xFFFF));
    out->ByteSize = in.ByteSize;
    out->Parity = in.Parity;
    out->StopBits = in.StopBits;
    out->XonChar = static_cast<char>(in.XonChar);
    out->XoffChar = static_cast<char>(in.XoffChar);
    out->ErrorChar = static_cast<char>(in.ErrorChar);
    out->EofChar = static_cast<char>(in.EofChar);
    out->EvtChar = static_cast<char>(in.EvtChar1);
}

}  // namespace platform::commapi
