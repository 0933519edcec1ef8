#pragma once
// The kernel interface a driver of the Windows 98 stand-in includes: every service of the
// I/O, executive, kernel, run-time, registry and power managers, the USB driver interface,
// the VMM services and the debugger output. Host code (tests, the PnP and USB side) uses
// platform/wdm/kernel.h.
#include "platform/wdm/dbg.h"
#include "platform/wdm/ex.h"
#include "platform/wdm/io.h"
#include "platform/wdm/ke.h"
#include "platform/wdm/nt_status.h"
#include "platform/wdm/nt_types.h"
#include "platform/wdm/registry.h"
#include "platform/wdm/rtl_string.h"
#include "platform/wdm/usb.h"
#include "platform/wdm/vmm.h"
