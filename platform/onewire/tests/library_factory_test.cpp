/*
 * Tests how the emulate option is parsed into a list of device model names, and tests
 * MakeAdapterLibrary. With a list, MakeAdapterLibrary builds an emulated library with one device
 * per listed model on a line every port reaches. Without one, it builds the hardware library. A
 * model registered as "recorded" captures its ModelOptions, so the test can check what the factory
 * passes to each model: the clock, the model's position in the list, the emulator speed and a
 * per-device state file.
 */
#include "platform/onewire/library_factory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/emulate_option.h"
#include "platform/onewire/emulated/rom_only_device.h"
#include "platform/onewire/model_registry.h"
#include "platform/onewire/rom_code.h"
#include "platform/onewire/tests/search_pass.h"

namespace platform::onewire {
namespace {

using ::testing::HasSubstr;

TEST(EmulateOption, ListsModelNamesInOrder) {
    EXPECT_EQ(ParseEmulateOption("rom-only"), std::vector<std::string>{"rom-only"});
    // Duplicate names are kept, and the order follows the option text.
    EXPECT_EQ(ParseEmulateOption("rom-only,rom-only"),
              (std::vector<std::string>{"rom-only", "rom-only"}));
}

TEST(EmulateOption, RejectsEmptyAndUnknownNamesWithAMessage) {
    struct Case {
        const char* value;
        const char* message_part;
    };
    // Empty names are rejected wherever they appear: a whole empty value, a leading, trailing or
    // doubled comma. Model names match case-sensitively, so "ROM-ONLY" is unknown.
    const Case cases[] = {
        {"", "no device model"},
        {"rom-only,", "empty device model name in \"rom-only,\""},
        {",rom-only", "empty device model name"},
        {"rom-only,,rom-only", "empty device model name"},
        {"rom-only,ds9999", "unknown device model \"ds9999\"; known models: "},
        {"ROM-ONLY", "unknown device model \"ROM-ONLY\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        try {
            ParseEmulateOption(c.value);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message_part));
        }
    }
    // The message for an unknown name must contain every known model name.
    try {
        ParseEmulateOption("ds9999");
    } catch (const std::invalid_argument& error) {
        for (const std::string& known : KnownDeviceModels()) {
            EXPECT_THAT(error.what(), HasSubstr(known));
        }
    }
}

TEST(MakeAdapterLibrary, EmulatedLinePutsOneDeviceOfEachListedModelOnEveryPort) {
    VirtualClock clock;
    std::vector<ModelOptions> seen;
    RegisterDeviceModel("recorded", [&seen](const ModelOptions& options) {
        seen.push_back(options);
        // The device's serial is the model's index, so each recorded device gets a distinct ROM
        // with family 0x7E.
        return std::make_unique<RomOnlyDevice>(MakeRom(0x7E, std::uint64_t(options.index)));
    });
    LibraryOptions options;
    options.emulate = {"rom-only", "recorded", "rom-only"};
    options.clock = &clock;
    options.emulator_speed = 60;
    options.emulator_state = "/tmp/logger.state";
    const auto library = MakeAdapterLibrary(options);

    // "recorded" appears once, at 0-based position 1. So the factory ran once, with index 1 and
    // the state file name suffixed ".1".
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].clock, &clock);
    EXPECT_EQ(seen[0].index, 1);
    EXPECT_EQ(seen[0].speed, 60);
    EXPECT_EQ(seen[0].state_file, "/tmp/logger.state.1");

    // Any adapter type and port reaches the line; three distinct valid ROMs.
    const std::int32_t session = library->OpenSession(17, 2);
    ASSERT_GT(session, 0);
    EXPECT_EQ(library->SetupAdapter(session), kSetupReady);
    AdapterState state{};
    const std::vector<Rom> roms = test::SearchPass(*library, session, state);
    const std::set<Rom> found(roms.begin(), roms.end());
    EXPECT_EQ(roms.size(), 3u);
    EXPECT_EQ(found.size(), 3u);
    // Crc8 over all eight bytes is 0 only when the last byte is the correct CRC of the first
    // seven.
    for (const Rom& rom : found) EXPECT_EQ(Crc8(rom), 0);
    // The two rom-only devices share kRomOnlyFamily as their first byte. The set of three shows
    // their ROMs still differ.
    EXPECT_EQ(std::ranges::count(found, kRomOnlyFamily, [](const Rom& r) { return r[0]; }), 2);
}

TEST(MakeAdapterLibrary, TheLoggerModelsAreBuiltIn) {
    VirtualClock clock;
    LibraryOptions options;
    options.emulate = ParseEmulateOption("ds1923,ds1922l,ds1922t,type0");
    options.clock = &clock;
    const auto library = MakeAdapterLibrary(options);
    const std::int32_t session = library->OpenSession(1, 1);
    AdapterState state{};
    std::multiset<int> families;
    for (const Rom& rom : test::SearchPass(*library, session, state)) families.insert(rom[0]);
    // The four listed models give four devices: three with family 0x41 and one with 0x21.
    EXPECT_EQ(families, (std::multiset<int>{0x21, 0x41, 0x41, 0x41}));
}

TEST(MakeAdapterLibrary, WithoutEmulationTheHardwareLibraryAnswers) {
    LibraryOptions options;
    options.device_dir = std::filesystem::path(::testing::TempDir()) / "no_devices_here";
    const auto library = MakeAdapterLibrary(options);
    EXPECT_EQ(library->OpenSession(1, 2), kSessionDriverMissing);  // no LPT adapters here
    // A type-1 session opens, but setup reports a missing port because the device directory does
    // not exist.
    const std::int32_t session = library->OpenSession(1, 1);
    EXPECT_EQ(library->SetupAdapter(session), kSetupPortMissing);
    library->EndSession(session);

    options.emulate = {"rom-only", "nonsense"};
    // One unknown name in the list makes the factory throw instead of building a library.
    EXPECT_THROW(MakeAdapterLibrary(options), std::invalid_argument);
}

}  // namespace
}  // namespace platform::onewire
