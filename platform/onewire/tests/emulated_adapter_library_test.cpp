/*
 * Tests the emulated adapter library against an emulated line of recording devices: search passes,
 * restarting the search and selecting a device through the ROM words, block transfers, session
 * validity, and devices attached and detached while another thread works the line. LineBench
 * bundles a shared line, a library over it, one session opened with port 3 and type 1, and a state
 * buffer. Tests either build a fresh bench per case or inherit one through the fixture. The tests
 * show that the search position lives in the AdapterState buffer the caller passes, so one buffer
 * can carry a search across sessions and two buffers can search independently.
 */
#include "platform/onewire/emulated/emulated_adapter_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>

#include "platform/onewire/rom_code.h"
#include "platform/onewire/tests/recording_device.h"
#include "platform/onewire/tests/search_pass.h"

namespace platform::onewire {
namespace {

using test::RecordingDevice;

// Sorting both sides lets comparisons ignore the order in which the search reports devices.
std::vector<Rom> Sorted(std::vector<Rom> roms) {
    std::ranges::sort(roms);
    return roms;
}

// A line, the library on it, an open session and the program's state buffer.
struct LineBench {
    // With the default reply of 0xFF a RecordingDevice answers each slot with the master's own
    // byte, because it returns out & reply.
    std::shared_ptr<RecordingDevice> Attach(const Rom& rom, std::uint8_t reply = 0xFF) {
        auto device = std::make_shared<RecordingDevice>(rom, reply);
        line->Attach(device);
        return device;
    }

    // As the program starts every search: the ROM of eight words each 1.
    void RestartSearch(AdapterState& buffer) {
        RomWords restart;
        restart.fill(1);
        // After two FindNextDevice calls, WritingTheRomRestartsTheSearch writes these eight 1
        // words and then sees them read back as the current ROM. A full pass follows from the same
        // buffer.
        ASSERT_EQ(library.RomData(session, buffer, restart), 1);
    }

    Rom CurrentRom(AdapterState& buffer) { return test::CurrentRom(library, session, buffer); }

    void SelectRom(const Rom& rom) {
        RomWords words;
        std::ranges::copy(rom, words.begin());
        // Writes into the bench's own `state` rather than a caller's buffer, so a later
        // AccessDevice(session, state) addresses this ROM.
        ASSERT_EQ(library.RomData(session, state, words), 1);
    }

    std::vector<Rom> SearchPass(AdapterState& buffer) {
        return test::SearchPass(library, session, buffer);
    }

