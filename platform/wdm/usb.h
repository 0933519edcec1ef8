#pragma once
// USB driver interface of the stand-in: the standard descriptors, USB request blocks (URBs)
// and the USBD configuration helpers. A driver submits a URB to the device below with an
// IRP_MJ_INTERNAL_DEVICE_CONTROL request, code IOCTL_INTERNAL_USB_SUBMIT_URB, the URB in
// Parameters.Others.Argument1 of the next stack location.
//
// The bus driver (platform::wdm::UsbBus) answers every valid URB with STATUS_PENDING and
// completes it at DISPATCH_LEVEL: control transfers and OUT transfers the device takes at
// once as soon as the dispatch returns, IN transfers when the device has data. A URB it
// rejects (bad length or pipe handle, unknown function, device gone) completes at once with
// the failure returned. UrbHeader.Length must be at least the size of the function's record
// (sizeof(URB_BULK_OR_INTERRUPT_TRANSFER) and so on: pointers are the host's, so the records
// are larger than the 32-bit ones). Transfer buffers are plain pointers; MDLs are not
// supported.
#include "platform/wdm/io.h"
#include "platform/wdm/nt_types.h"

// ---------------------------------------------------------------------------------------
// Standard descriptors (packed, as on the wire).

inline constexpr UCHAR USB_DEVICE_DESCRIPTOR_TYPE = 0x01;
inline constexpr UCHAR USB_CONFIGURATION_DESCRIPTOR_TYPE = 0x02;
inline constexpr UCHAR USB_STRING_DESCRIPTOR_TYPE = 0x03;
inline constexpr UCHAR USB_INTERFACE_DESCRIPTOR_TYPE = 0x04;
inline constexpr UCHAR USB_ENDPOINT_DESCRIPTOR_TYPE = 0x05;

inline constexpr UCHAR USB_ENDPOINT_DIRECTION_MASK = 0x80;
inline constexpr UCHAR USB_ENDPOINT_TYPE_MASK = 0x03;
inline constexpr UCHAR USB_ENDPOINT_TYPE_CONTROL = 0x00;
inline constexpr UCHAR USB_ENDPOINT_TYPE_ISOCHRONOUS = 0x01;
inline constexpr UCHAR USB_ENDPOINT_TYPE_BULK = 0x02;
inline constexpr UCHAR USB_ENDPOINT_TYPE_INTERRUPT = 0x03;
inline constexpr UCHAR USB_CONFIG_REMOTE_WAKEUP = 0x20;

inline constexpr USHORT USB_FEATURE_ENDPOINT_STALL = 0;
inline constexpr USHORT USB_FEATURE_REMOTE_WAKEUP = 1;

inline bool USB_ENDPOINT_DIRECTION_IN(UCHAR address) {
    return (address & USB_ENDPOINT_DIRECTION_MASK) != 0;
}
inline bool USB_ENDPOINT_DIRECTION_OUT(UCHAR address) {
    return !USB_ENDPOINT_DIRECTION_IN(address);
}

#pragma pack(push, 1)
typedef struct USB_COMMON_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
} USB_COMMON_DESCRIPTOR, *PUSB_COMMON_DESCRIPTOR;

typedef struct USB_DEVICE_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT bcdUSB;
    UCHAR bDeviceClass;
    UCHAR bDeviceSubClass;
    UCHAR bDeviceProtocol;
    UCHAR bMaxPacketSize0;
    USHORT idVendor;
    USHORT idProduct;
    USHORT bcdDevice;
    UCHAR iManufacturer;
    UCHAR iProduct;
    UCHAR iSerialNumber;
    UCHAR bNumConfigurations;
} USB_DEVICE_DESCRIPTOR, *PUSB_DEVICE_DESCRIPTOR;

typedef struct USB_CONFIGURATION_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT wTotalLength;
    UCHAR bNumInterfaces;
    UCHAR bConfigurationValue;
    UCHAR iConfiguration;
    UCHAR bmAttributes;
    UCHAR MaxPower;
} USB_CONFIGURATION_DESCRIPTOR, *PUSB_CONFIGURATION_DESCRIPTOR;

