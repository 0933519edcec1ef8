#pragma once
// Registry routines of the stand-in over platform::registry::RegistryStore. Kernel paths
// start with "\Registry\Machine\" (the store's "HKLM\") or "\Registry\User\" ("HKU\"); key
// names compare without regard to case. The store keeps REG_DWORD and REG_SZ values; a
// REG_SZ travels here as zero-terminated UTF-16. A failing store answers
// STATUS_REGISTRY_IO_FAILED. All routines run at PASSIVE_LEVEL only. Handles are tracked
// until ZwClose, so a test can fail on a handle left open.
#include "platform/wdm/io.h"
#include "platform/wdm/nt_status.h"
#include "platform/wdm/nt_types.h"

inline constexpr ULONG REG_NONE = 0;
inline constexpr ULONG REG_SZ = 1;
inline constexpr ULONG REG_EXPAND_SZ = 2;
inline constexpr ULONG REG_BINARY = 3;
inline constexpr ULONG REG_DWORD = 4;
inline constexpr ULONG REG_MULTI_SZ = 7;

inline constexpr ACCESS_MASK KEY_QUERY_VALUE = 0x0001;
inline constexpr ACCESS_MASK KEY_SET_VALUE = 0x0002;
inline constexpr ACCESS_MASK KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr ACCESS_MASK KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr ACCESS_MASK KEY_READ = 0x20019;
inline constexpr ACCESS_MASK KEY_WRITE = 0x20006;
inline constexpr ACCESS_MASK KEY_ALL_ACCESS = 0xF003F;

inline constexpr ULONG OBJ_CASE_INSENSITIVE = 0x00000040;
inline constexpr ULONG OBJ_KERNEL_HANDLE = 0x00000200;

typedef struct OBJECT_ATTRIBUTES {
    ULONG Length;
    HANDLE RootDirectory;  // an open key the name is relative to, or null
    PUNICODE_STRING ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;  // ignored
    PVOID SecurityQualityOfService;
} OBJECT_ATTRIBUTES, *POBJECT_ATTRIBUTES;

inline void InitializeObjectAttributes(POBJECT_ATTRIBUTES attributes, PUNICODE_STRING name,
                                       ULONG flags, HANDLE root, PVOID security) {
    attributes->Length = sizeof(OBJECT_ATTRIBUTES);
    attributes->RootDirectory = root;
    attributes->ObjectName = name;
    attributes->Attributes = flags;
    attributes->SecurityDescriptor = security;
    attributes->SecurityQualityOfService = nullptr;
}

typedef enum KEY_VALUE_INFORMATION_CLASS {
    KeyValueBasicInformation = 0,
    KeyValueFullInformation = 1,
    KeyValuePartialInformation = 2,
} KEY_VALUE_INFORMATION_CLASS;

typedef struct KEY_VALUE_BASIC_INFORMATION {
    ULONG TitleIndex;
    ULONG Type;
    ULONG NameLength;  // bytes, no terminator
    WCHAR Name[1];
} KEY_VALUE_BASIC_INFORMATION, *PKEY_VALUE_BASIC_INFORMATION;

// The data follows the name at DataOffset (from the start of the record, 4-byte aligned).
typedef struct KEY_VALUE_FULL_INFORMATION {
    ULONG TitleIndex;
    ULONG Type;
    ULONG DataOffset;
    ULONG DataLength;
    ULONG NameLength;  // bytes, no terminator
    WCHAR Name[1];
} KEY_VALUE_FULL_INFORMATION, *PKEY_VALUE_FULL_INFORMATION;

typedef struct KEY_VALUE_PARTIAL_INFORMATION {
    ULONG TitleIndex;
    ULONG Type;
    ULONG DataLength;
    UCHAR Data[1];
} KEY_VALUE_PARTIAL_INFORMATION, *PKEY_VALUE_PARTIAL_INFORMATION;

inline constexpr ULONG REG_OPTION_NON_VOLATILE = 0;
inline constexpr ULONG REG_CREATED_NEW_KEY = 1;
inline constexpr ULONG REG_OPENED_EXISTING_KEY = 2;

// A missing key answers STATUS_OBJECT_NAME_NOT_FOUND.
NTSTATUS ZwOpenKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes);
// Opens the key, creating it (with its missing parents) when absent.
NTSTATUS ZwCreateKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                     ULONG title_index, PUNICODE_STRING key_class, ULONG create_options,
                     PULONG disposition);
// Fills `information` with the value's record of class `info_class`. `result_length` gets
// the bytes the whole record needs. A buffer smaller than the record's fixed part answers
// STATUS_BUFFER_TOO_SMALL; one that holds the fixed part but not the rest answers
// STATUS_BUFFER_OVERFLOW with the fixed part filled. A missing value answers
// STATUS_OBJECT_NAME_NOT_FOUND.
NTSTATUS ZwQueryValueKey(HANDLE key, PUNICODE_STRING value_name,
                         KEY_VALUE_INFORMATION_CLASS info_class, PVOID information, ULONG length,
                         PULONG result_length);
// The value with position `index` (0, 1, ...); STATUS_NO_MORE_ENTRIES past the last.
NTSTATUS ZwEnumerateValueKey(HANDLE key, ULONG index, KEY_VALUE_INFORMATION_CLASS info_class,
                             PVOID information, ULONG length, PULONG result_length);
