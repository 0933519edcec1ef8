// The PnP manager driving a small test driver through the life of a USB adapter that is at
// the same time the bus of two child devices: enumeration, registry keys, removal, stop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/wdm/tests/fake_usb_device.h"
#include "platform/wdm/tests/hook_driver.h"
#include "platform/wdm/tests/kernel_fixture.h"

namespace platform::wdm::testing {
namespace {

using ::testing::ElementsAre;

// Builds the labels that the fixture's log stores and the tests compare; a minor code missing from
// the table is logged as its decimal number.
std::string MinorName(UCHAR minor) {
    static const std::map<UCHAR, std::string> names = {
        {IRP_MN_START_DEVICE, "START"},
        {IRP_MN_QUERY_REMOVE_DEVICE, "QUERY_REMOVE"},
        {IRP_MN_REMOVE_DEVICE, "REMOVE"},
        {IRP_MN_CANCEL_REMOVE_DEVICE, "CANCEL_REMOVE"},
        {IRP_MN_STOP_DEVICE, "STOP"},
        {IRP_MN_QUERY_STOP_DEVICE, "QUERY_STOP"},
        {IRP_MN_CANCEL_STOP_DEVICE, "CANCEL_STOP"},
        {IRP_MN_QUERY_DEVICE_RELATIONS, "RELATIONS"},
        {IRP_MN_QUERY_CAPABILITIES, "CAPS"},
        {IRP_MN_QUERY_DEVICE_TEXT, "TEXT"},
        {IRP_MN_QUERY_ID, "ID"},
        {IRP_MN_QUERY_PNP_DEVICE_STATE, "STATE"},
        {IRP_MN_QUERY_BUS_INFORMATION, "BUS_INFO"},
        {IRP_MN_SURPRISE_REMOVAL, "SURPRISE"}};
    auto it = names.find(minor);
    return it == names.end() ? std::to_string(minor) : it->second;
}

// A pool copy of `text` (with a second terminator for ID lists).
PWSTR PoolText(std::u16string text, bool list = false) {
    // Appending the terminator inside the string makes the byte count below include it; a list
    // gets a second one, as multi-string ID lists end with an empty entry.
    text += u'\0';
    if (list) text += u'\0';
    // Each char16_t takes two bytes, so u"TEST\CHILD" as a list is 12 units or 24 bytes; the block
    // is handed to whoever receives it in the IRP and is not freed here.
    auto* copy =
        static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, text.size() * 2, PoolTag("Test")));
    std::memcpy(copy, text.data(), text.size() * 2);
    return copy;
}

// Plays a function driver for the USB adapter that also acts as bus driver for two child PDOs,
// recording every PnP IRP each device gets in log_ so the tests can compare the order the manager
// uses.
class PnpTest : public KernelTest {
protected:
    // hooks routes the PDO's IRPs to ChildDispatch; instance is both the instance ID reported and
    // the child's log label; reported decides whether the bus relations list includes it;
    // veto_remove makes the child refuse QUERY_REMOVE.
    struct Child {
        DeviceHooks hooks;
        PDEVICE_OBJECT pdo = nullptr;
        std::u16string instance;
        bool reported = true;
        bool veto_remove = false;
    };

    void SetUp() override {
        ASSERT_EQ(kernel_.Pnp().LoadDriver("adapter", HookDriverEntry, &driver_), STATUS_SUCCESS);
        // Binds the adapter's USB hardware ID to the loaded driver under class MultiportSerial;
        // the child ID gets class Ports with no driver object, which is where the tests later find
        // the Ports software keys.
        kernel_.Pnp().Install("usb\\vid_1234&pid_5678", "MultiportSerial", driver_);
        kernel_.Pnp().Install("TEST\\CHILD", "Ports", nullptr);
        // AddDevice creates the FDO on top of the adapter's PDO and keeps the device it was
        // attached to, since every IRP the FDO does not complete itself is passed to lower_.
        AddDeviceHook() = [this](PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
            fdo_ = MakeDevice(driver, &fdo_hooks_, pdo);
            lower_ = fdo_->DeviceObjectExtension->AttachedTo;
            return STATUS_SUCCESS;
        };
        fdo_hooks_.dispatch = [this](PDEVICE_OBJECT fdo, PIRP irp) {
            return FdoDispatch(fdo, irp);
        };
    }

    // The hook captures this, so it is cleared before the fixture goes away.
    void TearDown() override { AddDeviceHook() = nullptr; }

    // The unload must succeed and leave no pool block behind, including the ID texts and relation
    // lists handed out during enumeration.
    void UnloadWithoutLeaks() {
        EXPECT_EQ(kernel_.Pnp().UnloadDriver(driver_), STATUS_SUCCESS);
        EXPECT_EQ(kernel_.LeakReport(), "");
    }