typedef struct USB_INTERFACE_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bInterfaceNumber;
    UCHAR bAlternateSetting;
    UCHAR bNumEndpoints;
    UCHAR bInterfaceClass;
    UCHAR bInterfaceSubClass;
    UCHAR bInterfaceProtocol;
    UCHAR iInterface;
} USB_INTERFACE_DESCRIPTOR, *PUSB_INTERFACE_DESCRIPTOR;

typedef struct USB_ENDPOINT_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bEndpointAddress;
    UCHAR bmAttributes;
    USHORT wMaxPacketSize;
    UCHAR bInterval;
} USB_ENDPOINT_DESCRIPTOR, *PUSB_ENDPOINT_DESCRIPTOR;
#pragma pack(pop)

static_assert(sizeof(USB_DEVICE_DESCRIPTOR) == 18);
static_assert(sizeof(USB_CONFIGURATION_DESCRIPTOR) == 9);
static_assert(sizeof(USB_INTERFACE_DESCRIPTOR) == 9);
static_assert(sizeof(USB_ENDPOINT_DESCRIPTOR) == 7);

// ---------------------------------------------------------------------------------------
// Pipes and interfaces as the bus reports them after SELECT_CONFIGURATION.

typedef PVOID USBD_PIPE_HANDLE;
typedef PVOID USBD_CONFIGURATION_HANDLE;
typedef PVOID USBD_INTERFACE_HANDLE;
typedef LONG USBD_STATUS;

typedef enum USBD_PIPE_TYPE {
    UsbdPipeTypeControl = 0,
    UsbdPipeTypeIsochronous = 1,
    UsbdPipeTypeBulk = 2,
    UsbdPipeTypeInterrupt = 3,
} USBD_PIPE_TYPE;

inline constexpr ULONG USBD_DEFAULT_MAXIMUM_TRANSFER_SIZE = 4096;

typedef struct USBD_PIPE_INFORMATION {
    USHORT MaximumPacketSize;     // out
    UCHAR EndpointAddress;        // out
    UCHAR Interval;               // out
    USBD_PIPE_TYPE PipeType;      // out
    USBD_PIPE_HANDLE PipeHandle;  // out
    ULONG MaximumTransferSize;    // in: the largest transfer the driver will submit
    ULONG PipeFlags;              // in
} USBD_PIPE_INFORMATION, *PUSBD_PIPE_INFORMATION;

typedef struct USBD_INTERFACE_INFORMATION {
    USHORT Length;  // bytes of this record with all its pipes
    UCHAR InterfaceNumber;
    UCHAR AlternateSetting;
    UCHAR Class;     // out
    UCHAR SubClass;  // out
    UCHAR Protocol;  // out
    UCHAR Reserved;
    USBD_INTERFACE_HANDLE InterfaceHandle;  // out
    ULONG NumberOfPipes;
    USBD_PIPE_INFORMATION Pipes[1];
} USBD_INTERFACE_INFORMATION, *PUSBD_INTERFACE_INFORMATION;

// Bytes of an interface record with `pipes` pipes.
constexpr USHORT GET_USBD_INTERFACE_SIZE(ULONG pipes) {
    return static_cast<USHORT>(sizeof(USBD_INTERFACE_INFORMATION) +
                               sizeof(USBD_PIPE_INFORMATION) * (pipes == 0 ? 0 : pipes - 1));
}

typedef struct USBD_INTERFACE_LIST_ENTRY {
    PUSB_INTERFACE_DESCRIPTOR InterfaceDescriptor;  // null ends the list
    PUSBD_INTERFACE_INFORMATION Interface;          // set by USBD_CreateConfigurationRequestEx
} USBD_INTERFACE_LIST_ENTRY, *PUSBD_INTERFACE_LIST_ENTRY;

// ---------------------------------------------------------------------------------------
// URB function codes, status codes and transfer flags.