// Types REG_DWORD (4 bytes) and REG_SZ / REG_EXPAND_SZ (UTF-16, read up to the first zero);
// other types answer STATUS_NOT_SUPPORTED. The handle needs KEY_SET_VALUE access.
NTSTATUS ZwSetValueKey(HANDLE key, PUNICODE_STRING value_name, ULONG title_index, ULONG type,
                       PVOID data, ULONG data_size);
NTSTATUS ZwDeleteValueKey(HANDLE key, PUNICODE_STRING value_name);
NTSTATUS ZwClose(HANDLE handle);

// ---------------------------------------------------------------------------------------
// Run-time library registry routines.

inline constexpr ULONG RTL_REGISTRY_ABSOLUTE = 0;
inline constexpr ULONG RTL_REGISTRY_SERVICES =
    1;  // \Registry\Machine\System\CurrentControlSet\Services
inline constexpr ULONG RTL_REGISTRY_CONTROL =
    2;  // \Registry\Machine\System\CurrentControlSet\Control
inline constexpr ULONG RTL_REGISTRY_WINDOWS_NT =
    3;  // \Registry\Machine\Software\Microsoft\Windows NT\CurrentVersion
inline constexpr ULONG RTL_REGISTRY_DEVICEMAP = 4;          // \Registry\Machine\Hardware\DeviceMap
inline constexpr ULONG RTL_REGISTRY_USER = 5;               // \Registry\User\.Default
inline constexpr ULONG RTL_REGISTRY_HANDLE = 0x40000000;    // `path` is an open key's handle
inline constexpr ULONG RTL_REGISTRY_OPTIONAL = 0x80000000;  // a missing key is no error

typedef NTSTATUS (*PRTL_QUERY_REGISTRY_ROUTINE)(PWSTR value_name, ULONG value_type,
                                                PVOID value_data, ULONG value_length, PVOID context,
                                                PVOID entry_context);

inline constexpr ULONG RTL_QUERY_REGISTRY_SUBKEY = 0x00000001;
inline constexpr ULONG RTL_QUERY_REGISTRY_TOPKEY = 0x00000002;
inline constexpr ULONG RTL_QUERY_REGISTRY_REQUIRED = 0x00000004;
inline constexpr ULONG RTL_QUERY_REGISTRY_NOVALUE = 0x00000008;
inline constexpr ULONG RTL_QUERY_REGISTRY_NOEXPAND = 0x00000010;
inline constexpr ULONG RTL_QUERY_REGISTRY_DIRECT = 0x00000020;
inline constexpr ULONG RTL_QUERY_REGISTRY_DELETE = 0x00000040;

typedef struct RTL_QUERY_REGISTRY_TABLE {
    PRTL_QUERY_REGISTRY_ROUTINE QueryRoutine;
    ULONG Flags;
    PWSTR Name;
    PVOID EntryContext;
    ULONG DefaultType;
    PVOID DefaultData;
    ULONG DefaultLength;
} RTL_QUERY_REGISTRY_TABLE, *PRTL_QUERY_REGISTRY_TABLE;

// Reads the named values of one key, entry by entry, until an entry with neither routine nor
// name. Supported: named entries with a QueryRoutine, or RTL_QUERY_REGISTRY_DIRECT:
//   REG_DWORD  -> 4 bytes at EntryContext;
//   REG_SZ     -> EntryContext is a UNICODE_STRING; with a Buffer the text must fit in its
//                 MaximumLength with the terminator (else STATUS_BUFFER_TOO_SMALL), without
//                 one a paged-pool buffer is allocated (free it with RtlFreeUnicodeString).
// A missing value takes the entry's default (DefaultType other than REG_NONE; DefaultLength
// 0 with REG_SZ = the zero-terminated default text) or, with RTL_QUERY_REGISTRY_REQUIRED,
// ends the query with STATUS_OBJECT_NAME_NOT_FOUND. Other flags (SUBKEY, TOPKEY, NOVALUE,
// DELETE) and nameless entries answer STATUS_NOT_IMPLEMENTED.
NTSTATUS RtlQueryRegistryValues(ULONG relative_to, PCWSTR path,
                                PRTL_QUERY_REGISTRY_TABLE query_table, PVOID context,
                                PVOID environment);
// Writes one value, creating the key when it is missing.
NTSTATUS RtlWriteRegistryValue(ULONG relative_to, PCWSTR path, PCWSTR value_name, ULONG value_type,
                               PVOID value_data, ULONG value_length);

// ---------------------------------------------------------------------------------------
// The registry keys of a device the PnP manager enumerated.

inline constexpr ULONG PLUGPLAY_REGKEY_DEVICE =
    1;  // the instance (hardware) key:
        // \Registry\Machine\Enum\<device ID>\<instance ID>
inline constexpr ULONG PLUGPLAY_REGKEY_DRIVER =
    2;  // the software key, named by the instance
        // key's "Driver" value below
        // \Registry\Machine\System\CurrentControlSet\Services\Class
inline constexpr ULONG PLUGPLAY_REGKEY_CURRENT_HWPROFILE = 4;  // not supported

// `pdo` must be a physical device object the PnP manager enumerated, else
// STATUS_INVALID_DEVICE_REQUEST.
NTSTATUS IoOpenDeviceRegistryKey(PDEVICE_OBJECT pdo, ULONG key_type, ACCESS_MASK access,
                                 PHANDLE key);
