/*
 * Both wired far ends read the outputs of the UART across the wire: RTS feeds CTS, DTR feeds DSR
 * and DCD, and RI stays off.
 */
#include "platform/usbsim/far_end.h"

namespace platform::usbsim {

namespace {
ModemInputs WiredBack(const ModemOutputs& out) {
    return {.cts = out.rts, .dsr = out.dtr, .ri = false, .dcd = out.dtr};
}
}  // namespace

ModemInputs LoopbackPlug::Inputs() const {
    return WiredBack(uart_.Outputs());
}

ModemInputs NullModemEnd::Inputs() const {
    return WiredBack(other_.Outputs());
}

}  // namespace platform::usbsim
