#pragma once
// The line settings of a program (the communications API's DCB) and those of a port driver
// (the port record's DCB), each in the other's terms.
#include "platform/commapi/comm_api.h"

namespace platform::commapi {

// Fills the fields of `out` that programs can set; the others keep their values. Modem line
// time-outs are not offered to programs: they become 0 (a missing line holds the data).
void ToPortDcb(const DCB& in, ::DCB* out);
// `abort_on_error` is what the program asked for; the port driver does not keep it.
void FromPortDcb(const ::DCB& in, bool abort_on_error, DCB* out);

}  // namespace platform::commapi
