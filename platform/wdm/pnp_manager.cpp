/*
 * Loads drivers, keeps a tree of DeviceNode records and drives each device through synchronous
 * plug and play IRPs on the calling thread. Every public PnpManager operation takes the operation
 * mutex and then calls Impl steps. Enumerate runs QueryIdentity, FindInstall, WriteKeys and
 * AddDevice, then Start, whose QueryRelations enumerates new children recursively and
 * surprise-removes vanished ones. Removals build a children-first Subtree, ask QueryRemove and end
 * in FinishRemoval. The data mutex guards the node list, children lists and states for lookups
 * from other threads, and relation invalidations set a flag that ProcessPending drains at the end
 * of each operation.
 */
#include "platform/wdm/pnp_manager.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wdm/ex.h"
#include "platform/wdm/kernel.h"
#include "platform/wdm/object_table.h"
#include "platform/wdm/rtl_string.h"
#include "platform/wdm/stack_irp.h"
#include "platform/wdm/thread_state.h"
#include "platform/wdm/wide_text.h"

namespace platform::wdm {

namespace {

// Registry store roots; InstanceKey, WriteKeys and LoadDriver append paths directly, so each ends
// in a backslash.
constexpr const char* kEnumRoot = "HKLM\\Enum\\";
constexpr const char* kClassRoot = "HKLM\\System\\CurrentControlSet\\Services\\Class\\";
constexpr const char* kServicesRoot = "HKLM\\System\\CurrentControlSet\\Services\\";

// Completion routine for Send: it wakes the waiter and returns STATUS_MORE_PROCESSING_REQUIRED,
// which halts completion so the IRP still belongs to Send when Send reads its status and frees it.
NTSTATUS SignalDone(PDEVICE_OBJECT /*device*/, PIRP /*irp*/, PVOID context) {
    KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// The strings of a QUERY_ID answer: one string, or a list ended by an empty string.
std::vector<std::string> ParseIds(const WCHAR* text, bool list) {
    std::vector<std::string> ids;
    // Stops at a null pointer or an empty string. In list mode it steps past each string and its
    // terminator, so "A\0B\0\0" yields {"A", "B"}; single mode keeps only "A".
    while (text != nullptr && *text != 0) {
        const std::u16string_view id(text);
        ids.push_back(Utf16ToUtf8(id));
        if (!list) break;
        text += id.size() + 1;
    }
    return ids;
}

}  // namespace

// Walks AttachedDevice links from the PDO to the highest device attached above it.
PDEVICE_OBJECT DeviceNode::TopOfStack() const {
    PDEVICE_OBJECT top = pdo_;
    while (top->AttachedDevice != nullptr) top = top->AttachedDevice;
    return top;
}

std::string DeviceNode::InstanceKey() const {
    // For example, device ID "ROOT\X" with instance ID "0000" gives "HKLM\Enum\ROOT\X\0000".
    return kEnumRoot + InstancePath();
}

struct PnpManager::Impl {
    // One Install entry. A null driver means matching devices run raw; UnloadDriver also nulls the
    // driver while keeping the ID and class.
    struct Installed {
        std::string id;  // lower case
        std::string device_class;
        PDRIVER_OBJECT driver;
    };

    Kernel& kernel;
    std::mutex operation;  // one plug and play operation at a time
    // Guards nodes, every children_ list and the state changes made by NewNode, Revive and
    // FinishRemoval. It is mutable so that const lookups can lock it.
    mutable std::mutex data;
    // No entry is ever erased, so DeviceNode pointers handed to callers stay valid for the
    // manager's lifetime.
    std::vector<std::unique_ptr<DeviceNode>> nodes;  // every node ever made, removed ones too
    std::vector<Installed> installed;
    // The node of a device being restarted, and its place among its parent's children:
    // the next relations answer that reports its device object revives it.
    DeviceNode* reviving = nullptr;
    std::size_t reviving_position = 0;

    explicit Impl(Kernel& k) : kernel(k) {}

