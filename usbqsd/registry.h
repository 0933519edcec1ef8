#pragma once
// Registry access of the driver: the COM name reservation in the serial device map, and the
// four routines that read and write values by absolute path or through an open key.
#include "platform/wdm/wdm.h"

namespace usbqsd {

// COM names in use on the machine: one REG_SZ value per name.
inline constexpr WCHAR kSerialMapKey[] = u"\\Registry\\Machine\\Hardware\\DeviceMap\\SerialComm";
// The device-ID key of the ports: values shared by every port of every adapter.
inline constexpr WCHAR kAdapterKey[] = u"\\REGISTRY\\Machine\\Enum\\VELQUIN\\QUAD_SERIAL_INTERFACE";

// Units of a COM name buffer: "COM" and up to three digits, zero-terminated.
inline constexpr ULONG kPortNameUnits = 7;

// Reserves the lowest COMn (1..99) that no REG_SZ value of the serial device map names,
// records it there (value named after the port, holding the port name) and writes it into
// `name`. FALSE when all are taken or the record cannot be written.
BOOLEAN ObtainFreeComPortName(WCHAR (&name)[kPortNameUnits]);

// Reads the REG_SZ value `value_name` of the key `path` into `buffer`, which holds a
// placeholder string on entry: only a value that fits in the placeholder's length (plus
// the terminator) is taken. FALSE leaves the placeholder.
BOOLEAN GetRegistryString(PCWSTR path, PCWSTR value_name, PWSTR buffer);

// Writes the zero-terminated `text` as the REG_SZ value `value_name` of the key `path`
// (the key is created when missing).
BOOLEAN SetRegistryString(PCWSTR path, PCWSTR value_name, PCWSTR text);

// Reads the data of value `value_name` (`name_size` bytes with its terminator) of the open
// `key` into `data` when it is at most `data_size` bytes long; a longer value leaves `data`
// as it was. Returns the query's status.
NTSTATUS MyGetRegistryKeyValue(HANDLE key, PCWSTR value_name, ULONG name_size, PVOID data,
                               ULONG data_size);

// Reads the REG_DWORD `value_name` of the key `path` into `value`. A missing key or value
// leaves `value` as it was and still succeeds.
BOOLEAN VqUsb_GetRegistryDword(PCWSTR path, PCWSTR value_name, PULONG value);

}  // namespace usbqsd
