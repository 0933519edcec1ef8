// The loggers as the device model registry builds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/models/register_logger_models.h"

namespace platform::onewire::models {
namespace {

// Four names with their family codes are expected. Two builds of each, at index 0 and 1, must give
// eight different ROMs, so the index has to change the ROM.
TEST(Registration, EveryLoggerIsRegisteredAndBuiltWithItsOwnRom) {
    std::map<std::string, DeviceModelFactory> registered;
    RegisterLoggerModels([&](std::string name, DeviceModelFactory factory) {
        registered.emplace(std::move(name), std::move(factory));
    });
    const std::map<std::string, std::uint8_t> families{
        {"type0", 0x21}, {"ds1922l", 0x41}, {"ds1922t", 0x41}, {"ds1923", 0x41}};
    // emplace keeps only the first of two equal names, so a duplicate registration shows up here
    // as a smaller count.
    ASSERT_EQ(registered.size(), families.size());

    platform::VirtualClock clock;
    std::set<Rom> roms;
    for (const auto& [name, family] : families) {
        SCOPED_TRACE(name);
        for (int index : {0, 1}) {
            const auto device = registered.at(name)({&clock, index, 1.0, {}});
            EXPECT_EQ(device->RomCode()[0], family);
            // The CRC-8 over all eight ROM bytes, CRC byte included, comes out 0 when the stored
            // CRC matches the first seven.
            EXPECT_EQ(Crc8(device->RomCode()), 0);
            roms.insert(device->RomCode());
        }
    }
    EXPECT_EQ(roms.size(), 8u);
}

TEST(Registration, UnusableStateFileReachesTheCallerAsRuntimeError) {
    std::map<std::string, DeviceModelFactory> registered;
    RegisterLoggerModels([&](std::string name, DeviceModelFactory factory) {
        registered.emplace(std::move(name), std::move(factory));
    });
    const auto path = std::filesystem::temp_directory_path() / "registration_test_not_a_state";
    // The temporary stream is closed at the end of this statement, before the factory reads the
    // file.
    std::ofstream(path) << "something else";
    platform::VirtualClock clock;
    EXPECT_THROW(registered.at("ds1923")({&clock, 0, 1.0, path.string()}), std::runtime_error);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace platform::onewire::models
