#pragma once
// VMM services of the stand-in that a WDM driver of Windows 98 uses: adding and removing a
// VxD device block whose services other virtual devices call, the VMM heap and the system
// time in milliseconds.
//
// A VxD service takes and returns its arguments in registers: here a VXD_REGS record (the
// accumulator Eax is wide enough for a pointer; Carry set = failure). Other parties find a
// block by name and call its services through platform::wdm::Kernel::Vxd().
#include "platform/wdm/nt_types.h"

typedef struct VXD_REGS {
    ULONG_PTR Eax;
    ULONG_PTR Ebx;
    ULONG_PTR Ecx;
    ULONG_PTR Edx;
    ULONG_PTR Esi;
    ULONG_PTR Edi;
    BOOLEAN Carry;
} VXD_REGS, *PVXD_REGS;

typedef void (*PVXD_SERVICE)(PVXD_REGS regs);

// The device block (address fields hold pointers; the name is zero- or space-padded).
typedef struct VxD_Desc_Block {
    VxD_Desc_Block* DDB_Next;
    USHORT DDB_SDK_Version;
    USHORT DDB_Req_Device_Number;
    UCHAR DDB_Dev_Major_Version;
    UCHAR DDB_Dev_Minor_Version;
    USHORT DDB_Flags;
    UCHAR DDB_Name[8];
    ULONG DDB_Init_Order;
    PVXD_SERVICE DDB_Control_Proc;  // message in Eax
    PVXD_SERVICE DDB_V86_API_Proc;
    PVXD_SERVICE DDB_PM_API_Proc;
    ULONG_PTR DDB_V86_API_CSIP;
    ULONG_PTR DDB_PM_API_CSIP;
    ULONG_PTR DDB_Reference_Data;
    PVXD_SERVICE* DDB_Service_Table_Ptr;  // DDB_Service_Table_Size entries
    ULONG DDB_Service_Table_Size;
    PVOID DDB_Win32_Service_Table;
    VxD_Desc_Block* DDB_Prev;
    ULONG DDB_Size;
    ULONG DDB_Reserved1;
    ULONG DDB_Reserved2;
    ULONG DDB_Reserved3;
} VxD_Desc_Block, *PVxD_Desc_Block;

// TRUE when the block was added; FALSE when a block of that name is already present.
BOOLEAN VMM_Add_DDB(PVxD_Desc_Block ddb);
// TRUE when the block was present and is removed.
BOOLEAN VMM_Remove_DDB(PVxD_Desc_Block ddb);

// The VMM heap. Blocks are tracked until freed (platform::wdm::Kernel::VmmHeap()); without
// HEAPZEROINIT a new block holds garbage (0xA5). Null / FALSE on failure.
inline constexpr ULONG HEAPZEROINIT = 0x00000001;
PVOID VMM_HeapAllocate(ULONG bytes, ULONG flags);
// Resizes keeping the contents (the new tail is zeroed with HEAPZEROINIT); null = failure,
// the old block stays valid.
PVOID VMM_HeapReAllocate(PVOID block, ULONG bytes, ULONG flags);
BOOLEAN VMM_HeapFree(PVOID block, ULONG flags);

// Milliseconds of system time, from the kernel's clock tick.
ULONG VMM_GetLastUpdatedSystemTime();
