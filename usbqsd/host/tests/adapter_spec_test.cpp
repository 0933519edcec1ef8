// --simulate: what a user may write, and the messages for what is not an adapter.
#include "usbqsd/host/adapter_spec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "usbqsd/host/host_options.h"

namespace usbqsd::host {
namespace {

using Kind = FarEndSpec::Kind;
using platform::usbsim::ChipVariant;
using testing::HasSubstr;

// ends[i] belongs to UART i+1. The third UART's null-modem:4 names UART 4, and UART 4's
// null-modem:3 names it back.
TEST(AdapterSpecTest, AdaptersWithTheirFarEndsInUartOrder) {
    const AdapterSpec quad =
        ParseAdapterSpec("quad:loopback,tty:/dev/pts/7,null-modem:4,null-modem:3");
    EXPECT_EQ(quad.variant, ChipVariant::FourPort);
    ASSERT_EQ(quad.ends.size(), 4u);
    EXPECT_EQ(quad.ends[0].kind, Kind::Loopback);
    EXPECT_EQ(quad.ends[1].kind, Kind::Tty);
    EXPECT_EQ(quad.ends[1].device, "/dev/pts/7");
    EXPECT_EQ(quad.ends[2].kind, Kind::NullModem);
    EXPECT_EQ(quad.ends[2].other, 4);

    // One-wire models joined by '+' come out as a list in their written order. text keeps the spec
    // exactly as the user wrote it.
    const AdapterSpec dual = ParseAdapterSpec("dual:onewire:ds1923+type0");
    EXPECT_EQ(dual.variant, ChipVariant::TwoPort);
    ASSERT_EQ(dual.ends.size(), 2u);
    EXPECT_EQ(dual.ends[0].models, (std::vector<std::string>{"ds1923", "type0"}));
    EXPECT_EQ(dual.ends[1].kind, Kind::None) << "UARTs not named have an open line";
    EXPECT_EQ(dual.text, "dual:onewire:ds1923+type0");

    // A bare variant gives one default end per UART, the same open line that unnamed UARTs get.
    EXPECT_EQ(ParseAdapterSpec("quad").ends, std::vector<FarEndSpec>(4));
}

// Each case pairs a spec with a piece of the message it must raise. Matching a substring leaves
// the wording around that piece free to change.
TEST(AdapterSpecTest, WhatIsNoAdapterIsRefusedSayingWhy) {
    const struct {
        const char* spec;
        const char* message;
    } cases[] = {
        {"octo", "quad or dual"},
        {"dual:none,none,none", "has 2 UARTs"},
        {"quad:modem", "\"modem\" is no far end"},
        {"quad:loopback:1", "\"loopback:1\" is no far end"},
        {"quad:null-modem:5", "1 to 4"},
        {"quad:null-modem:2", "needs UART 2 to name it back"},
        {"quad:null-modem:1", "needs UART 1"},
        {"quad:onewire:ds1924", "ds1924"},
        {"quad:onewire:", "is no far end"},
        {"quad:tty:", "is no far end"},
    };
    for (const auto& c : cases) {
        try {
            ParseAdapterSpec(c.spec);
            // ADD_FAILURE rather than an assertion, so that every case is tried in one run and
            // each accepted spec is named.
            ADD_FAILURE() << c.spec << " was taken";
        } catch (const std::invalid_argument& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.spec;
        }
    }
}

// --simulate may be repeated, and the adapters keep their order. Each option is taken both as
// "--opt value" and as "--opt=value".
TEST(AdapterSpecTest, TheCommandLineTakesAdaptersAndFolders) {
    const HostOptions options = ParseHostOptions(
        {"--simulate", "quad:loopback", "--simulate=dual", "--run-dir", "/tmp/r",
         "--registry=/tmp/reg.db", "--emulator-speed", "60", "--serial-devices", "/tmp/dev"});
    ASSERT_EQ(options.adapters.size(), 2u);
    EXPECT_EQ(options.adapters[1].variant, ChipVariant::TwoPort);
    EXPECT_EQ(options.run_dir, "/tmp/r");
    EXPECT_EQ(options.registry, "/tmp/reg.db");
    EXPECT_EQ(options.emulator_speed, 60);
    EXPECT_EQ(options.serial_devices, "/tmp/dev");
    // With no options at all, the host gets one quad adapter and looks for serial devices under
    // /dev.
    EXPECT_EQ(ParseHostOptions({}).adapters.size(), 1u) << "one quad adapter by default";
    EXPECT_EQ(ParseHostOptions({}).serial_devices, "/dev");
    // The cases are: an option missing its value, an unknown option, a fractional emulator speed,
    // --help given a value, and an empty --serial-devices. bad[0] names the failing case.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--run-dir"},
                                                {"--speed"},
                                                {"--emulator-speed", "0.5"},
                                                {"--help=yes"},
                                                {"--serial-devices="}}) {
        EXPECT_THROW(ParseHostOptions(bad), std::invalid_argument) << bad[0];
    }
}

}  // namespace
}  // namespace usbqsd::host