    // The log entries of one device ("fdo", "0000", "0001"), minor names only.
    std::vector<std::string> LogOf(const std::string& who) const {
        std::vector<std::string> entries;
        for (const auto& [device, minor] : log_) {
            if (device == who) entries.push_back(minor);
        }
        return entries;
    }
    std::vector<std::string> Log() const {
        std::vector<std::string> entries;
        for (const auto& [device, minor] : log_) entries.push_back(device + " " + minor);
        return entries;
    }

    // Skipping the stack location gives the lower driver the same parameters; the lower driver's
    // status is returned without waiting for completion.
    NTSTATUS PassDown(PIRP irp) {
        IoSkipCurrentIrpStackLocation(irp);
        return IoCallDriver(lower_, irp);
    }

    NTSTATUS FdoDispatch(PDEVICE_OBJECT fdo, PIRP irp) {
        const PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
        // Only PnP IRPs are logged; every other major goes straight down.
        if (stack->MajorFunction != IRP_MJ_PNP) return PassDown(irp);
        log_.emplace_back("fdo", MinorName(stack->MinorFunction));
        switch (stack->MinorFunction) {
            case IRP_MN_START_DEVICE: {
                // The lower PDO must finish starting before the FDO acts on the start.
                const NTSTATUS status = ForwardAndWait(lower_, irp);
                // Children are created only on the first successful start, so a start after a stop
                // keeps the same two PDOs.
                if (NT_SUCCESS(status) && children_.empty()) {
                    for (const char16_t* instance : {u"0000", u"0001"}) AddChild(instance);
                    // Invalidating relations on the adapter's PDO makes the manager ask the FDO
                    // for bus relations again, which is the second RELATIONS the first test
                    // expects.
                    IoInvalidateDeviceRelations(lower_, BusRelations);
                }
                return CompleteWith(irp, status);
            }
            case IRP_MN_QUERY_DEVICE_RELATIONS: {
                // Only bus relations are answered here; other relation types go down untouched.
                if (stack->Parameters.QueryDeviceRelations.Type != BusRelations)
                    return PassDown(irp);
                // Room is made for every child, but Count covers only the reported ones; with one
                // of two children unreported the list has space for two and a Count of one.
                auto* relations = static_cast<PDEVICE_RELATIONS>(ExAllocatePoolWithTag(
                    PagedPool, sizeof(DEVICE_RELATIONS) + children_.size() * sizeof(PDEVICE_OBJECT),
                    PoolTag("Test")));
                relations->Count = 0;
                for (auto& child : children_) {
                    if (!child->reported) continue;
                    // Each PDO placed in the list carries its own reference, as a bus driver's
                    // relations list must.
                    ObReferenceObject(child->pdo);
                    relations->Objects[relations->Count++] = child->pdo;
                }
                // The list and the success status are set before passing down so the lower driver
                // sees the answer already filled in.
                irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(relations);
                irp->IoStatus.Status = STATUS_SUCCESS;
                return PassDown(irp);
            }
            case IRP_MN_QUERY_STOP_DEVICE:
                // A veto completes the IRP without passing it down; the manager then follows with
                // CANCEL_STOP.
                if (veto_stop_) return CompleteWith(irp, STATUS_UNSUCCESSFUL);
                irp->IoStatus.Status = STATUS_SUCCESS;
                return PassDown(irp);
            case IRP_MN_REMOVE_DEVICE: {
                irp->IoStatus.Status = STATUS_SUCCESS;
                // The IRP goes down first, and only then is the FDO detached and deleted, so
                // lower_ is still attached while the lower driver handles the removal.
                const NTSTATUS status = PassDown(irp);
                IoDetachDevice(lower_);
                // By now each child has had its own REMOVE, as the removal tests show, so its PDO
                // is deleted here along with the FDO.
                for (auto& child : children_) IoDeleteDevice(child->pdo);
                children_.clear();
                IoDeleteDevice(fdo);
                // Clearing fdo_ keeps a test from reaching the deleted device.
                fdo_ = nullptr;
                return status;
            }
            default:
                irp->IoStatus.Status = STATUS_SUCCESS;
                return PassDown(irp);
        }
    }

    void AddChild(const char16_t* instance) {
        // Children live behind unique_ptr, so the self pointer the dispatch lambda captures stays
        // valid when the vector grows.
        auto child = std::make_unique<Child>();
        child->instance = instance;
        Child* self = child.get();
        child->hooks.dispatch = [this, self](PDEVICE_OBJECT, PIRP irp) {
            return ChildDispatch(*self, irp);
        };
        child->pdo = MakeDevice(driver_, &child->hooks);
        children_.push_back(std::move(child));
    }