    NTSTATUS Send(PDEVICE_OBJECT pdo, UCHAR major, UCHAR minor,
                  const std::function<void(IO_STACK_LOCATION&)>& setup, ULONG_PTR* information);
    NTSTATUS SendPnp(DeviceNode& node, UCHAR minor,
                     const std::function<void(IO_STACK_LOCATION&)>& setup = {},
                     ULONG_PTR* information = nullptr) {
        return Send(node.pdo_, IRP_MJ_PNP, minor, setup, information);
    }
    DeviceNode* NewNode(PDEVICE_OBJECT pdo, DeviceNode* parent);
    void Enumerate(DeviceNode& node);
    void QueryIdentity(DeviceNode& node);
    const Installed* FindInstall(const DeviceNode& node) const;
    void WriteKeys(DeviceNode& node, const std::string& device_class);
    void Start(DeviceNode& node);
    void QueryRelations(DeviceNode& node);
    std::vector<DeviceNode*> Subtree(DeviceNode& node);
    NTSTATUS QueryRemove(const std::vector<DeviceNode*>& subtree);
    void Revive(DeviceNode& node, std::size_t position);
    void SurpriseRemove(DeviceNode& node);
    void FinishRemoval(const std::vector<DeviceNode*>& subtree);
    void ProcessPending();
    DeviceNode* LiveNodeOf(PDEVICE_OBJECT pdo) const;
};

// Allocates an IRP aimed at the top of the stack. The setup callback fills the next stack
// location, and SignalDone is registered for success, error and cancel. Send waits only when the
// dispatch returns STATUS_PENDING, then copies the status and Information, frees the IRP and drops
// the reference AllocateStackIrp took on the top device object.
NTSTATUS PnpManager::Impl::Send(PDEVICE_OBJECT pdo, UCHAR major, UCHAR minor,
                                const std::function<void(IO_STACK_LOCATION&)>& setup,
                                ULONG_PTR* information) {
    const auto [top, irp] = AllocateStackIrp(pdo, major, minor);
    if (irp == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    if (setup) setup(*IoGetNextIrpStackLocation(irp));
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IoSetCompletionRoutine(irp, &SignalDone, &done, TRUE, TRUE, TRUE);
    if (IoCallDriver(top, irp) == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    } else if (KeReadStateEvent(&done) == 0) {
        char what[128];
        std::snprintf(what, sizeof what,
                      "dispatch of IRP 0x%02X/0x%02X returned without completing it or "
                      "returning STATUS_PENDING",
                      major, minor);
        WdmBugCheck(what);
    }
    const NTSTATUS status = irp->IoStatus.Status;
    // For queries such as IDs, text and relations, Information carries a pool pointer, which the
    // caller must release with ExFreePool.
    if (information != nullptr) *information = irp->IoStatus.Information;
    IoFreeIrp(irp);
    ObDereferenceObject(top);
    return status;
}

// The node takes over the caller's reference on pdo; FinishRemoval drops it. The append and the
// link into the parent happen under one data lock, so a reader sees both or neither.
DeviceNode* PnpManager::Impl::NewNode(PDEVICE_OBJECT pdo, DeviceNode* parent) {
    auto node = std::make_unique<DeviceNode>();
    node->pdo_ = pdo;
    node->parent_ = parent;
    DeviceNode* result = node.get();
    std::lock_guard lock(data);
    nodes.push_back(std::move(node));
    if (parent != nullptr) parent->children_.push_back(result);
    return result;
}

void PnpManager::Impl::QueryIdentity(DeviceNode& node) {
    // Only hardware and compatible IDs are parsed as lists; the device and instance IDs keep just
    // the first string. A failed query or a null answer gives an empty vector, and a returned
    // buffer is freed once copied.
    auto query_id = [&](BUS_QUERY_ID_TYPE type) {
        ULONG_PTR answer = 0;
        const NTSTATUS status = SendPnp(
            node, IRP_MN_QUERY_ID,
            [&](IO_STACK_LOCATION& s) { s.Parameters.QueryId.IdType = type; }, &answer);
        std::vector<std::string> ids;
        if (NT_SUCCESS(status) && answer != 0) {
            ids = ParseIds(reinterpret_cast<const WCHAR*>(answer),
                           type == BusQueryHardwareIDs || type == BusQueryCompatibleIDs);
            ExFreePool(reinterpret_cast<PVOID>(answer));
        }
        return ids;
    };
    const auto first = [](const std::vector<std::string>& ids) {
        return ids.empty() ? std::string() : ids.front();
    };
    node.device_id_ = first(query_id(BusQueryDeviceID));
    node.hardware_ids_ = query_id(BusQueryHardwareIDs);
    node.compatible_ids_ = query_id(BusQueryCompatibleIDs);
    node.instance_id_ = first(query_id(BusQueryInstanceID));

    // The structure is filled in before sending because drivers update it in place. It is copied
    // into the node only on success, so a failure leaves the node's zeroed capabilities.
    DEVICE_CAPABILITIES capabilities{};
    capabilities.Size = sizeof(DEVICE_CAPABILITIES);
    capabilities.Version = 1;
    capabilities.Address = 0xFFFFFFFF;
    capabilities.UINumber = 0xFFFFFFFF;
    if (NT_SUCCESS(SendPnp(node, IRP_MN_QUERY_CAPABILITIES, [&](IO_STACK_LOCATION& s) {
            s.Parameters.DeviceCapabilities.Capabilities = &capabilities;
        }))) {
        node.capabilities_ = capabilities;
    }

    // Asks for one text type. A failure or a null answer yields an empty string; otherwise the
    // string is converted and its buffer freed.
    auto query_text = [&](DEVICE_TEXT_TYPE type) {
        ULONG_PTR answer = 0;
        const NTSTATUS status = SendPnp(
            node, IRP_MN_QUERY_DEVICE_TEXT,
            [&](IO_STACK_LOCATION& s) {
                s.Parameters.QueryDeviceText.DeviceTextType = type;
                s.Parameters.QueryDeviceText.LocaleId = 0x409;
            },
            &answer);
        std::string text;
        if (NT_SUCCESS(status) && answer != 0) {
            text = Utf16ToUtf8(ViewOf(reinterpret_cast<const WCHAR*>(answer)));
            ExFreePool(reinterpret_cast<PVOID>(answer));
        }
        return text;
    };
    node.description_ = query_text(DeviceTextDescription);
    node.location_ = query_text(DeviceTextLocationInformation);

    // The bus information answer is requested only to complete the query sequence; any buffer
    // returned is freed unread.
    ULONG_PTR bus_information = 0;
    if (NT_SUCCESS(SendPnp(node, IRP_MN_QUERY_BUS_INFORMATION, {}, &bus_information)) &&
        bus_information != 0) {
        ExFreePool(reinterpret_cast<PVOID>(bus_information));
    }
}

// Hardware IDs are checked before compatible IDs, and each ID against the entries in Install
// order. For example, with hardware {"PCI\A"}, compatible {"X"} and entries "x" then "pci\a", the
// "pci\a" entry wins. Matching ignores case because both sides are lower-cased.
const PnpManager::Impl::Installed* PnpManager::Impl::FindInstall(const DeviceNode& node) const {
    std::vector<std::string> ids = node.hardware_ids_;
    ids.insert(ids.end(), node.compatible_ids_.begin(), node.compatible_ids_.end());
    for (const std::string& id : ids) {
        const std::string lower = AsciiLower(id);
        for (const Installed& entry : installed) {
            if (entry.id == lower) return &entry;
        }
    }
    return nullptr;
}

// The instance key with the device's identity and its "Driver" value, naming the software
// key below the class root; a device seen before keeps its software key.
void PnpManager::Impl::WriteKeys(DeviceNode& node, const std::string& device_class) {
    auto& store = kernel.Registry();
    const std::string instance_key = node.InstanceKey();
    store.CreateKey(instance_key);
    // Uses the first hardware ID, or the device ID when the driver reported no hardware IDs.
    store.SetValue(instance_key, "HardwareID",
                   node.hardware_ids_.empty() ? node.device_id_ : node.hardware_ids_.front());
    store.SetValue(instance_key, "Class", device_class);
    node.device_class_ = device_class;
    if (!node.description_.empty()) store.SetValue(instance_key, "DeviceDesc", node.description_);
    std::string driver_value;
    // One transaction, so that two devices (or another process) never pick the same key.
    store.Atomically([&] {
        // An earlier Driver value is reused only if it is non-empty and its software key still
        // exists under the class root.
        if (store.GetString(instance_key, "Driver", &driver_value) == registry::Status::Ok &&
            !driver_value.empty() && store.KeyExists(kClassRoot + driver_value)) {
            return registry::Status::Ok;
        }
        const std::vector<std::string> taken = store.SubKeys(kClassRoot + device_class);
        // Takes the lowest number not already used as a subkey, compared case-insensitively. For
        // example, with subkeys "0000" and "0002", n=1 is free and the value becomes
        // "<class>\0001". %04d only pads, so numbers past 9999 get wider.
        for (int n = 0;; ++n) {
            char number[12];  // any int
            std::snprintf(number, sizeof number, "%04d", n);
            const bool used = std::any_of(taken.begin(), taken.end(), [&](const std::string& key) {
                return AsciiLower(key) == number;
            });
            if (!used) {
                driver_value = device_class + "\\" + number;
                break;
            }
        }
        const registry::Status created = store.CreateKey(kClassRoot + driver_value);
        if (created != registry::Status::Ok) return created;
        return store.SetValue(instance_key, "Driver", driver_value);
    });
    // Set from driver_value in both cases, whether the value was reused or newly picked.
    node.software_key_ = kClassRoot + driver_value;
}

// A node without a device ID stays Enumerated with no keys and no start. Without an install entry
// it gets class "Unknown" and starts raw. An AddDevice failure records its status in start_status_
// and leaves the node Enumerated. The checks afterwards require that AddDevice returns at
// PASSIVE_LEVEL and clears DO_DEVICE_INITIALIZING on the top device.
void PnpManager::Impl::Enumerate(DeviceNode& node) {
    QueryIdentity(node);
    if (node.device_id_.empty()) return;  // nothing to install it by
    const Installed* install = FindInstall(node);
    WriteKeys(node, install != nullptr ? install->device_class : "Unknown");
    node.function_driver_ = install != nullptr ? install->driver : nullptr;
    if (node.function_driver_ != nullptr) {
        PDRIVER_ADD_DEVICE add_device = node.function_driver_->DriverExtension->AddDevice;
        const NTSTATUS status = add_device == nullptr
                                    ? STATUS_NOT_SUPPORTED
                                    : add_device(node.function_driver_, node.pdo_);
        if (CurrentThread().irql != PASSIVE_LEVEL)
            WdmBugCheck("AddDevice returned above PASSIVE_LEVEL");
        if (!NT_SUCCESS(status)) {
            node.start_status_ = status;
            return;
        }
        if ((node.TopOfStack()->Flags & DO_DEVICE_INITIALIZING) != 0) {
            WdmBugCheck("AddDevice left DO_DEVICE_INITIALIZING set on its device object");
        }
    }
    // Raw devices, which have no function driver, also reach Start.
    Start(node);
}

// START_DEVICE carries no resource lists. On failure the whole subtree gets REMOVE and is marked
// Removed. On success the node becomes Started, its device state is queried with the answer
// ignored, and its bus relations enumerate its children.
void PnpManager::Impl::Start(DeviceNode& node) {
    node.start_status_ = SendPnp(node, IRP_MN_START_DEVICE, [](IO_STACK_LOCATION& s) {
        s.Parameters.StartDevice.AllocatedResources = nullptr;
        s.Parameters.StartDevice.AllocatedResourcesTranslated = nullptr;
    });
    if (!NT_SUCCESS(node.start_status_)) {
        // As the real manager does: a stack that failed to start is torn down.
        FinishRemoval(Subtree(node));
        return;
    }
    node.state_ = DeviceState::Started;
    SendPnp(node, IRP_MN_QUERY_PNP_DEVICE_STATE);
    QueryRelations(node);
}

// On success, vanished children are surprise-removed first. Then each reported PDO is handled in
// one of three ways: a known child has the answer's extra reference dropped; the node awaiting
// revival is put back at its saved position; anything else becomes a new node that keeps the
// answer's reference. A failed query leaves the tree untouched.
void PnpManager::Impl::QueryRelations(DeviceNode& node) {
    ULONG_PTR answer = 0;
    const NTSTATUS status = SendPnp(
        node, IRP_MN_QUERY_DEVICE_RELATIONS,
        [](IO_STACK_LOCATION& s) { s.Parameters.QueryDeviceRelations.Type = BusRelations; },
        &answer);
    if (!NT_SUCCESS(status)) return;  // the children stay as they are
    std::vector<PDEVICE_OBJECT> reported;
    if (answer != 0) {
        auto* relations = reinterpret_cast<PDEVICE_RELATIONS>(answer);
        reported.assign(relations->Objects, relations->Objects + relations->Count);
        ExFreePool(relations);
    }
    // Iterates over a copy because SurpriseRemove erases entries from node.children_.
    const std::vector<DeviceNode*> children = node.children_;
    for (DeviceNode* child : children) {
        if (std::find(reported.begin(), reported.end(), child->pdo_) == reported.end()) {
            SurpriseRemove(*child);
        }
    }
    for (PDEVICE_OBJECT pdo : reported) {
        kernel.Objects().CheckLiveDevice(pdo, "QUERY_DEVICE_RELATIONS answer");
        auto known = std::find_if(node.children_.begin(), node.children_.end(),
                                  [&](DeviceNode* child) { return child->pdo_ == pdo; });
        if (known != node.children_.end()) {
            ObDereferenceObject(pdo);  // the node holds its reference already
            continue;
        }
        if ((pdo->Flags & DO_DEVICE_INITIALIZING) != 0) {
            WdmBugCheck("a reported child device object still has DO_DEVICE_INITIALIZING set");
        }
        // Requires this node as parent, so a stale match elsewhere is never revived. reviving is
        // cleared before Enumerate, so nested relation queries cannot reuse it.
        if (reviving != nullptr && reviving->pdo_ == pdo && reviving->parent_ == &node) {
            DeviceNode& revived = *reviving;
            reviving = nullptr;
            Revive(revived, reviving_position);  // keeps the reference of this answer
            Enumerate(revived);
            continue;
        }
        Enumerate(*NewNode(pdo, &node));
    }
}

// The live nodes of the subtree, children before their parent.
std::vector<DeviceNode*> PnpManager::Impl::Subtree(DeviceNode& node) {
    std::vector<DeviceNode*> order;
    for (DeviceNode* child : node.children_) {
        const auto below = Subtree(*child);
        order.insert(order.end(), below.begin(), below.end());
    }
    if (node.state_ != DeviceState::Removed) order.push_back(&node);
    return order;
}

// QUERY_REMOVE to the started devices of the subtree; a veto sends CANCEL_REMOVE to those
// that agreed and is returned.
NTSTATUS PnpManager::Impl::QueryRemove(const std::vector<DeviceNode*>& subtree) {
    // Nodes that are neither Started nor Stopped, such as those whose AddDevice failed, get no
    // query but still receive REMOVE in FinishRemoval. CANCEL_REMOVE goes out in reverse order of
    // agreement.
    std::vector<DeviceNode*> agreed;
    for (DeviceNode* n : subtree) {
        if (n->state_ != DeviceState::Started && n->state_ != DeviceState::Stopped) continue;
        const NTSTATUS status = SendPnp(*n, IRP_MN_QUERY_REMOVE_DEVICE);
        if (!NT_SUCCESS(status)) {
            for (auto it = agreed.rbegin(); it != agreed.rend(); ++it) {
                SendPnp(**it, IRP_MN_CANCEL_REMOVE_DEVICE);
            }
            return status;
        }
        agreed.push_back(n);
    }
    return STATUS_SUCCESS;
}

// A removed node made ready to be enumerated again, back in its place among its parent's
// children.
void PnpManager::Impl::Revive(DeviceNode& node, std::size_t position) {
    std::lock_guard lock(data);
    node.state_ = DeviceState::Enumerated;
    node.start_status_ = STATUS_SUCCESS;
    node.surprise_removed_ = false;
    node.relations_invalid_ = false;
    if (node.parent_ != nullptr) {
        auto& siblings = node.parent_->children_;
        siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(
                                               std::min(position, siblings.size())),
                        &node);
    }
}

// SURPRISE_REMOVAL goes only to Started or Stopped nodes, then FinishRemoval sends REMOVE to every
// live node of the subtree.
void PnpManager::Impl::SurpriseRemove(DeviceNode& node) {
    const std::vector<DeviceNode*> subtree = Subtree(node);
    for (DeviceNode* n : subtree) {
        if (n->state_ == DeviceState::Started || n->state_ == DeviceState::Stopped) {
            SendPnp(*n, IRP_MN_SURPRISE_REMOVAL);
            n->surprise_removed_ = true;
        }
    }
    FinishRemoval(subtree);
}

// REMOVE is sent outside the data lock, then the node is marked Removed and unlinked from its
// parent. This relies on each live node appearing in its parent's children_.
void PnpManager::Impl::FinishRemoval(const std::vector<DeviceNode*>& subtree) {
    for (DeviceNode* n : subtree) {
        SendPnp(*n, IRP_MN_REMOVE_DEVICE);
        std::lock_guard lock(data);
        n->state_ = DeviceState::Removed;
        if (n->parent_ != nullptr) {
            auto& siblings = n->parent_->children_;
            siblings.erase(std::find(siblings.begin(), siblings.end(), n));
        }
    }
    // The children's device objects go with their parent's removal, so the references are
    // dropped once the whole subtree is removed.
    for (DeviceNode* n : subtree) ObDereferenceObject(n->pdo_);
}

// Each pass takes the first flagged Started node and clears its flag under the lock, then queries
// outside the lock, because QueryRelations can flag or add nodes. Passes repeat until none is
// left. Flags on nodes that are not Started stay set.
void PnpManager::Impl::ProcessPending() {
    for (;;) {
        DeviceNode* next = nullptr;
        {
            std::lock_guard lock(data);
            for (auto& node : nodes) {
                if (node->relations_invalid_ && node->state_ == DeviceState::Started) {
                    node->relations_invalid_ = false;
                    next = node.get();
                    break;
                }
            }
        }
        if (next == nullptr) return;
        QueryRelations(*next);
    }
}

// Takes no lock itself; every caller already holds data.
DeviceNode* PnpManager::Impl::LiveNodeOf(PDEVICE_OBJECT pdo) const {
    for (const auto& node : nodes) {
        if (node->pdo_ == pdo && node->state_ != DeviceState::Removed) return node.get();
    }
    return nullptr;
}

PnpManager::PnpManager(Kernel& kernel) : impl_(std::make_unique<Impl>(kernel)) {}

PnpManager::~PnpManager() = default;

// The Services key is created before DriverEntry runs so the driver can open it. path must outlive
// the call because registry_path points into it. The out parameter is written only on success.
NTSTATUS PnpManager::LoadDriver(std::string_view service, PDRIVER_INITIALIZE entry,
                                PDRIVER_OBJECT* driver) {
    RequireIrqlAtMost(PASSIVE_LEVEL, "PnpManager::LoadDriver");
    std::lock_guard operation(impl_->operation);
    const std::u16string service16 = Utf8ToUtf16(service);
    PDRIVER_OBJECT object =
        impl_->kernel.Objects().CreateDriver(u"\\Driver\\" + service16, service16);
    object->DriverInit = entry;
    impl_->kernel.Registry().CreateKey(kServicesRoot + std::string(service));
    std::u16string path = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\" + service16;
    UNICODE_STRING registry_path;
    RtlInitUnicodeString(&registry_path, path.c_str());
    const NTSTATUS status = entry(object, &registry_path);
    if (CurrentThread().irql != PASSIVE_LEVEL)
        WdmBugCheck("DriverEntry returned above PASSIVE_LEVEL");
    if (!NT_SUCCESS(status)) {
        impl_->kernel.Objects().DeleteDriver(object);
        return status;
    }
    if (driver != nullptr) *driver = object;
    return status;
}

NTSTATUS PnpManager::UnloadDriver(PDRIVER_OBJECT driver) {
    RequireIrqlAtMost(PASSIVE_LEVEL, "PnpManager::UnloadDriver");
    std::lock_guard operation(impl_->operation);
    // Refuses while any device object exists, and nothing is called or changed in that case.
    if (driver->DeviceObject != nullptr) return STATUS_DEVICE_BUSY;
    if (driver->DriverUnload != nullptr) driver->DriverUnload(driver);
    for (auto& entry : impl_->installed) {
        // Devices matched to these entries later run raw.
        if (entry.driver == driver) entry.driver = nullptr;
    }
    impl_->kernel.Objects().DeleteDriver(driver);
    return STATUS_SUCCESS;
}

void PnpManager::Install(std::string_view id, std::string_view device_class,
                         PDRIVER_OBJECT driver) {
    std::lock_guard operation(impl_->operation);
    // Lower-cased to match FindInstall. Duplicate IDs are kept, and the earliest entry wins.
    impl_->installed.push_back({AsciiLower(id), std::string(device_class), driver});
}

// The node keeps this reference, which FinishRemoval later drops. The node is returned even if its
// start failed and it is now Removed.
DeviceNode* PnpManager::AddRootDevice(PDEVICE_OBJECT pdo) {
    RequireIrqlAtMost(PASSIVE_LEVEL, "PnpManager::AddRootDevice");
    std::lock_guard operation(impl_->operation);
    ObReferenceObject(pdo);
    DeviceNode* node = impl_->NewNode(pdo, nullptr);
    impl_->Enumerate(*node);
    impl_->ProcessPending();
    return node;
}

// On a veto nothing is removed, but pending relation queries are still processed.
NTSTATUS PnpManager::RemoveDevice(DeviceNode* node) {
    RequireIrqlAtMost(PASSIVE_LEVEL, "PnpManager::RemoveDevice");
    std::lock_guard operation(impl_->operation);
    const std::vector<DeviceNode*> subtree = impl_->Subtree(*node);
    const NTSTATUS status = impl_->QueryRemove(subtree);
    if (NT_SUCCESS(status)) impl_->FinishRemoval(subtree);
    impl_->ProcessPending();
    return status;
}

NTSTATUS PnpManager::RestartDevice(DeviceNode* node) {
    RequireIrqlAtMost(PASSIVE_LEVEL, "PnpManager::RestartDevice");
    std::lock_guard operation(impl_->operation);
    if (node->state_ != DeviceState::Started && node->state_ != DeviceState::Stopped) {
        return STATUS_INVALID_DEVICE_STATE;
    }
    // The node's position is recorded before FinishRemoval unlinks it from its parent.
    const std::vector<DeviceNode*> subtree = impl_->Subtree(*node);
    NTSTATUS status = impl_->QueryRemove(subtree);
    if (!NT_SUCCESS(status)) {
        impl_->ProcessPending();
        return status;
    }
    DeviceNode* parent = node->parent_;
    std::size_t position = 0;
    if (parent != nullptr) {
        const auto& siblings = parent->children_;
        position = static_cast<std::size_t>(
            std::find(siblings.begin(), siblings.end(), node) - siblings.begin());
    } else {
        // FinishRemoval drops the node's reference, and a root device gets no relations answer to
        // supply a new one, so one is taken here first.
        ObReferenceObject(node->pdo_);  // the root bus goes on reporting it
    }
    impl_->FinishRemoval(subtree);
    if (parent == nullptr) {
        impl_->Revive(*node, 0);
        impl_->Enumerate(*node);
    } else if (parent->state_ == DeviceState::Started) {
        impl_->reviving = node;
        impl_->reviving_position = position;
        impl_->QueryRelations(*parent);
        impl_->reviving = nullptr;
    }
    impl_->ProcessPending();
    // A node left unstarted with a successful start status was never reported again or never
    // started, giving STATUS_NO_SUCH_DEVICE; otherwise the failing start status is returned.
    if (node->state_ == DeviceState::Started) return STATUS_SUCCESS;
    return NT_SUCCESS(node->start_status_) ? STATUS_NO_SUCH_DEVICE : node->start_status_;
}

void PnpManager::SurpriseRemoveDevice(DeviceNode* node) {
    RequireIrqlAtMost(PASSIVE_LEVEL, "PnpManager::SurpriseRemoveDevice");
    std::lock_guard operation(impl_->operation);
    impl_->SurpriseRemove(*node);
    impl_->ProcessPending();
}

// Only Started nodes can be stopped. A veto brings CANCEL_STOP and leaves the state unchanged, and
// STOP_DEVICE's own status is ignored.
NTSTATUS PnpManager::StopDevice(DeviceNode* node) {
    RequireIrqlAtMost(PASSIVE_LEVEL, "PnpManager::StopDevice");
    std::lock_guard operation(impl_->operation);
    if (node->state_ != DeviceState::Started) return STATUS_INVALID_DEVICE_STATE;
    const NTSTATUS status = impl_->SendPnp(*node, IRP_MN_QUERY_STOP_DEVICE);
    if (!NT_SUCCESS(status)) {
        impl_->SendPnp(*node, IRP_MN_CANCEL_STOP_DEVICE);
    } else {
        impl_->SendPnp(*node, IRP_MN_STOP_DEVICE);
        node->state_ = DeviceState::Stopped;
    }
    impl_->ProcessPending();
    return status;
}

NTSTATUS PnpManager::StartDevice(DeviceNode* node) {
    RequireIrqlAtMost(PASSIVE_LEVEL, "PnpManager::StartDevice");
    std::lock_guard operation(impl_->operation);
    if (node->state_ == DeviceState::Started) return STATUS_SUCCESS;
    if (node->state_ == DeviceState::Removed) return STATUS_INVALID_DEVICE_STATE;
    // Enumerated or Stopped nodes go through Start, so a failed start removes the subtree and its
    // status is returned.
    impl_->Start(*node);
    impl_->ProcessPending();
    return node->start_status_;
}

NTSTATUS PnpManager::SendPowerIrp(DeviceNode* node, UCHAR minor_function, POWER_STATE_TYPE type,
                                  POWER_STATE state) {
    RequireIrqlAtMost(PASSIVE_LEVEL, "PnpManager::SendPowerIrp");
    std::lock_guard operation(impl_->operation);
    // No state check is made; the IRP is sent to the current stack top and waited on like a plug
    // and play IRP.
    return impl_->Send(
        node->pdo_, IRP_MJ_POWER, minor_function,
        [&](IO_STACK_LOCATION& s) { SetPowerParameters(s, minor_function, type, state); }, nullptr);
}

void PnpManager::ProcessEvents() {
    std::lock_guard operation(impl_->operation);
    impl_->ProcessPending();
}

// Matches "<device ID>\<instance ID>" case-insensitively, returning the first live node in
// creation order.
DeviceNode* PnpManager::FindDevice(std::string_view instance_path) const {
    std::lock_guard lock(impl_->data);
    const std::string wanted = AsciiLower(instance_path);
    for (const auto& node : impl_->nodes) {
        if (node->state_ != DeviceState::Removed && AsciiLower(node->InstancePath()) == wanted) {
            return node.get();
        }
    }
    return nullptr;
}

DeviceNode* PnpManager::FindByPdo(PDEVICE_OBJECT pdo) const {
    std::lock_guard lock(impl_->data);
    return impl_->LiveNodeOf(pdo);
}

std::vector<DeviceNode*> PnpManager::Devices() const {
    std::lock_guard lock(impl_->data);
    std::vector<DeviceNode*> live;
    for (const auto& node : impl_->nodes) {
        if (node->state_ != DeviceState::Removed) live.push_back(node.get());
    }
    return live;
}

// Only marks the node; the query runs in ProcessPending at the end of the current or next
// operation, or from ProcessEvents.
void PnpManager::InvalidateRelations(PDEVICE_OBJECT pdo) {
    std::lock_guard lock(impl_->data);
    DeviceNode* node = impl_->LiveNodeOf(pdo);
    if (node == nullptr) {
        WdmBugCheck("IoInvalidateDeviceRelations for a device object that is no enumerated PDO");
    }
    node->relations_invalid_ = true;
}

}  // namespace platform::wdm

void IoInvalidateDeviceRelations(PDEVICE_OBJECT pdo, DEVICE_RELATION_TYPE type) {
    platform::wdm::RequireIrqlAtMost(DISPATCH_LEVEL, "IoInvalidateDeviceRelations");
    // Other relation types are accepted and ignored.
    if (type != BusRelations) return;  // the manager queries only bus relations
    platform::wdm::Kernel::Current().Pnp().InvalidateRelations(pdo);
}