inline constexpr USHORT URB_FUNCTION_SELECT_CONFIGURATION = 0x0000;
inline constexpr USHORT URB_FUNCTION_ABORT_PIPE = 0x0002;
inline constexpr USHORT URB_FUNCTION_CONTROL_TRANSFER = 0x0008;
inline constexpr USHORT URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER = 0x0009;
inline constexpr USHORT URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE = 0x000B;
inline constexpr USHORT URB_FUNCTION_SET_FEATURE_TO_DEVICE = 0x000D;
inline constexpr USHORT URB_FUNCTION_SET_FEATURE_TO_INTERFACE = 0x000E;
inline constexpr USHORT URB_FUNCTION_SET_FEATURE_TO_ENDPOINT = 0x000F;
inline constexpr USHORT URB_FUNCTION_CLEAR_FEATURE_TO_DEVICE = 0x0010;
inline constexpr USHORT URB_FUNCTION_CLEAR_FEATURE_TO_INTERFACE = 0x0011;
inline constexpr USHORT URB_FUNCTION_CLEAR_FEATURE_TO_ENDPOINT = 0x0012;
inline constexpr USHORT URB_FUNCTION_VENDOR_DEVICE = 0x0017;
inline constexpr USHORT URB_FUNCTION_VENDOR_INTERFACE = 0x0018;
inline constexpr USHORT URB_FUNCTION_VENDOR_ENDPOINT = 0x0019;
inline constexpr USHORT URB_FUNCTION_CLASS_DEVICE = 0x001A;
inline constexpr USHORT URB_FUNCTION_CLASS_INTERFACE = 0x001B;
inline constexpr USHORT URB_FUNCTION_CLASS_ENDPOINT = 0x001C;
inline constexpr USHORT URB_FUNCTION_RESET_PIPE = 0x001E;

inline constexpr USBD_STATUS USBD_STATUS_SUCCESS = 0x00000000;
inline constexpr USBD_STATUS USBD_STATUS_PENDING = 0x40000000;
inline constexpr USBD_STATUS USBD_STATUS_STALL_PID = static_cast<LONG>(0xC0000004u);
inline constexpr USBD_STATUS USBD_STATUS_DEV_NOT_RESPONDING = static_cast<LONG>(0xC0000005u);
inline constexpr USBD_STATUS USBD_STATUS_CANCELED = static_cast<LONG>(0xC0010000u);
inline constexpr USBD_STATUS USBD_STATUS_DEVICE_GONE = static_cast<LONG>(0xC0007000u);
inline constexpr USBD_STATUS USBD_STATUS_INVALID_URB_FUNCTION = static_cast<LONG>(0x80000200u);
inline constexpr USBD_STATUS USBD_STATUS_INVALID_PARAMETER = static_cast<LONG>(0x80000300u);
inline constexpr USBD_STATUS USBD_STATUS_INVALID_PIPE_HANDLE = static_cast<LONG>(0x80000600u);
inline constexpr USBD_STATUS USBD_STATUS_ERROR_SHORT_TRANSFER = static_cast<LONG>(0x80000900u);

inline bool USBD_SUCCESS(USBD_STATUS status) {
    return status >= 0;
}
inline bool USBD_ERROR(USBD_STATUS status) {
    return status < 0;
}

inline constexpr ULONG USBD_TRANSFER_DIRECTION_OUT = 0;
inline constexpr ULONG USBD_TRANSFER_DIRECTION_IN = 1;
inline constexpr ULONG USBD_SHORT_TRANSFER_OK = 2;
inline constexpr ULONG USBD_DEFAULT_PIPE_TRANSFER = 8;

// IRP_MJ_INTERNAL_DEVICE_CONTROL code of URB submission.
inline constexpr ULONG IOCTL_INTERNAL_USB_SUBMIT_URB = 0x00220003;

// ---------------------------------------------------------------------------------------
// URB records.

typedef struct URB_HEADER {
    USHORT Length;
    USHORT Function;
    USBD_STATUS Status;  // out
    PVOID UsbdDeviceHandle;
    ULONG UsbdFlags;
} URB_HEADER;

typedef struct URB_HCD_AREA {
    PVOID Reserved8[8];
} URB_HCD_AREA;

union URB;

typedef struct URB_SELECT_CONFIGURATION {
    URB_HEADER Hdr;
    PUSB_CONFIGURATION_DESCRIPTOR ConfigurationDescriptor;  // null = unconfigure
    USBD_CONFIGURATION_HANDLE ConfigurationHandle;          // out
    USBD_INTERFACE_INFORMATION Interface;  // one record per interface follows, each Length long
} URB_SELECT_CONFIGURATION;

typedef struct URB_PIPE_REQUEST {  // ABORT_PIPE, RESET_PIPE
    URB_HEADER Hdr;
    USBD_PIPE_HANDLE PipeHandle;
    ULONG Reserved;
} URB_PIPE_REQUEST;

