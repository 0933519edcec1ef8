#pragma once
// Kernel debugger output of the stand-in. Text goes to the kernel's debug sink, which tests
// read line by line (platform::wdm::Kernel::Debug()).
//
// DbgPrint formats like printf (flags, width, precision, h/l/ll sizes, d i u x X o c s p %)
// plus the kernel's wide forms: %ws and %S take a zero-terminated WCHAR string, %wZ a
// PUNICODE_STRING, %Z a PANSI_STRING, %wc and %C a WCHAR. Wide text is shown as UTF-8.
// %X takes a 32-bit value: pass pointers with %p or cast them.
#include "platform/wdm/nt_types.h"

ULONG DbgPrint(PCSTR format, ...);

// Breaks into an attached kernel debugger. None is ever attached: the sink counts the
// breaks (platform::wdm::DebugSink::Breaks()) and execution goes on.
void DbgBreakPoint();
