#pragma once
// Where the adapter's settings live in the machine's registry, as store paths of the
// HKEY_LOCAL_MACHINE keys (the driver's side maps "\Registry\Machine\..." to the same).
#include <string>

namespace usbqsc {

// The enumerator key of the adapter's ports: adapter-wide values, and one instance key per
// port below it.
inline constexpr char kEnumeratorKey[] = "HKLM\\Enum\\VELQUIN\\QUAD_SERIAL_INTERFACE";
// The root of the ports' software keys; an instance key's "Driver" value names the rest.
inline constexpr char kClassRoot[] = "HKLM\\System\\CurrentControlSet\\Services\\Class\\";
// The COM names in use: values named after the name, holding the name.
inline constexpr char kSerialDeviceMap[] = "HKLM\\Hardware\\DeviceMap\\SerialComm";

// Instance keys 0000 to 0007 are looked at.
inline constexpr int kInstanceKeyCount = 8;
// PORTNAME and Driver are read into buffers of this many bytes, terminator included.
inline constexpr std::size_t kNameBufferSize = 100;

// The path of instance key `n` ("...\QUAD_SERIAL_INTERFACE\0003").
std::string InstanceKeyPath(int n);

}  // namespace usbqsc
