#pragma once
// Counted-string helpers of the run-time library.
#include "platform/wdm/nt_status.h"
#include "platform/wdm/nt_types.h"

// Points `target` at the zero-terminated `source` (null gives an empty string):
// Length = its bytes, MaximumLength = Length + the terminator.
void RtlInitUnicodeString(PUNICODE_STRING target, PCWSTR source);
void RtlInitAnsiString(PANSI_STRING target, PCSTR source);

// Frees a string whose buffer came from pool (RtlQueryRegistryValues) and empties it.
void RtlFreeUnicodeString(PUNICODE_STRING string);
