#pragma once
// Basic types of the Windows 98 kernel stand-in, as a WDM driver sees them: the fixed-width
// integer names, strings counted in bytes, doubly linked list heads, large integers and the
// small memory helpers. Widths follow the kernel's (LONG and ULONG are 32 bits, WCHAR is a
// 16-bit code unit, pointers are the host's); write wide literals as u"..." text.
#include <cstddef>
#include <cstdint>
#include <cstring>

typedef void VOID;
typedef void* PVOID;
typedef char CHAR;
typedef char CCHAR;
typedef std::uint8_t UCHAR;
typedef std::int16_t SHORT;
typedef std::int16_t CSHORT;
typedef std::uint16_t USHORT;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef std::size_t SIZE_T;
typedef UCHAR BOOLEAN;
typedef char16_t WCHAR;
typedef void* HANDLE;
typedef LONG NTSTATUS;
typedef ULONG ACCESS_MASK;
typedef ULONG LCID;
typedef ULONG DEVICE_TYPE;
typedef LONG KPRIORITY;
typedef CCHAR KPROCESSOR_MODE;

typedef CHAR* PCHAR;
typedef CHAR* PSTR;
typedef const CHAR* PCSTR;
typedef UCHAR* PUCHAR;
typedef USHORT* PUSHORT;
typedef LONG* PLONG;
typedef ULONG* PULONG;
typedef ULONG_PTR* PULONG_PTR;
typedef BOOLEAN* PBOOLEAN;
typedef WCHAR* PWCHAR;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWSTR;
typedef HANDLE* PHANDLE;

inline constexpr BOOLEAN TRUE = 1;
inline constexpr BOOLEAN FALSE = 0;

inline constexpr KPROCESSOR_MODE KernelMode = 0;
inline constexpr KPROCESSOR_MODE UserMode = 1;

// Stops the system with `what` on standard error: the stand-in's answer to a fault that
// would crash or corrupt a real kernel (IRQL rule broken, list or IRP corrupted, block
// freed twice). Tests see it as a death with that message.
[[noreturn]] void WdmBugCheck(const char* what);

inline bool NT_SUCCESS(NTSTATUS status) {
    return status >= 0;
}

typedef union LARGE_INTEGER {
    struct {
        ULONG LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef struct GUID {
    ULONG Data1;
    USHORT Data2;
    USHORT Data3;
    UCHAR Data4[8];
} GUID, *PGUID;

// ---------------------------------------------------------------------------------------
// Counted strings: Length and MaximumLength are byte counts; Buffer need not be
// zero-terminated.

typedef struct UNICODE_STRING {
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
} UNICODE_STRING, *PUNICODE_STRING;
typedef const UNICODE_STRING* PCUNICODE_STRING;

typedef struct ANSI_STRING {
    USHORT Length;
    USHORT MaximumLength;
    PCHAR Buffer;
} ANSI_STRING, *PANSI_STRING;

// ---------------------------------------------------------------------------------------
// Doubly linked lists threaded through the records they hold.

typedef struct LIST_ENTRY {
    LIST_ENTRY* Flink;
    LIST_ENTRY* Blink;
} LIST_ENTRY, *PLIST_ENTRY;

#define CONTAINING_RECORD(address, type, field) \
    (reinterpret_cast<type*>(reinterpret_cast<char*>(address) - offsetof(type, field)))

inline void InitializeListHead(PLIST_ENTRY head) {
    head->Flink = head->Blink = head;
}

inline bool IsListEmpty(const LIST_ENTRY* head) {
    return head->Flink == head;
}

// Unlinks `entry`; true when its list is empty afterwards. A broken link (an entry freed or
// inserted twice) stops the system instead of spreading the corruption.
inline BOOLEAN RemoveEntryList(PLIST_ENTRY entry) {
    PLIST_ENTRY next = entry->Flink;
    PLIST_ENTRY prev = entry->Blink;
    if (next->Blink != entry || prev->Flink != entry) WdmBugCheck("LIST_ENTRY corrupted");
    prev->Flink = next;
    next->Blink = prev;
    return prev == next;
}

inline PLIST_ENTRY RemoveHeadList(PLIST_ENTRY head) {
    PLIST_ENTRY entry = head->Flink;
    RemoveEntryList(entry);
    return entry;
}

inline PLIST_ENTRY RemoveTailList(PLIST_ENTRY head) {
    PLIST_ENTRY entry = head->Blink;
    RemoveEntryList(entry);
    return entry;
}

inline void InsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry) {
    PLIST_ENTRY last = head->Blink;
    if (last->Flink != head) WdmBugCheck("LIST_ENTRY corrupted");
    entry->Flink = head;
    entry->Blink = last;
    last->Flink = entry;
    head->Blink = entry;
}

inline void InsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry) {
    PLIST_ENTRY first = head->Flink;
    if (first->Blink != head) WdmBugCheck("LIST_ENTRY corrupted");
    entry->Flink = first;
    entry->Blink = head;
    first->Blink = entry;
    head->Flink = entry;
}

// ---------------------------------------------------------------------------------------
// Memory helpers.

inline void RtlZeroMemory(void* destination, SIZE_T length) {
    std::memset(destination, 0, length);
}
inline void RtlFillMemory(void* destination, SIZE_T length, UCHAR fill) {
    std::memset(destination, fill, length);
}
inline void RtlCopyMemory(void* destination, const void* source, SIZE_T length) {
    std::memcpy(destination, source, length);
}
inline void RtlMoveMemory(void* destination, const void* source, SIZE_T length) {
    std::memmove(destination, source, length);
}
// The number of leading bytes that are equal.
inline SIZE_T RtlCompareMemory(const void* a, const void* b, SIZE_T length) {
    const auto* pa = static_cast<const UCHAR*>(a);
    const auto* pb = static_cast<const UCHAR*>(b);
    SIZE_T n = 0;
    while (n < length && pa[n] == pb[n]) ++n;
    return n;
}
