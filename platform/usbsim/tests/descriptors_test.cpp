// The chip as enumeration sees it: descriptors, configuration, and the port count
// register that tells the four-port chip from the two-port one.
#include <gtest/gtest.h>

#include "platform/usbsim/tests/chip_fixture.h"

namespace platform::usbsim::testing {
namespace {

struct Endpoint {
    std::uint8_t address;
    std::uint8_t type;  // 2 bulk, 3 interrupt
    bool operator==(const Endpoint&) const = default;
};

// Walks a configuration descriptor: its endpoints in order, checking the lengths add up.
std::vector<Endpoint> Endpoints(const std::vector<std::uint8_t>& config) {
    std::vector<Endpoint> endpoints;
    EXPECT_GE(config.size(), 9u);
    EXPECT_EQ(config[0], 9);
    // wTotalLength is little-endian in bytes 2 and 3. With one 9-byte interface and nine 7-byte
    // endpoints it comes to 9 + 9 + 63 = 81.
    EXPECT_EQ(static_cast<std::size_t>(config[2] | config[3] << 8), config.size())
        << "wTotalLength";
    std::size_t at = 0;
    int interfaces = 0;
    // The loop needs both the length and type bytes of the next descriptor. A single trailing byte
    // ends it and then fails the at == size check.
    while (at + 1 < config.size()) {
        const std::uint8_t length = config[at];
        EXPECT_GE(length, 2);
        EXPECT_LE(at + length, config.size());
        // The walk stops on a length below 2, which would never advance, or on one that runs past
        // the end.
        if (length < 2 || at + length > config.size()) break;
        // Type 4 is an interface descriptor, and byte 4 is its bNumEndpoints.
        if (config[at + 1] == 0x04) {
            ++interfaces;
            EXPECT_EQ(config[at + 4], 9) << "bNumEndpoints";
        }
        // Type 5 is an endpoint descriptor; bytes 2 and 3 are its address and attributes.
        if (config[at + 1] == 0x05) endpoints.push_back({config[at + 2], config[at + 3]});
        at += length;
    }
    EXPECT_EQ(at, config.size());
    EXPECT_EQ(interfaces, 1);
    return endpoints;
}

class DescriptorsTest : public ChipTest, public ::testing::WithParamInterface<ChipVariant> {
protected:
    // GetParam is available in the constructor, so the chip is built as the variant under test.
    DescriptorsTest() : ChipTest(GetParam()) {}
};

TEST_P(DescriptorsTest, NinePipesInEndpointOrderAndPortCountInRegister7) {
    // Bit 7 of an address marks IN. The ports come in pairs from 0x81/0x02 up to 0x87/0x08,
    // followed by the interrupt endpoint 0x89.
    const std::vector<Endpoint> expected = {{0x81, 2}, {0x02, 2}, {0x83, 2}, {0x04, 2}, {0x85, 2},
                                            {0x06, 2}, {0x87, 2}, {0x08, 2}, {0x89, 3}};
    EXPECT_EQ(Endpoints(chip_.ConfigurationDescriptor()), expected);

    const std::vector<std::uint8_t> device = chip_.DeviceDescriptor();
    ASSERT_EQ(device.size(), 18u);
    // Type 1 is the device descriptor, and byte 17 is bNumConfigurations.
    EXPECT_EQ(device[1], 0x01);
    EXPECT_EQ(device[17], 1) << "one configuration";

    const bool four = GetParam() == ChipVariant::FourPort;
    const std::uint8_t port_count_bit = four ? 0x01 : 0x00;
    // Device register 7 holds the port count bit.
    EXPECT_EQ(chip_.Control(DeviceReadRequest(7)).data, std::vector<std::uint8_t>{port_count_bit});
    // The two-port variant exposes only UARTs 1 and 3.
    EXPECT_EQ(chip_.Uarts(), four ? std::vector<int>({1, 2, 3, 4}) : std::vector<int>({1, 3}));
}

TEST_P(DescriptorsTest, GetDescriptorAnswersUpToTheRequestedLength) {
    const std::vector<std::uint8_t> config = chip_.ConfigurationDescriptor();
    // This is GET_DESCRIPTOR (request 6) for type 2, the configuration, in the high byte of
    // wValue. It asks for only the 9-byte header.
    const TransferResult head = chip_.Control({0x80, 6, 0x0200, 0, 9});
    EXPECT_EQ(head.status, UsbStatus::Ok);
    EXPECT_EQ(head.data, std::vector<std::uint8_t>(config.begin(), config.begin() + 9));
    // A wLength of 0x209 exceeds the descriptor, so exactly the whole descriptor comes back.
    const TransferResult whole = chip_.Control({0x80, 6, 0x0200, 0, 0x209});
    EXPECT_EQ(whole.data, config);
    EXPECT_EQ(chip_.Control({0x80, 6, 0x0100, 0, 64}).data, chip_.DeviceDescriptor());
    // The chip has no string descriptors (type 3), so the request stalls.
    EXPECT_EQ(chip_.Control({0x80, 6, 0x0300, 0, 64}).status, UsbStatus::Stall) << "strings";
}

TEST_P(DescriptorsTest, MissingUartsStallOnTheTwoPortChip) {
    const bool four = GetParam() == ChipVariant::FourPort;
    for (const int uart : {2, 4}) {
        const UsbStatus expected = four ? UsbStatus::Ok : UsbStatus::Stall;
        // Register 7 is the scratch register, so this read and write change nothing else on a
        // present port.
        EXPECT_EQ(chip_.Control(UartReadRequest(uart, 7)).status, expected) << uart;
        EXPECT_EQ(chip_.Control(UartWriteRequest(uart, 7, 1)).status, expected) << uart;
        EXPECT_EQ(chip_.BulkOut(chip::BulkOutEndpoint(uart), std::vector<std::uint8_t>{1}).status,
                  four ? UsbStatus::Ok : UsbStatus::Stall);
        // A present port with nothing received naks the IN; only a missing port stalls.
        EXPECT_EQ(chip_.BulkIn(chip::BulkInEndpoint(uart), 64).status,
                  four ? UsbStatus::Nak : UsbStatus::Stall);
    }
    // UART 3 exists on both variants.
    EXPECT_EQ(chip_.Control(UartReadRequest(3, 7)).status, UsbStatus::Ok);
}

INSTANTIATE_TEST_SUITE_P(Variants, DescriptorsTest,
                         ::testing::Values(ChipVariant::FourPort, ChipVariant::TwoPort),
                         [](const auto& info) {
                             return info.param == ChipVariant::FourPort ? "FourPort" : "TwoPort";
                         });

TEST(ChipConfigurationTest, DataEndpointsStallUntilConfigured) {
    VirtualClock clock(VirtualClock::Mode::Manual);
    // Unlike ChipTest, this chip is left without SET_CONFIGURATION.
    BridgeChip chip(clock);
    EXPECT_FALSE(chip.Configured());
    EXPECT_EQ(chip.BulkIn(0x81, 64).status, UsbStatus::Stall);
    EXPECT_EQ(chip.InterruptIn(chip::kStatusEndpoint, 8).status, UsbStatus::Stall);
    EXPECT_EQ(chip.Control(DeviceReadRequest(7)).status, UsbStatus::Ok) << "ep0 works at once";

    EXPECT_EQ(chip.Control({0x00, 9, 1, 0, 0}).status, UsbStatus::Ok);
    // GET_CONFIGURATION (request 8) reports the current value 1.
    EXPECT_EQ(chip.Control({0x80, 8, 0, 0, 1}).data, std::vector<std::uint8_t>{1});
    EXPECT_EQ(chip.BulkIn(0x81, 64).status, UsbStatus::Nak);

    // SET_FEATURE (request 3) with feature 1, which is device remote wake-up.
    EXPECT_EQ(chip.Control({0x00, 3, 1, 0, 0}).status, UsbStatus::Ok);  // remote wake-up
    EXPECT_TRUE(chip.RemoteWakeupEnabled());
    // GET_STATUS sets bit 1 when remote wake-up is enabled, so the first byte is 2.
    EXPECT_EQ(chip.Control({0x80, 0, 0, 0, 2}).data, (std::vector<std::uint8_t>{2, 0}));
    EXPECT_EQ(chip.Control({0x00, 9, 2, 0, 0}).status, UsbStatus::Stall) << "no configuration 2";
}

}  // namespace
}  // namespace platform::usbsim::testing
