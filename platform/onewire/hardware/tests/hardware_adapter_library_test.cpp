/*
 * Checks the library's answers when no adapter can be reached. The LPT type is refused at
 * OpenSession with a single notice. Unknown type codes still get a session, but set-up reports
 * kSetupWrongAdapter and every line call answers 0. Once a session has ended, its calls answer
 * kSetupInvalidSession.
 */
#include "platform/onewire/hardware/hardware_adapter_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/clock/virtual_clock.h"

namespace platform::onewire {
namespace {

using ::testing::HasSubstr;

class HardwareAdapterLibraryTest : public ::testing::Test {
protected:
    HardwareAdapterLibraryTest() {
        HardwareOptions options;
        // The three port roots point at one path under the test directory that the test never
        // fills, so port discovery finds no COM port.
        options.ports = {dir_, dir_, dir_, {}};  // a machine without ports
        options.clock = &clock_;
        options.notice = [this](const std::string& text) { notices_.push_back(text); };
        library_ = std::make_unique<HardwareAdapterLibrary>(std::move(options));
    }

    const std::filesystem::path dir_ = std::filesystem::path(::testing::TempDir()) / "no_ports";
    VirtualClock clock_;
    std::vector<std::string> notices_;
    std::unique_ptr<HardwareAdapterLibrary> library_;
};

TEST_F(HardwareAdapterLibraryTest, TheLptAdapterIsNotAvailableAndSaysSoOnce) {
    // Both LPT opens fail with kSessionDriverMissing, but the notice reaches the callback only
    // once.
    EXPECT_EQ(library_->OpenSession(1, kAdapterLpt), kSessionDriverMissing);
    EXPECT_EQ(library_->OpenSession(1, kAdapterLpt), kSessionDriverMissing);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_THAT(notices_[0], HasSubstr("LPT 1-Wire adapters are not available on Linux"));
    EXPECT_EQ(library_->LastNotice(), "адаптеры LPT в Linux не поддерживаются");
    // A session of another adapter type has its own notices.
    library_->OpenSession(1, kAdapterCom);
    EXPECT_EQ(library_->LastNotice(), "");
}

TEST_F(HardwareAdapterLibraryTest, UnknownAdapterTypesAndEndedSessionsAnswerTheirCodes) {
    // Types 0, 3 and 9 are none the library drives: OpenSession still returns a positive session,
    // and only the calls made on it report the mismatch.
    for (const std::int16_t type : {0, 3, 9}) {
        SCOPED_TRACE(type);
        const std::int32_t session = library_->OpenSession(1, type);
        ASSERT_GT(session, 0);
        EXPECT_EQ(library_->SetupAdapter(session), kSetupWrongAdapter);
        AdapterState state{};
        std::array<std::uint8_t, 2> frame{0xCC, 0xFF};
        EXPECT_EQ(library_->FindNextDevice(session, state), 0);
        EXPECT_EQ(library_->AccessDevice(session, state), 0);
        EXPECT_EQ(library_->BlockWithReset(session, frame.data(), 2), 0);
        EXPECT_EQ(library_->Block(session, frame.data(), 2), 0);
        EXPECT_EQ(library_->CheckLine(session, 1, 0), 0);
        library_->EndSession(session);
        // After EndSession the same number is invalid for set-up, search and ROM reads alike.
        EXPECT_EQ(library_->SetupAdapter(session), kSetupInvalidSession);
        EXPECT_EQ(library_->FindNextDevice(session, state), kSetupInvalidSession);
        RomWords rom{};
        EXPECT_EQ(library_->RomData(session, state, rom), kSetupInvalidSession);
    }
    EXPECT_TRUE(notices_.empty());
}

}  // namespace
}  // namespace platform::onewire
