// General helpers: debugger output, decimal text, name comparison, pool copies, port
// device names.
#include "usbqsd/genutils.h"

namespace usbqsd {

// 0x00FFFFFF sets no bit at 0x01000000 or above, where the category bits lie, so every category
// starts off.
std::atomic<ULONG> DebugFlags = 0x00FFFFFF;

// Level 1 gives 0x60FFFFFF, which holds DBG_WARNING_ON and DBG_ERROR_ON; level 3 sets all bits,
// trace and pipes included.
ULONG DebugFlagsForLevel(ULONG level) {
    switch (level) {
        case 1:
            return 0x60FFFFFF;
        case 2:
            return 0x40FFFFFF;
        case 3:
            return 0xFFFFFFFF;
        default:
            return 0x00FFFFFF;
    }
}

// The part after the last slash or backslash wins: "a/b\c.cpp" gives "c.cpp"; a path without one
// comes back whole.
const char* SourceFileName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

void AssertionFailed(const char* expression, const char* file, int line) {
    DbgPrint("%cVQ24SER> Assertion '%s' failed: file %s, line %d \n", ' ', expression, file, line);
    DbgBreakPoint();
}

// Fills from the right: value 42 with length 3 gives "042"; value 1234 with length 2 gives "34".
void NumToDecStr(PWCHAR buffer, ULONG value, ULONG length) {
    VQ_ASSERT(length != 0);
    for (ULONG i = length; i > 0; --i) {
        buffer[i - 1] = static_cast<WCHAR>(u'0' + value % 10);
        value /= 10;
    }
}

// MyLog(10, 999) takes three divisions, 999 to 99 to 9 to 0, so it returns -1 + 3 = 2.
int MyLog(ULONG base, ULONG x) {
    int count = -1;
    while (x != 0) {
        x /= base;
        ++count;
    }
    return count;
}

namespace {

int FoldAscii(unsigned c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<int>(c - 'A' + 'a') : static_cast<int>(c);
}

}  // namespace

// The mismatch test comes before the terminator test, so a shorter string loses at its end: "COM"
// against "COM1" gives -1.
int CmpWcharChar(PCWSTR wide, PCSTR narrow, ULONG n) {
    for (ULONG i = 0; n == 0 || i < n; ++i) {
        const int a = FoldAscii(static_cast<unsigned>(wide[i]) & 0xFFu);
        const int b = FoldAscii(static_cast<UCHAR>(narrow[i]));
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
    }
    return 0;
}

ULONG WideLength(PCWSTR text) {
    ULONG n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// Writes at least the terminator, so units must be at least 1; with units 4, "COM12" becomes
// "COM".
void CopyWide(PWSTR target, PCWSTR text, ULONG units) {
    ULONG n = 0;
    for (; n + 1 < units && text[n] != 0; ++n) target[n] = text[n];
    target[n] = 0;
}

void AppendWide(PWSTR target, PCWSTR text, ULONG units) {
    const ULONG n = WideLength(target);
    CopyWide(target + n, text, units - n);
}

void DelayMs(ULONG ms) {
    LARGE_INTEGER interval;
    interval.QuadPart = -static_cast<LONGLONG>(ms) * 10000;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

PVOID MemDup(const void* source, SIZE_T length) {
    PVOID copy = ExAllocatePoolWithTag(NonPagedPool, length, kPoolTag);
    VQ_ASSERT(copy != nullptr);
    if (copy != nullptr) RtlCopyMemory(copy, source, length);
    return copy;
}

// n = 10 gives two digits and the text "09"; the pool block holds the base, the digits and the
// terminator.
PWSTR CreatePortName(ULONG n) {
    static constexpr WCHAR kBase[] = u"\\Device\\VelquinQuadSerial";
    constexpr ULONG kBaseUnits = sizeof(kBase) / sizeof(WCHAR) - 1;
    const ULONG digits = static_cast<ULONG>(MyLog(10, n) + 1);
    auto* name = static_cast<PWSTR>(
        ExAllocatePoolWithTag(NonPagedPool, (kBaseUnits + digits + 1) * sizeof(WCHAR), kPoolTag));
    if (name == nullptr) return nullptr;
    RtlCopyMemory(name, kBase, kBaseUnits * sizeof(WCHAR));
    NumToDecStr(name + kBaseUnits, n - 1, digits);
    name[kBaseUnits + digits] = 0;
    return name;
}

}  // namespace usbqsd
