#pragma once
// The registry as text in the style of REGEDIT4 files:
//
//   REGEDIT4
//
//   [HKLM\Enum\VELQUIN\QUAD_SERIAL_INTERFACE]
//   "DebugLevel"=dword:00000003
//   "PORTNAME"="COM5"
//
// A key line names the key by its full path; the value lines below it belong to it. "@"
// names the key's unnamed value. In quoted text a backslash escapes a backslash, a quote,
// and a line break (\n) or carriage return (\r). Empty lines and lines starting with ';'
// are skipped.
#include <string>
#include <string_view>

#include "platform/registry/registry_store.h"

namespace platform::registry {

// `key` with its values and all its sub-keys, as one consistent snapshot.
Status ExportRegText(RegistryStore& store, const std::string& key, std::string* text);

// Creates the keys and sets the values of `text`: all of them, or none when a line is
// malformed (`error` names the line and the fault) or the store fails (`error` has its
// complaint).
bool ImportRegText(RegistryStore& store, std::string_view text, std::string* error);

}  // namespace platform::registry