    NTSTATUS ChildDispatch(Child& child, PIRP irp) {
        const PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
        if (stack->MajorFunction == IRP_MJ_POWER) {
            // Power IRPs are completed at once and kept out of the log, so the logs hold only PnP
            // traffic.
            PoStartNextPowerIrp(irp);
            return CompleteWith(irp, STATUS_SUCCESS);
        }
        // The instance digits are ASCII, so copying each char16_t into a char gives labels such as
        // "0001".
        log_.emplace_back(std::string(child.instance.begin(), child.instance.end()),
                          MinorName(stack->MinorFunction));
        // Starting from the IRP's current status and information means minors the child does not
        // handle complete with what was there before.
        NTSTATUS status = irp->IoStatus.Status;
        ULONG_PTR information = irp->IoStatus.Information;
        switch (stack->MinorFunction) {
            case IRP_MN_QUERY_ID:
                status = STATUS_SUCCESS;
                switch (stack->Parameters.QueryId.IdType) {
                    // The device ID plus the instance ID make the instance path, which the first
                    // test expects to be TEST\CHILD\0001.
                    case BusQueryDeviceID:
                        information = reinterpret_cast<ULONG_PTR>(PoolText(u"TEST\\CHILD"));
                        break;
                    case BusQueryHardwareIDs:
                        information = reinterpret_cast<ULONG_PTR>(PoolText(u"TEST\\CHILD", true));
                        break;
                    case BusQueryInstanceID:
                        information = reinterpret_cast<ULONG_PTR>(PoolText(child.instance));
                        break;
                    default:
                        // Other ID types keep the status the IRP came with.
                        status = irp->IoStatus.Status;
                        break;
                }
                break;
            case IRP_MN_QUERY_DEVICE_TEXT:
                // Only the description is answered; other text types keep the IRP's status.
                if (stack->Parameters.QueryDeviceText.DeviceTextType == DeviceTextDescription) {
                    status = STATUS_SUCCESS;
                    information = reinterpret_cast<ULONG_PTR>(PoolText(u"Test Port"));
                }
                break;
            case IRP_MN_QUERY_REMOVE_DEVICE:
                // STATUS_DEVICE_BUSY is the status the removal test expects Eject to return after
                // a veto.
                status = child.veto_remove ? STATUS_DEVICE_BUSY : STATUS_SUCCESS;
                break;
            case IRP_MN_START_DEVICE:
            case IRP_MN_QUERY_CAPABILITIES:
            case IRP_MN_CANCEL_REMOVE_DEVICE:
            case IRP_MN_REMOVE_DEVICE:
            case IRP_MN_SURPRISE_REMOVAL:
                status = STATUS_SUCCESS;
                break;
            default:
                break;
        }
        return CompleteWith(irp, status, information);
    }

    DeviceNode* Plug() {
        // Clearing the log first leaves only what this plug produced.
        log_.clear();
        return kernel_.Usb().Plug(usb_);
    }

    FakeUsbDevice usb_;
    PDRIVER_OBJECT driver_ = nullptr;
    DeviceHooks fdo_hooks_;
    // Null again once the FDO has handled REMOVE.
    PDEVICE_OBJECT fdo_ = nullptr;
    // The adapter's PDO, target of PassDown, ForwardAndWait and the relations invalidation.
    PDEVICE_OBJECT lower_ = nullptr;
    std::vector<std::unique_ptr<Child>> children_;
    std::vector<std::pair<std::string, std::string>> log_;
    // When set, the FDO refuses QUERY_STOP.
    bool veto_stop_ = false;
};