typedef struct URB_CONTROL_TRANSFER {
    URB_HEADER Hdr;
    USBD_PIPE_HANDLE PipeHandle;  // ignored with USBD_DEFAULT_PIPE_TRANSFER
    ULONG TransferFlags;
    ULONG TransferBufferLength;  // in: the buffer's size; out: bytes moved
    PVOID TransferBuffer;
    PMDL TransferBufferMDL;
    URB* UrbLink;
    URB_HCD_AREA hca;
    UCHAR SetupPacket[8];
} URB_CONTROL_TRANSFER;

typedef struct URB_BULK_OR_INTERRUPT_TRANSFER {
    URB_HEADER Hdr;
    USBD_PIPE_HANDLE PipeHandle;
    ULONG TransferFlags;         // the direction comes from the pipe's endpoint
    ULONG TransferBufferLength;  // in: bytes to send or room to receive; out: bytes moved
    PVOID TransferBuffer;
    PMDL TransferBufferMDL;
    URB* UrbLink;
    URB_HCD_AREA hca;
} URB_BULK_OR_INTERRUPT_TRANSFER;

typedef struct URB_CONTROL_DESCRIPTOR_REQUEST {
    URB_HEADER Hdr;
    PVOID Reserved;
    ULONG Reserved0;
    ULONG TransferBufferLength;  // in: room; out: bytes received
    PVOID TransferBuffer;
    PMDL TransferBufferMDL;
    URB* UrbLink;
    URB_HCD_AREA hca;
    USHORT Reserved1;
    UCHAR Index;
    UCHAR DescriptorType;
    USHORT LanguageId;
    USHORT Reserved2;
} URB_CONTROL_DESCRIPTOR_REQUEST;

typedef struct URB_CONTROL_FEATURE_REQUEST {
    URB_HEADER Hdr;
    PVOID Reserved;
    ULONG Reserved2;
    ULONG Reserved3;
    PVOID Reserved4;
    PMDL Reserved5;
    URB* UrbLink;
    URB_HCD_AREA hca;
    USHORT Reserved0;
    USHORT FeatureSelector;
    USHORT Index;  // interface or endpoint for those recipients
    USHORT Reserved1;
} URB_CONTROL_FEATURE_REQUEST;

// VENDOR_* and CLASS_* requests: bmRequestType is built from the function (type and
// recipient), the direction flag and RequestTypeReservedBits.
typedef struct URB_CONTROL_VENDOR_OR_CLASS_REQUEST {
    URB_HEADER Hdr;
    PVOID Reserved;
    ULONG TransferFlags;
    ULONG TransferBufferLength;  // wLength; out: bytes moved
    PVOID TransferBuffer;
    PMDL TransferBufferMDL;
    URB* UrbLink;
    URB_HCD_AREA hca;
    UCHAR RequestTypeReservedBits;
    UCHAR Request;
    USHORT Value;
    USHORT Index;
    USHORT Reserved1;
} URB_CONTROL_VENDOR_OR_CLASS_REQUEST;

typedef union URB {
    URB_HEADER UrbHeader;
    URB_SELECT_CONFIGURATION UrbSelectConfiguration;
    URB_PIPE_REQUEST UrbPipeRequest;
    URB_CONTROL_TRANSFER UrbControlTransfer;
    URB_BULK_OR_INTERRUPT_TRANSFER UrbBulkOrInterruptTransfer;
    URB_CONTROL_DESCRIPTOR_REQUEST UrbControlDescriptorRequest;
    URB_CONTROL_FEATURE_REQUEST UrbControlFeatureRequest;
    URB_CONTROL_VENDOR_OR_CLASS_REQUEST UrbControlVendorClassRequest;
} URB, *PURB;

// Bytes of a SELECT_CONFIGURATION URB for one interface with `pipes` pipes.
constexpr USHORT GET_SELECT_CONFIGURATION_REQUEST_SIZE(ULONG pipes) {
    return static_cast<USHORT>(sizeof(URB_SELECT_CONFIGURATION) +
                               sizeof(USBD_PIPE_INFORMATION) * (pipes == 0 ? 0 : pipes - 1));
}

// ---------------------------------------------------------------------------------------
// URB builders.

