#pragma once
// Counted-string helpers of the run-time library.
#include "platform/wdm/nt_status.h"
#include "platform/wdm/nt_types.h"

// Points `target` at the zero-terminated `source` (null gives an empty string):
// Length = its bytes, MaximumLength = Length + the terminator.
void RtlInitUnicodeString(PUNICODE_STRING target, PCWSTR source);
void RtlInitAnsiString(PANSI_STRING target, PCSTR source);

// Copies as much of `source` as fits in `destination`'s MaximumLength; null source empties.
void RtlCopyUnicodeString(PUNICODE_STRING destination, PCUNICODE_STRING source);
// STATUS_BUFFER_TOO_SMALL (nothing appended) when the result would not fit.
NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING destination, PCWSTR source);
NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING destination, PCUNICODE_STRING source);

// Comparison of UTF-16 code units; case-insensitive compares ASCII letters folded.
LONG RtlCompareUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN case_insensitive);
BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN case_insensitive);

// Replaces the string's text with `value`'s digits in `base` (2, 8, 10 or 16; 0 = 10);
// STATUS_BUFFER_OVERFLOW when the digits and the terminator do not fit.
NTSTATUS RtlIntegerToUnicodeString(ULONG value, ULONG base, PUNICODE_STRING string);

// Frees a string whose buffer came from pool (RtlQueryRegistryValues) and empties it.
void RtlFreeUnicodeString(PUNICODE_STRING string);