TEST_F(PnpTest, TheAdapterAndEachChildAreEnumeratedAndStartedAsTheRealManagerDoes) {
    DeviceNode* adapter = Plug();
    ASSERT_EQ(adapter->State(), DeviceState::Started);
    // The identity queries went to the bus's PDO before AddDevice; the function driver sees
    // START, then the relations once after the start and once for its invalidation.
    EXPECT_THAT(LogOf("fdo"), ElementsAre("START", "STATE", "RELATIONS", "RELATIONS"));
    EXPECT_THAT(LogOf("0001"), ElementsAre("ID", "ID", "ID", "ID", "CAPS", "TEXT", "TEXT",
                                           "BUS_INFO", "START", "STATE", "RELATIONS"));
    ASSERT_EQ(adapter->Children().size(), 2u);
    const DeviceNode* port = adapter->Children()[1];
    EXPECT_EQ(port->InstancePath(), "TEST\\CHILD\\0001");
    EXPECT_EQ(port->State(), DeviceState::Started);
    EXPECT_EQ(port->Description(), "Test Port");
    // The lowercased path still finds the first child, so lookup by instance path ignores case.
    EXPECT_EQ(kernel_.Pnp().FindDevice("test\\child\\0000"), adapter->Children()[0]);

    std::string value;
    EXPECT_EQ(store_.GetString("HKLM\\Enum\\TEST\\CHILD\\0001", "Driver", &value),
              registry::Status::Ok);
    // The software key index counts devices per class as the test expects: the adapter is
    // MultiportSerial's first device and gets 0000, this child is Ports' second and gets 0001.
    EXPECT_EQ(value, "Ports\\0001");
    EXPECT_EQ(store_.GetString("HKLM\\Enum\\TEST\\CHILD\\0001", "Class", &value),
              registry::Status::Ok);
    EXPECT_EQ(value, "Ports");
    EXPECT_TRUE(store_.KeyExists("HKLM\\System\\CurrentControlSet\\Services\\Class\\Ports\\0001"));
    EXPECT_EQ(store_.GetString(adapter->InstanceKey(), "Driver", &value), registry::Status::Ok);
    EXPECT_EQ(value, "MultiportSerial\\0000");

    // The adapter is unplugged before unloading, since a driver that still has devices is not
    // unloaded.
    kernel_.Usb().Unplug(adapter);
    UnloadWithoutLeaks();
}

TEST_F(PnpTest, DeviceRegistryKeysAreTheInstanceAndSoftwareKeysOfAnEnumeratedDevice) {
    DeviceNode* adapter = Plug();
    HANDLE key;
    ASSERT_EQ(
        IoOpenDeviceRegistryKey(children_[1]->pdo, PLUGPLAY_REGKEY_DRIVER, KEY_ALL_ACCESS, &key),
        STATUS_SUCCESS);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"RegUsbRxPktSize");
    ULONG size = 4096;
    EXPECT_EQ(ZwSetValueKey(key, &name, 0, REG_DWORD, &size, sizeof size), STATUS_SUCCESS);
    ZwClose(key);
    std::uint32_t stored = 0;
    EXPECT_EQ(store_.GetDword("HKLM\\System\\CurrentControlSet\\Services\\Class\\Ports\\0001",
                              "RegUsbRxPktSize", &stored),
              registry::Status::Ok);
    EXPECT_EQ(stored, 4096u);

    ASSERT_EQ(IoOpenDeviceRegistryKey(children_[0]->pdo, PLUGPLAY_REGKEY_DEVICE, KEY_READ, &key),
              STATUS_SUCCESS);
    RtlInitUnicodeString(&name, u"Driver");
    // 64 bytes hold the 12-byte fixed part of a partial record plus "Ports\0000" with its
    // terminator, 22 bytes.
    alignas(8) UCHAR buffer[64];
    ULONG length;
    EXPECT_EQ(
        ZwQueryValueKey(key, &name, KeyValuePartialInformation, buffer, sizeof buffer, &length),
        STATUS_SUCCESS);
    ZwClose(key);
    // The FDO is not a PDO the manager enumerated, so it has no device registry keys to open.
    EXPECT_EQ(IoOpenDeviceRegistryKey(fdo_, PLUGPLAY_REGKEY_DRIVER, KEY_READ, &key),
              STATUS_INVALID_DEVICE_REQUEST);

    kernel_.Usb().Unplug(adapter);
    UnloadWithoutLeaks();
}

TEST_F(PnpTest, OrderlyRemovalAsksEveryDeviceFirstAndAVetoCancelsIt) {
    DeviceNode* adapter = Plug();
    children_[1]->veto_remove = true;
    log_.clear();
    EXPECT_EQ(kernel_.Usb().Eject(adapter), STATUS_DEVICE_BUSY);
    // Child 0000 had agreed and gets CANCEL_REMOVE; child 0001, which refused, gets none, and the
    // FDO is never asked.
    EXPECT_THAT(Log(), ElementsAre("0000 QUERY_REMOVE", "0001 QUERY_REMOVE", "0000 CANCEL_REMOVE"));
    EXPECT_EQ(adapter->State(), DeviceState::Started);

    children_[1]->veto_remove = false;
    log_.clear();
    EXPECT_EQ(kernel_.Usb().Eject(adapter), STATUS_SUCCESS);
    // Children are asked and removed before their parent, and the parent's REMOVE comes last.
    EXPECT_THAT(Log(), ElementsAre("0000 QUERY_REMOVE", "0001 QUERY_REMOVE", "fdo QUERY_REMOVE",
                                   "0000 REMOVE", "0001 REMOVE", "fdo REMOVE"));
    EXPECT_EQ(adapter->State(), DeviceState::Removed);
    EXPECT_FALSE(adapter->SurpriseRemoved());
    UnloadWithoutLeaks();
}