inline void UsbBuildGetDescriptorRequest(PURB urb, USHORT length, UCHAR descriptor_type,
                                         UCHAR index, USHORT language_id, PVOID buffer, PMDL mdl,
                                         ULONG buffer_length, PURB link) {
    URB_CONTROL_DESCRIPTOR_REQUEST& r = urb->UrbControlDescriptorRequest;
    r.Hdr.Function = URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE;
    r.Hdr.Length = length;
    r.TransferBufferLength = buffer_length;
    r.TransferBufferMDL = mdl;
    r.TransferBuffer = buffer;
    r.DescriptorType = descriptor_type;
    r.Index = index;
    r.LanguageId = language_id;
    r.UrbLink = link;
}

inline void UsbBuildVendorRequest(PURB urb, USHORT function, USHORT length, ULONG flags,
                                  UCHAR reserved_bits, UCHAR request, USHORT value, USHORT index,
                                  PVOID buffer, PMDL mdl, ULONG buffer_length, PURB link) {
    URB_CONTROL_VENDOR_OR_CLASS_REQUEST& r = urb->UrbControlVendorClassRequest;
    r.Hdr.Function = function;
    r.Hdr.Length = length;
    r.TransferBufferLength = buffer_length;
    r.TransferBufferMDL = mdl;
    r.TransferBuffer = buffer;
    r.RequestTypeReservedBits = reserved_bits;
    r.Request = request;
    r.Value = value;
    r.Index = index;
    r.TransferFlags = flags;
    r.UrbLink = link;
}

inline void UsbBuildInterruptOrBulkTransferRequest(PURB urb, USHORT length, USBD_PIPE_HANDLE pipe,
                                                   PVOID buffer, PMDL mdl, ULONG buffer_length,
                                                   ULONG flags, PURB link) {
    URB_BULK_OR_INTERRUPT_TRANSFER& r = urb->UrbBulkOrInterruptTransfer;
    r.Hdr.Function = URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER;
    r.Hdr.Length = length;
    r.PipeHandle = pipe;
    r.TransferBufferLength = buffer_length;
    r.TransferBufferMDL = mdl;
    r.TransferBuffer = buffer;
    r.TransferFlags = flags;
    r.UrbLink = link;
}

inline void UsbBuildFeatureRequest(PURB urb, USHORT function, USHORT feature_selector, USHORT index,
                                   PURB link) {
    URB_CONTROL_FEATURE_REQUEST& r = urb->UrbControlFeatureRequest;
    r.Hdr.Function = function;
    r.Hdr.Length = sizeof(URB_CONTROL_FEATURE_REQUEST);
    r.FeatureSelector = feature_selector;
    r.Index = index;
    r.UrbLink = link;
}

inline void UsbBuildSelectConfigurationRequest(PURB urb, USHORT length,
                                               PUSB_CONFIGURATION_DESCRIPTOR descriptor) {
    urb->UrbSelectConfiguration.Hdr.Function = URB_FUNCTION_SELECT_CONFIGURATION;
    urb->UrbSelectConfiguration.Hdr.Length = length;
    urb->UrbSelectConfiguration.ConfigurationDescriptor = descriptor;
}

// ---------------------------------------------------------------------------------------
// USBD configuration helpers.

// The first interface descriptor at or after `start` (inside the configuration descriptor's
// wTotalLength) that matches every criterion not -1; null when none does.
PUSB_INTERFACE_DESCRIPTOR USBD_ParseConfigurationDescriptorEx(
    PUSB_CONFIGURATION_DESCRIPTOR descriptor, PVOID start, LONG interface_number,
    LONG alternate_setting, LONG interface_class, LONG interface_subclass, LONG interface_protocol);

// Builds a SELECT_CONFIGURATION URB for the interfaces of `interfaces` (ended by a null
// InterfaceDescriptor) from nonpaged pool (tag "USBD"; free with ExFreePool): every pipe's
// MaximumTransferSize = USBD_DEFAULT_MAXIMUM_TRANSFER_SIZE, and each entry's Interface points
// at its record inside the URB. Null when the pool is exhausted.
PURB USBD_CreateConfigurationRequestEx(PUSB_CONFIGURATION_DESCRIPTOR descriptor,
                                       PUSBD_INTERFACE_LIST_ENTRY interfaces);
