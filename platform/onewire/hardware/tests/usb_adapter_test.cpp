// The USB adapter end to end against a model of its bridge chip in place of libusb.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/onewire/hardware/adapter_models/usb_bridge_model.h"
#include "platform/onewire/hardware/hardware_adapter_library.h"
#include "platform/onewire/hardware/tests/logger_cycle.h"

namespace platform::onewire {
namespace {

using Fault = adapter_models::UsbBridgeModel::Fault;
using ::testing::HasSubstr;

// Each connection the library makes goes through options.usb to chip_.Connect(), so the bridge
// model plays the adapter; chip_ is declared after line_ because it is built on line_.line.
class UsbAdapterTest : public ::testing::Test {
protected:
    UsbAdapterTest() {
        HardwareOptions options;
        options.clock = &line_.clock;
        options.usb = [this] { return chip_.Connect(); };
        options.notice = [this](const std::string& text) { notices_.push_back(text); };
        library_ = std::make_unique<HardwareAdapterLibrary>(std::move(options));
    }

    // The program always opens the USB adapter on port 1.
    std::int32_t Open() { return library_->OpenSession(1, kAdapterUsb); }
    void Cycle() {
        const std::int32_t session = Open();
        ASSERT_GT(session, 0);
        test::IdentifyAndWrite(*library_, session, line_);
        library_->EndSession(session);
    }

    adapter_models::LoggerLine line_;
    adapter_models::UsbBridgeModel chip_{line_.line};
    std::vector<std::string> notices_;
    std::unique_ptr<HardwareAdapterLibrary> library_;
};

TEST_F(UsbAdapterTest, IdentifiesReadsAndWritesBothLoggersCycleAfterCycle) {
    const std::int32_t session = Open();
    EXPECT_EQ(library_->SetupAdapter(session), kSetupReady);
    library_->EndSession(session);
    Cycle();
    Cycle();
    EXPECT_TRUE(notices_.empty());
}

// Each fault maps to a set-up code and, for NoAccess and Busy only, to a text the single notice
// must contain. After each case the fault is cleared and a full cycle must work on the same
// library.
TEST_F(UsbAdapterTest, AnAdapterThatFailsEndsEveryCallWithAFailureAndRecovers) {
    struct Case {
        Fault fault;
        std::int16_t setup;
        const char* notice;  // what the user is told besides the code
    };
    const Case cases[] = {
        {Fault::Absent, kSetupPortMissing, nullptr},
        {Fault::NoAccess, kSetupPortNotInitialised,
         "ATTR{idVendor}==\"04fa\", ATTR{idProduct}==\"2490\", MODE=\"0660\""},
        {Fault::Busy, kSetupPortNotInitialised, "in use by another program"},
        {Fault::Silent, kSetupAdapterLinkError, nullptr},
        {Fault::Garbage, kSetupAdapterLinkError, nullptr},
        {Fault::Shorted, kSetupLineShorted, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        // Clearing notices_ before each case makes the count of one apply to that fault alone.
        notices_.clear();
        chip_.SetFault(c.fault);
        const std::int32_t session = Open();
        EXPECT_EQ(library_->SetupAdapter(session), c.setup);
        adapter_models::LoggerTraffic traffic(*library_, session);
        EXPECT_TRUE(traffic.Search().empty());
        // The type 0 logger is read here, not the DS1923; with the fault set, either gives
        // nullopt.
        EXPECT_EQ(traffic.ReadPages(line_.Type0(), 16, 1), std::nullopt);
        library_->EndSession(session);
        // A null notice means the fault must reach the user through the set-up code alone.
        if (c.notice != nullptr) {
            ASSERT_EQ(notices_.size(), 1u);  // once, however often the adapter is tried
            EXPECT_THAT(notices_[0], HasSubstr(c.notice));
        } else {
            EXPECT_TRUE(notices_.empty());
        }

        chip_.SetFault(Fault::None);
        Cycle();
    }
}

// The first four pages come through and pages 4 to 7 fail once the chip reports Unplugged;
// CheckLine answers 0 on the broken session.
TEST_F(UsbAdapterTest, AnAdapterUnpluggedInTheMiddleOfADownloadFailsTheCycleOnly) {
    const std::int32_t session = Open();
    adapter_models::LoggerTraffic traffic(*library_, session);
    ASSERT_EQ(traffic.Search().size(), 2u);
    ASSERT_TRUE(traffic.ReadPages(line_.Ds1923(), 0, 4).has_value());
    chip_.SetFault(Fault::Unplugged);
    EXPECT_EQ(traffic.ReadPages(line_.Ds1923(), 4, 4), std::nullopt);
    EXPECT_EQ(library_->CheckLine(session, 1, 0), 0);
    library_->EndSession(session);

    // Clearing the fault plays the adapter being plugged in again, and the next cycle opens a
    // fresh session that must work.
    chip_.SetFault(Fault::None);  // plugged in again
    Cycle();
}

}  // namespace
}  // namespace platform::onewire
