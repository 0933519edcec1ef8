#pragma once
// General helpers of the driver: debugger output by category, decimal text of numbers in
// UTF-16, string comparison between the kernel's UTF-16 names and ASCII names, pool copies,
// and the device names of the port objects.
#include <atomic>

#include "platform/wdm/wdm.h"

namespace usbqsd {

// Every pool block of the driver carries this tag.
inline constexpr ULONG kPoolTag = PoolTag("Wdm ");

// Categories of debugger output, one bit each in DebugFlags.
inline constexpr ULONG DBG_TRACE_ON = 0x01000000;
inline constexpr ULONG DBG_PIPES_ON = 0x10000000;
inline constexpr ULONG DBG_WARNING_ON = 0x20000000;
inline constexpr ULONG DBG_ERROR_ON = 0x40000000;

// The enabled categories (initially 0x00FFFFFF: none). Every port's open reads DebugLevel
// anew while other ports' threads print.
extern std::atomic<ULONG> DebugFlags;

// DebugFlags for a DebugLevel value: 0 nothing, 1 errors and warnings, 2 errors,
// 3 everything; any other level counts as 0.
ULONG DebugFlagsForLevel(ULONG level);

// The file name part of a source path, for the warning and error headers.
const char* SourceFileName(const char* path);

// Prints the assertion message whatever DebugFlags says and breaks into the debugger;
// execution goes on.
void AssertionFailed(const char* expression, const char* file, int line);

}  // namespace usbqsd

// Each message starts with its own call printing the prefix.
#define VQ_PREFIX() DbgPrint("%cVQ24SER>", ' ')

#define VQ_TRACE(...)                                        \
    do {                                                     \
        if (::usbqsd::DebugFlags & ::usbqsd::DBG_TRACE_ON) { \
            VQ_PREFIX();                                     \
            DbgPrint(__VA_ARGS__);                           \
            DbgPrint("");                                    \
        }                                                    \
    } while (0)

#define VQ_PIPES(...)                                        \
    do {                                                     \
        if (::usbqsd::DebugFlags & ::usbqsd::DBG_PIPES_ON) { \
            VQ_PREFIX();                                     \
            DbgPrint(__VA_ARGS__);                           \
        }                                                    \
    } while (0)

#define VQ_HEADED(flag, header, ...)                                        \
    do {                                                                    \
        if (::usbqsd::DebugFlags & (flag)) {                                \
            VQ_PREFIX();                                                    \
            DbgPrint(header, ::usbqsd::SourceFileName(__FILE__), __LINE__); \
            DbgPrint("%c        > ", ' ');                                  \
            DbgPrint(__VA_ARGS__);                                          \
        }                                                                   \
    } while (0)

#define VQ_WARNING(...) \
    VQ_HEADED(::usbqsd::DBG_WARNING_ON, " *** WARNING *** (%s: %d)\n", __VA_ARGS__)
#define VQ_ERROR(...) \
    VQ_HEADED(::usbqsd::DBG_ERROR_ON, " ***** ERROR ***** (%s: %d)\n", __VA_ARGS__)

#define VQ_ASSERT(expression)                                                                     \
    do {                                                                                          \
        if (!(expression))                                                                        \
            ::usbqsd::AssertionFailed(#expression, ::usbqsd::SourceFileName(__FILE__), __LINE__); \
    } while (0)

namespace usbqsd {

// Writes `value`'s decimal digits right-aligned into exactly `length` units, zero-filled on
// the left (higher digits that do not fit are dropped); writes no terminator.
void NumToDecStr(PWCHAR buffer, ULONG value, ULONG length);

// How many times `x` can be divided by `base` before it reaches 0, minus 1 (-1 for 0):
// MyLog(10, x) + 1 is the number of decimal digits of x.
int MyLog(ULONG base, ULONG x);

// Compares up to `n` characters (0 = no limit) of a UTF-16 and an ASCII string, using the
// low byte of each UTF-16 unit and folding A-Z to a-z. 0 when `n` characters matched or
// both strings ended together, else -1 or 1 by the first difference.
int CmpWcharChar(PCWSTR wide, PCSTR narrow, ULONG n);

// Waits `ms` milliseconds (PASSIVE_LEVEL); register sequences pause 10 ms after each step.
void DelayMs(ULONG ms);
inline constexpr ULONG kRegisterPauseMs = 10;

// An address as the 32-bit value the traces print with %X.
inline ULONG TraceAddress(const void* address) {
    return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(address));
}

// Units of a zero-terminated UTF-16 string, without the terminator.
ULONG WideLength(PCWSTR text);
// Copies the zero-terminated `text` into `target`, a buffer of `units` units, truncating
// to fit; the result is always zero-terminated.
void CopyWide(PWSTR target, PCWSTR text, ULONG units);
// Appends the zero-terminated `text` to the string in `target` (a buffer of `units` units).
void AppendWide(PWSTR target, PCWSTR text, ULONG units);

// A non-paged pool copy of `length` bytes, or null (with an assertion) when none is left.
PVOID MemDup(const void* source, SIZE_T length);

// The zero-terminated pool string "\Device\VelquinQuadSerial" followed by n - 1 in decimal,
// with as many digits as n has ("...0" for 1, "...09" for 10, "...099" for 100); null when
// the pool is exhausted. Free with ExFreePool.
PWSTR CreatePortName(ULONG n);

}  // namespace usbqsd
