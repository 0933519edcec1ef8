// USBD configuration helpers: finding interfaces in a configuration descriptor and building
// the SELECT_CONFIGURATION request for them.
#include <cstring>

#include "platform/wdm/ex.h"
#include "platform/wdm/usb.h"

namespace {

// A wanted value of -1 matches any byte; any other value must equal the descriptor field exactly,
// so wanted 3 matches only a field of 3.
bool Matches(LONG wanted, UCHAR value) {
    return wanted == -1 || wanted == value;
}

}  // namespace

// Returns the first interface descriptor at or after `start` whose five fields all match, or null
// if none does. A `start` below the configuration descriptor is moved up to it, and the walk never
// reads past wTotalLength.
PUSB_INTERFACE_DESCRIPTOR USBD_ParseConfigurationDescriptorEx(
    PUSB_CONFIGURATION_DESCRIPTOR descriptor, PVOID start, LONG interface_number,
    LONG alternate_setting, LONG interface_class, LONG interface_subclass,
    LONG interface_protocol) {
    auto* base = reinterpret_cast<UCHAR*>(descriptor);
    UCHAR* const end = base + descriptor->wTotalLength;
    auto* p = static_cast<UCHAR*>(start);
    if (p < base) p = base;
    // Each descriptor starts with its length and type; a length below 2 ends the walk.
    while (p + sizeof(USB_COMMON_DESCRIPTOR) <= end) {
        const UCHAR length = p[0];
        // A length of 0 or 1 would never move `p` forward, so the walk stops there. A descriptor
        // whose length runs past wTotalLength also ends the walk, so no byte beyond the buffer is
        // read.
        if (length < sizeof(USB_COMMON_DESCRIPTOR) || p + length > end) break;
        // A descriptor typed as an interface but shorter than an interface descriptor is stepped
        // over, so its fields are never read past its stated length.
        if (p[1] == USB_INTERFACE_DESCRIPTOR_TYPE && length >= sizeof(USB_INTERFACE_DESCRIPTOR)) {
            auto* iface = reinterpret_cast<PUSB_INTERFACE_DESCRIPTOR>(p);
            if (Matches(interface_number, iface->bInterfaceNumber) &&
                Matches(alternate_setting, iface->bAlternateSetting) &&
                Matches(interface_class, iface->bInterfaceClass) &&
                Matches(interface_subclass, iface->bInterfaceSubClass) &&
                Matches(interface_protocol, iface->bInterfaceProtocol)) {
                return iface;
            }
        }
        p += length;
    }
    return nullptr;
}

// The interface list ends at the first entry with a null InterfaceDescriptor. The URB size is the
// header up to Interface plus one GET_USBD_INTERFACE_SIZE record per entry, each record sized for
// that interface's endpoint count.
PURB USBD_CreateConfigurationRequestEx(PUSB_CONFIGURATION_DESCRIPTOR descriptor,
                                       PUSBD_INTERFACE_LIST_ENTRY interfaces) {
    std::size_t bytes = offsetof(URB_SELECT_CONFIGURATION, Interface);
    for (auto* entry = interfaces; entry->InterfaceDescriptor != nullptr; ++entry) {
        bytes += GET_USBD_INTERFACE_SIZE(entry->InterfaceDescriptor->bNumEndpoints);
    }
    // With an empty list, only the header bytes before Interface would be counted, which is less
    // than the structure. The size is raised to the full structure so the build macro and the bus
    // have room.
    if (bytes < sizeof(URB_SELECT_CONFIGURATION)) bytes = sizeof(URB_SELECT_CONFIGURATION);
    auto* urb = static_cast<PURB>(ExAllocatePoolWithTag(NonPagedPool, bytes, PoolTag("USBD")));
    if (urb == nullptr) return nullptr;
    std::memset(urb, 0, bytes);
    UsbBuildSelectConfigurationRequest(urb, static_cast<USHORT>(bytes), descriptor);
    // The records are packed back to back and each has its own length, so `record` moves forward
    // by info->Length rather than by a fixed size.
    auto* record = reinterpret_cast<UCHAR*>(&urb->UrbSelectConfiguration.Interface);
    for (auto* entry = interfaces; entry->InterfaceDescriptor != nullptr; ++entry) {
        const PUSB_INTERFACE_DESCRIPTOR iface = entry->InterfaceDescriptor;
        auto* info = reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(record);
        info->Length = GET_USBD_INTERFACE_SIZE(iface->bNumEndpoints);
        info->InterfaceNumber = iface->bInterfaceNumber;
        info->AlternateSetting = iface->bAlternateSetting;
        info->NumberOfPipes = iface->bNumEndpoints;
        for (ULONG i = 0; i < info->NumberOfPipes; ++i) {
            info->Pipes[i].MaximumTransferSize = USBD_DEFAULT_MAXIMUM_TRANSFER_SIZE;
        }
        // Each list entry is pointed at its record inside the URB. The caller can then read the
        // pipes there once the bus has filled them in answer to SELECT_CONFIGURATION.
        entry->Interface = info;
        record += info->Length;
    }
    return urb;
}
