// Power requests: the ports accept everything; the adapter follows system transitions
// with device requests, moves between D0 and D3 and refuses queries it cannot wake from.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/wdm/power_manager.h"
#include "usbqsd/dispatch.h"
#include "usbqsd/tests/driver_fixture.h"

namespace usbqsd::testing {
namespace {

using platform::wdm::DeviceNode;

class PowerTest : public DriverTest {
protected:
    void SetUp() override {
        store_->SetValue(kPortsKey, "DebugLevel", platform::registry::Value(std::uint32_t{3}));
        adapter_ = PlugAdapter();
        fdo_ = Adapter(adapter_);
    }
    NTSTATUS Send(DeviceNode* node, UCHAR minor, POWER_STATE_TYPE type, ULONG state) {
        POWER_STATE power;
        power.DeviceState = static_cast<DEVICE_POWER_STATE>(state);
        const NTSTATUS status = Kernel().Pnp().SendPowerIrp(node, minor, type, power);
        Kernel().DrainWorkItems();  // the device requests the adapter asked for
        return status;
    }
    NTSTATUS SetDevice(ULONG state) {
        return Send(adapter_, IRP_MN_SET_POWER, DevicePowerState, state);
    }
    NTSTATUS SetSystem(ULONG state) {
        return Send(adapter_, IRP_MN_SET_POWER, SystemPowerState, state);
    }

    DeviceNode* adapter_ = nullptr;
    FDO_CONTEXT* fdo_ = nullptr;
};

TEST_F(PowerTest, PortsAcceptEveryPowerRequestAtOnce) {
    const UCHAR minors[] = {IRP_MN_WAIT_WAKE, IRP_MN_POWER_SEQUENCE, IRP_MN_SET_POWER,
                            IRP_MN_QUERY_POWER, 0x17};
    for (DeviceNode* port : adapter_->Children()) {
        for (UCHAR minor : minors) {
            SCOPED_TRACE(minor);
            EXPECT_EQ(Send(port, minor, DevicePowerState, PowerDeviceD3), STATUS_SUCCESS);
        }
    }
    EXPECT_EQ(fdo_->DevicePowerState, static_cast<ULONG>(PowerDeviceD0));
}

TEST_F(PowerTest, DeviceRequestsMoveTheAdapterBetweenD0AndD3) {
    EXPECT_EQ(SetDevice(PowerDeviceD3), STATUS_SUCCESS);
    EXPECT_EQ(fdo_->DevicePowerState, static_cast<ULONG>(PowerDeviceD3));
    EXPECT_EQ(fdo_->WaitWakeIrp, nullptr);  // the adapter reports no wake capability

    Debug().Clear();
    EXPECT_EQ(SetDevice(PowerDeviceD0), STATUS_SUCCESS);
    EXPECT_EQ(fdo_->DevicePowerState, static_cast<ULONG>(PowerDeviceD0));
    EXPECT_EQ(fdo_->WakeFeatureIrp, nullptr);  // the remote-wake request completed

    EXPECT_TRUE(Debug().Contains("RemoteSetFeature() calling USBD"));

    // Already in D0: passed down without another remote-wake request.
    Debug().Clear();
    EXPECT_EQ(SetDevice(PowerDeviceD0), STATUS_SUCCESS);
    EXPECT_TRUE(Debug().Contains("Already in requested power state"));
    EXPECT_FALSE(Debug().Contains("RemoteSetFeature"));
}

TEST_F(PowerTest, QueriesDeeperThanTheWakeStateAreRefusedWhileWakeIsArmed) {
    ASSERT_TRUE(fdo_->WakeArmed);
    ASSERT_EQ(fdo_->DeviceWake, 0u);
    EXPECT_EQ(Send(adapter_, IRP_MN_QUERY_POWER, DevicePowerState, PowerDeviceD3),
              STATUS_INVALID_DEVICE_STATE);
    fdo_->WakeArmed = 0;
    EXPECT_EQ(Send(adapter_, IRP_MN_QUERY_POWER, DevicePowerState, PowerDeviceD3), STATUS_SUCCESS);
}

TEST_F(PowerTest, SystemTransitionsRequestDeviceStatesAsDesigned) {
    // Sleeping state 4 from D0: not below D0, wake armed, beyond DeviceWake: no request.
    EXPECT_EQ(SetSystem(PowerSystemSleeping3), STATUS_SUCCESS);
    EXPECT_EQ(fdo_->DevicePowerState, static_cast<ULONG>(PowerDeviceD0));

    // Without wake armed the same transition powers the adapter down.
    fdo_->WakeArmed = 0;
    EXPECT_EQ(SetSystem(PowerSystemSleeping3), STATUS_SUCCESS);
    EXPECT_EQ(fdo_->DevicePowerState, static_cast<ULONG>(PowerDeviceD3));

    // Back to working from D3: D0 is requested.
    fdo_->WakeArmed = 1;
    EXPECT_EQ(SetSystem(PowerSystemWorking), STATUS_SUCCESS);
    EXPECT_EQ(fdo_->DevicePowerState, static_cast<ULONG>(PowerDeviceD0));
}

TEST_F(PowerTest, ThePowerManagerAsksEveryDeviceBeforeItSleeps) {
    platform::wdm::PowerManager power(Kernel().Pnp());
    // The armed adapter refuses, so nothing goes to sleep.
    EXPECT_EQ(power.SetSystemPowerState(PowerSystemSleeping1), STATUS_INVALID_DEVICE_STATE);
    Kernel().DrainWorkItems();
    EXPECT_EQ(fdo_->DevicePowerState, static_cast<ULONG>(PowerDeviceD0));

    fdo_->WakeArmed = 0;
    EXPECT_EQ(power.SetSystemPowerState(PowerSystemSleeping1), STATUS_SUCCESS);
    Kernel().DrainWorkItems();
    EXPECT_EQ(fdo_->DevicePowerState, static_cast<ULONG>(PowerDeviceD3));
    EXPECT_EQ(power.SetSystemPowerState(PowerSystemWorking), STATUS_SUCCESS);
    Kernel().DrainWorkItems();
    EXPECT_EQ(fdo_->DevicePowerState, static_cast<ULONG>(PowerDeviceD0));
}

TEST_F(PowerTest, WaitWakeIsArmedOnlyWhenTheAdapterCanWakeTheSystem) {
    EXPECT_EQ(SerialSendWaitWake(fdo_), STATUS_INVALID_DEVICE_STATE);  // no wake states

    // With wake states the way to D3 arms a wait-wake; the bus cannot wait, so it ends
    // unsuccessfully and the adapter stays down.
    fdo_->SystemWake = PowerSystemSleeping1;
    fdo_->DeviceWake = PowerDeviceD2;
    EXPECT_EQ(SetDevice(PowerDeviceD3), STATUS_SUCCESS);
    EXPECT_TRUE(Debug().Contains("DispatchPower(): Got IRP_MN_WAIT_WAKE Irp"));
    EXPECT_EQ(fdo_->WaitWakeIrp, nullptr);
    EXPECT_EQ(fdo_->DevicePowerState, static_cast<ULONG>(PowerDeviceD3));
}

}  // namespace
}  // namespace usbqsd::testing