TEST_F(PnpTest, SurpriseRemovalTellsEveryDeviceBeforeRemovingIt) {
    DeviceNode* adapter = Plug();
    const DeviceNode* port = adapter->Children()[0];
    log_.clear();
    // Pulling the plug before the unplug is what makes the manager send SURPRISE instead of asking
    // QUERY_REMOVE.
    usb_.PullPlug();
    kernel_.Usb().Unplug(adapter);
    EXPECT_THAT(Log(), ElementsAre("0000 SURPRISE", "0001 SURPRISE", "fdo SURPRISE", "0000 REMOVE",
                                   "0001 REMOVE", "fdo REMOVE"));
    EXPECT_EQ(port->State(), DeviceState::Removed);
    EXPECT_TRUE(port->SurpriseRemoved());
    EXPECT_TRUE(kernel_.Pnp().Devices().empty());
    UnloadWithoutLeaks();
}

TEST_F(PnpTest, AStopForRebalancingCanBeVetoedAndTheDeviceStartsAgain) {
    DeviceNode* adapter = Plug();
    veto_stop_ = true;
    log_.clear();
    EXPECT_EQ(kernel_.Pnp().StopDevice(adapter), STATUS_UNSUCCESSFUL);
    // Only the FDO sees the stop queries; the children are not asked.
    EXPECT_THAT(Log(), ElementsAre("fdo QUERY_STOP", "fdo CANCEL_STOP"));
    EXPECT_EQ(adapter->State(), DeviceState::Started);

    veto_stop_ = false;
    log_.clear();
    EXPECT_EQ(kernel_.Pnp().StopDevice(adapter), STATUS_SUCCESS);
    EXPECT_THAT(Log(), ElementsAre("fdo QUERY_STOP", "fdo STOP"));
    EXPECT_EQ(adapter->State(), DeviceState::Stopped);
    EXPECT_EQ(kernel_.Pnp().StartDevice(adapter), STATUS_SUCCESS);
    EXPECT_EQ(adapter->State(), DeviceState::Started);
    // Starting again does not add children because the FDO creates them only when it has none.
    EXPECT_EQ(adapter->Children().size(), 2u);

    kernel_.Usb().Unplug(adapter);
    UnloadWithoutLeaks();
}

TEST_F(PnpTest, AChildNoLongerReportedIsRemovedBySurprise) {
    DeviceNode* adapter = Plug();
    children_[1]->reported = false;
    log_.clear();
    IoInvalidateDeviceRelations(lower_, BusRelations);
    EXPECT_TRUE(log_.empty());  // outside a PnP operation the query waits for the manager
    kernel_.Pnp().ProcessEvents();
    // The missing child gets SURPRISE then REMOVE; the adapter and the other child get nothing.
    EXPECT_THAT(Log(), ElementsAre("fdo RELATIONS", "0001 SURPRISE", "0001 REMOVE"));
    EXPECT_EQ(adapter->Children().size(), 1u);

    kernel_.Usb().Unplug(adapter);
    UnloadWithoutLeaks();
}

TEST_F(PnpTest, APluggedAgainDeviceKeepsItsKeysAndADriverWithDevicesStaysLoaded) {
    DeviceNode* adapter = Plug();
    // The adapter still has its device, so the unload is refused.
    EXPECT_EQ(kernel_.Pnp().UnloadDriver(driver_), STATUS_DEVICE_BUSY);
    store_.SetValue("HKLM\\System\\CurrentControlSet\\Services\\Class\\Ports\\0001", "PortOption",
                    std::uint32_t{9});
    kernel_.Usb().Unplug(adapter);

    adapter = Plug();
    EXPECT_EQ(adapter->InstancePath(), "USB\\VID_1234&PID_5678\\0001");
    EXPECT_EQ(adapter->Children()[1]->SoftwareKey(),
              "HKLM\\System\\CurrentControlSet\\Services\\Class\\Ports\\0001");
    // Two subkeys under Class\Ports after the second plug means the children reused their software
    // keys and none were added.
    EXPECT_EQ(store_.SubKeys("HKLM\\System\\CurrentControlSet\\Services\\Class\\Ports").size(), 2u);
    kernel_.Usb().Unplug(adapter);
    UnloadWithoutLeaks();
}

}  // namespace
}  // namespace platform::wdm::testing
