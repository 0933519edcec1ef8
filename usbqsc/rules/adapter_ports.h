#pragma once
// The adapter's ports as the registry lists them: instance keys 0000 to 0007 below the
// enumerator key, each with the port's COM name ("PORTNAME") and the name of its software
// key below the class root ("Driver").
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry_store.h"

namespace usbqsc {

// The port names of the instance keys, in instance-key order. All eight keys are looked
// at; a missing key or name is skipped.
std::vector<std::string> ScanAdapterPorts(platform::registry::RegistryStore& store);

// FindPortSoftwareKey: the software key of the first instance key whose PORTNAME equals
// `port_name` (case-sensitive) and that has a "Driver" value goes into `*key_path`.
// Without such a key `*key_path` is left as it was and the answer is false.
bool FindPortSoftwareKey(platform::registry::RegistryStore& store, std::string_view port_name,
                         std::string* key_path);

// The instance key path ending in the instance ID, of the first instance key whose PORTNAME
// equals `port_name` (case-sensitive); empty when none.
std::string FindPortInstanceKey(platform::registry::RegistryStore& store,
                                std::string_view port_name);

}  // namespace usbqsc