    // Shared with the library so tests can attach and detach devices on the line directly while
    // the library is using it.
    std::shared_ptr<EmulatedLine> line = std::make_shared<EmulatedLine>();
    EmulatedAdapterLibrary library{line};
    std::int32_t session = library.OpenSession(3, 1);
    AdapterState state{};
};

class EmulatedAdapterLibraryTest : public ::testing::Test, public LineBench {};

TEST(EmulatedAdapterLibrary, SearchFindsEveryDeviceOncePerPassThenReportsNoDevice) {
    std::mt19937_64 random(1923);
    std::vector<Rom> twenty;
    // A fixed seed keeps the twenty ROMs the same on every run. One draw gives the family byte
    // from its low 8 bits, and a second draw gives the serial.
    for (int i = 0; i < 20; ++i) twenty.push_back(MakeRom(std::uint8_t(random()), random()));
    // The cases are an empty line, one device, two devices with the same serial but different
    // families, twenty random ROMs, and ROMs whose serials share long prefixes. The last case
    // forces the search to branch deep in the ROM.
    const std::vector<std::vector<Rom>> lines = {
        {},
        {MakeRom(0x41, 0x000000000001)},
        {MakeRom(0x41, 0x000000000001), MakeRom(0x21, 0x000000000001)},
        twenty,
        // Common prefixes: ROMs that part only in the last serial bit, or near the end.
        {MakeRom(0x41, 0x000000000000), MakeRom(0x41, 0x800000000000),
         MakeRom(0x41, 0xC00000000000), MakeRom(0x41, 0x400000000000)},
    };
    for (const auto& roms : lines) {
        SCOPED_TRACE(std::to_string(roms.size()) + " devices");
        LineBench bench;
        for (const Rom& rom : roms) bench.Attach(rom);
        // Two passes from the same buffer check that a pass ends with a 0 answer and that the next
        // call begins a complete new pass.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(Sorted(bench.SearchPass(bench.state)), Sorted(roms)) << "pass " << pass;
        }
        // Every ROM found must also be addressable: selecting it and calling AccessDevice answers
        // 1.
        for (const Rom& rom : roms) {
            bench.SelectRom(rom);
            EXPECT_EQ(bench.library.AccessDevice(bench.session, bench.state), 1);
        }
    }
}

TEST_F(EmulatedAdapterLibraryTest, SearchPositionLivesInTheCallersBuffer) {
    const std::vector<Rom> roms = {MakeRom(0x41, 1), MakeRom(0x41, 2), MakeRom(0x21, 3)};
    for (const Rom& rom : roms) Attach(rom);
    AdapterState other{};
    // Advances only `state` by one device; `other` still holds a fresh position.
    ASSERT_EQ(library.FindNextDevice(session, state), 1);
    const Rom first = CurrentRom(state);

    // Another buffer searches from the beginning, and a new session continues the
    // search that the first buffer holds.
    EXPECT_EQ(Sorted(SearchPass(other)), Sorted(roms));
    library.EndSession(session);
    // The reopened session is a new handle, yet `state` still holds the position after the first
    // device. The pass then yields the remaining two, and adding `first` completes the set.
    session = library.OpenSession(3, 1);
    std::vector<Rom> rest = SearchPass(state);
    rest.push_back(first);
    EXPECT_EQ(Sorted(rest), Sorted(roms));

    // A buffer holding anything at all still searches sensibly.
    AdapterState garbage;
    // A buffer of 0xAB bytes matches neither a fresh nor a restarted position, yet the pass must
    // still report each device exactly once.
    garbage.fill(0xAB);
    EXPECT_EQ(Sorted(SearchPass(garbage)), Sorted(roms));
}

TEST_F(EmulatedAdapterLibraryTest, WritingTheRomRestartsTheSearch) {
    const std::vector<Rom> roms = {MakeRom(0x41, 1), MakeRom(0x41, 2), MakeRom(0x41, 3)};
    for (const Rom& rom : roms) Attach(rom);
    ASSERT_EQ(library.FindNextDevice(session, state), 1);
    ASSERT_EQ(library.FindNextDevice(session, state), 1);
    RestartSearch(state);
    // Right after the restart, RomData reads back the all-ones words just written, not a device
    // ROM.
    EXPECT_EQ(CurrentRom(state), (Rom{1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(Sorted(SearchPass(state)), Sorted(roms));
}

TEST_F(EmulatedAdapterLibraryTest, DeviceDetachedMidSearchIsNotReportedAndThePassEnds) {
    std::vector<std::shared_ptr<RecordingDevice>> devices;
    for (std::uint64_t serial : {0x1, 0x3, 0x7, 0xF}) {
        devices.push_back(Attach(MakeRom(0x41, serial)));
    }
    // The search takes the 0 branch first: serial 1, then serial 3 would come next.
    ASSERT_EQ(library.FindNextDevice(session, state), 1);
    ASSERT_EQ(CurrentRom(state), devices[0]->RomCode());
    const std::shared_ptr<RecordingDevice> gone = devices[1];
    // Detaches serial 3 while the buffer's position points into the part of the tree that contains
    // it.
    line->Detach(gone.get());

    // The changed tree may cut the pass short. The test requires only that the detached ROM is
    // absent and that no more than the original count is reported.
    const std::vector<Rom> rest = SearchPass(state);
    EXPECT_EQ(std::ranges::count(rest, gone->RomCode()), 0);
    EXPECT_LE(rest.size(), devices.size());
    std::vector<Rom> remaining;
    for (const auto& device : devices) {
        if (device != gone) remaining.push_back(device->RomCode());
    }
    // A fresh pass after the disturbed one must find exactly the three devices still attached.
    EXPECT_EQ(Sorted(SearchPass(state)), Sorted(remaining)) << "the next pass is clean";
}

TEST_F(EmulatedAdapterLibraryTest, AccessDeviceAnswersOneOnlyForADevicePresentOnTheLine) {
    const Rom present = MakeRom(0x41, 0x55);
    // Serial 0x855 gives serial bytes 0x55, 0x08 where 0x55 gives 0x55, 0x00. The first serial
    // byte matches, so AccessDevice must compare the whole ROM.
    const Rom prefix_twin = MakeRom(0x41, 0x855);  // shares the first serial byte
    SelectRom(present);
    // With no device on the line there is no presence, so AccessDevice answers 0 even for a ROM
    // that is well formed.
    EXPECT_EQ(library.AccessDevice(session, state), 0) << "empty line";
    Attach(present);
    EXPECT_EQ(library.AccessDevice(session, state), 1);
    SelectRom(prefix_twin);
    EXPECT_EQ(library.AccessDevice(session, state), 0);
}

TEST_F(EmulatedAdapterLibraryTest, BlockTransfersReachTheSelectedDeviceOnly) {
    auto logger = Attach(MakeRom(0x41, 1), 0x5A);
    auto other = Attach(MakeRom(0x21, 2), 0x00);

    // Access, then a command without reset.
    SelectRom(logger->RomCode());
    ASSERT_EQ(library.AccessDevice(session, state), 1);
    std::array<std::uint8_t, 3> command{0xAA, 0xFF, 0xFF};
    // Block sends no reset, so the logger selected by AccessDevice receives all three bytes. It
    // answers 0xAA & 0x5A = 0x0A and 0xFF & 0x5A = 0x5A. The call returns the byte count, 3.
    EXPECT_EQ(library.Block(session, command.data(), 3), 3);
    EXPECT_EQ(command, (std::array<std::uint8_t, 3>{0x0A, 0x5A, 0x5A}));

    // A read frame: reset, Match ROM and the ROM, then the command.
    std::vector<std::uint8_t> frame{kMatchRom};
    frame.insert(frame.end(), other->RomCode().begin(), other->RomCode().end());
    frame.push_back(0xA5);
    frame.push_back(0xFF);
    // The frame is 1 command byte + 8 ROM bytes + 2 = 11 bytes, and BlockWithReset returns that
    // count. The other device replies 0x00, so the last byte comes back as 0xFF & 0x00 = 0x00.
    EXPECT_EQ(library.BlockWithReset(session, frame.data(), std::int16_t(frame.size())), 11);
    EXPECT_EQ(frame.back(), 0x00);

    // Each device records only the bytes sent after it was selected. The reset ends the logger's
    // selection, and the Match ROM then addresses the other device, so neither sees the ROM bytes.
    EXPECT_EQ(logger->received, (std::vector<std::uint8_t>{0xAA, 0xFF, 0xFF}));
    EXPECT_EQ(other->received, (std::vector<std::uint8_t>{0xA5, 0xFF}));
}

TEST_F(EmulatedAdapterLibraryTest, TransfersOnALineWithoutPresenceFail) {
    std::array<std::uint8_t, 4> frame{0xCC, 0xFF, 0xFF, 0xFF};
    // An empty line gives no presence pulse, so the transfer answers 0. A null buffer and a
    // negative length answer 0 as well.
    EXPECT_EQ(library.BlockWithReset(session, frame.data(), 4), 0);
    EXPECT_EQ(library.FindNextDevice(session, state), 0);
    EXPECT_EQ(library.BlockWithReset(session, nullptr, 4), 0);
    EXPECT_EQ(library.Block(session, frame.data(), -1), 0);
}

TEST_F(EmulatedAdapterLibraryTest, OnlyOpenSessionsAreServed) {
    Attach(MakeRom(0x41, 1));
    // A second session on the same library gets a different positive handle from the first.
    const std::int32_t second = library.OpenSession(1, 6);
    EXPECT_GT(session, 0);
    EXPECT_GT(second, 0);
    EXPECT_NE(second, session);
    EXPECT_EQ(library.SetupAdapter(second), kSetupReady);
    EXPECT_EQ(library.CheckLine(second, 1, 0), 1);
    EXPECT_EQ(library.CheckLineState(second, state), 1);
    library.EndSession(second);

    RomWords rom{};
    std::array<std::uint8_t, 1> byte{0xFF};
    // The stale handles are an ended handle, zero, a negative value and a number never issued.
    // Each call with a 16-bit result answers kSetupInvalidSession. PrepareLine and EndSession
    // return nothing here, and the final check shows they leave the first session open.
    for (const std::int32_t stale : {second, 0, -5, 12345}) {
        SCOPED_TRACE(stale);
        EXPECT_EQ(library.SetupAdapter(stale), kSetupInvalidSession);
        EXPECT_EQ(library.FindNextDevice(stale, state), kSetupInvalidSession);
        EXPECT_EQ(library.RomData(stale, state, rom), kSetupInvalidSession);
        EXPECT_EQ(library.AccessDevice(stale, state), kSetupInvalidSession);
        EXPECT_EQ(library.BlockWithReset(stale, byte.data(), 1), kSetupInvalidSession);
        EXPECT_EQ(library.Block(stale, byte.data(), 1), kSetupInvalidSession);
        EXPECT_EQ(library.CheckLine(stale, 1, 0), kSetupInvalidSession);
        EXPECT_EQ(library.CheckLineState(stale, state), kSetupInvalidSession);
        library.PrepareLine(stale, state);
        library.EndSession(stale);
    }
    EXPECT_EQ(library.FindNextDevice(session, state), 1) << "the first session is still open";
}

TEST_F(EmulatedAdapterLibraryTest, DevicesComeAndGoWhileAnotherThreadWorksTheLine) {
    const Rom fixed = MakeRom(0x41, 1);
    Attach(fixed);
    std::set<Rom> valid = {fixed};
    std::vector<std::shared_ptr<RecordingDevice>> visitors;
    for (std::uint64_t serial = 2; serial < 6; ++serial) {
        visitors.push_back(std::make_shared<RecordingDevice>(MakeRom(0x41, serial)));
        valid.insert(visitors.back()->RomCode());
    }
    // The worker searches with its own buffer and sends Skip ROM frames on the shared session.
    // Meanwhile the main thread attaches and detaches visitors on the line. Any ROM the worker
    // reports must belong to a device that was attached at some point.
    std::jthread worker([&](std::stop_token stop) {
        AdapterState buffer{};
        std::array<std::uint8_t, 12> frame{};
        while (!stop.stop_requested()) {
            for (const Rom& rom : SearchPass(buffer)) EXPECT_TRUE(valid.contains(rom));
            frame.fill(0xFF);
            // Skip ROM selects every device present. The following 0xFF bytes read their wired-AND
            // answers.
            frame[0] = kSkipRom;
            library.BlockWithReset(session, frame.data(), std::int16_t(frame.size()));
        }
    });
    for (int round = 0; round < 200; ++round) {
        // round / 2 % 4 picks the visitors in turn: even rounds attach one and odd rounds detach
        // it. Round 199 detaches visitor 99 % 4 = 3, so all visitors are off the line when the
        // loop ends.
        auto& visitor = visitors[std::size_t(round / 2) % visitors.size()];
        if (round % 2 == 0) {
            line->Attach(visitor);
        } else {
            line->Detach(visitor.get());
        }
        // Yielding gives the worker a chance to run between changes to the line.
        std::this_thread::yield();
    }
    worker.request_stop();
    worker.join();
    // Each visitor was already detached in its odd round. Detaching again only returns false, as
    // the EmulatedLine tests show.
    for (auto& visitor : visitors) line->Detach(visitor.get());
    // With the worker stopped and the visitors gone, a pass from the bench's buffer finds only the
    // fixed device.
    EXPECT_EQ(SearchPass(state), std::vector<Rom>{fixed});
}

}  // namespace
}  // namespace platform::onewire
