#pragma once
// Driver entry and unload, and the driver's global state.
#include "platform/wdm/wdm.h"

namespace usbqsd {

inline constexpr ULONG kSlotCount = 100;

// Every FDO_CONTEXT, in creation order.
extern LIST_ENTRY FdoList;
// FDOs created so far: the last character of the next FDO name.
extern USHORT FdoNameCounter;
// The slot chosen by the latest port creation.
extern USHORT LastSlot;
// 1 = slot in use by a port, 0 = free.
extern USHORT SlotTable[kSlotCount];

// Reads DebugLevel, fills the driver object and registers the VxD device block.
NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registry_path);
void DriverUnload(PDRIVER_OBJECT driver);

// Sets DebugFlags from the adapter-wide DebugLevel; returns the level in effect (0 when it
// cannot be read or is above 3).
ULONG ReadDebugLevel();

}  // namespace usbqsd
