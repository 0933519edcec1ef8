// The three real adapters end to end against their models, with two emulated loggers
// behind each: the serial ones on pseudo-terminals that the backend finds by COM number
// through port discovery, the USB one through its bridge chip model in place of libusb.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/onewire/hardware/adapter_models/modelled_adapter.h"
#include "platform/onewire/hardware/hardware_adapter_library.h"
#include "platform/onewire/hardware/serial_line.h"
#include "platform/onewire/hardware/tests/logger_cycle.h"

namespace platform::onewire {
namespace {

using adapter_models::AdapterFault;
using ::testing::HasSubstr;

// The COM number the modelled serial adapters are published under; the notice texts expected below
// spell it out as "COM4", so changing it changes those strings too.
constexpr int kPort = 4;

// Whether `done` comes true within a few seconds (the models see opens and closes on a
// thread of their own).
bool Eventually(const std::function<bool()>& done) {
    // Polls at most 1000 times with 10 ms between checks, so it gives up after about 10 seconds;
    // the last call to `done` decides the result, so a condition that comes true during the final
    // sleep still counts.
    for (int i = 0; i < 1000 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Each test runs once for each adapter type code given to INSTANTIATE_TEST_SUITE_P below.
class AdapterTest : public ::testing::TestWithParam<std::int16_t> {
protected:
    // Starts from the options the model hands out, then puts the library on the logger line's
    // clock, so that time advanced on line_.clock (as the idle test does) is time the library
    // sees.
    AdapterTest() {
        HardwareOptions options = adapter_.Options();
        options.clock = &line_.clock;
        options.notice = [this](const std::string& text) { notices_.push_back(text); };
        library_ = std::make_unique<HardwareAdapterLibrary>(std::move(options));
    }

    // For the USB type the port number is fixed at 1, so only the serial types use `port`.
    bool Usb() const { return GetParam() == kAdapterUsb; }
    // The program opens the USB adapter on port 1.
    std::int32_t Open(int port = kPort) {
        return library_->OpenSession(static_cast<std::int16_t>(Usb() ? 1 : port), GetParam());
    }

    // A whole cycle of the program in a session of its own.
    void Cycle() {
        const std::int32_t session = Open();
        ASSERT_GT(session, 0);
        test::IdentifyAndWrite(*library_, session, line_);
        library_->EndSession(session);
    }

    // Declared before adapter_ because adapter_'s initializer reads line_.line and line_.clock,
    // and members are built in declaration order; library_, declared last, is destroyed first,
    // while the model it talks to still exists.
    adapter_models::LoggerLine line_;
    // Test cases may run at the same time in processes of their own.
    adapter_models::ModelledAdapter adapter_{GetParam(), line_.line,
                                             std::filesystem::path(::testing::TempDir()) /
                                                 ("adapter_ports_" + std::to_string(::getpid())),
                                             kPort, {&line_.clock}};
    // Every text the library hands to the notice callback; the tests count them to check that a
    // condition is reported once and not on every attempt.
    std::vector<std::string> notices_;
    std::unique_ptr<HardwareAdapterLibrary> library_;
};

// A bare set-up session must answer kSetupReady, and two full cycles after it must work with
// nothing reported to the user.
TEST_P(AdapterTest, IdentifiesReadsAndWritesBothLoggersCycleAfterCycle) {
    const std::int32_t session = Open();
    EXPECT_EQ(library_->SetupAdapter(session), kSetupReady);
    library_->EndSession(session);
    Cycle();
    Cycle();
    EXPECT_TRUE(notices_.empty());
}

// Opens() counts how often the model was opened: four cycles opening it once shows the library
// keeps the adapter between sessions, and the later count of 2 shows that choosing another adapter
// and coming back reopens it.
TEST_P(AdapterTest, TheAdapterStaysOpenFromSessionToSessionUntilAnotherIsChosenOrTheProgramEnds) {
    for (int cycle = 0; cycle < 4; ++cycle) Cycle();
    EXPECT_EQ(adapter_.Opens(), 1);
    EXPECT_TRUE(adapter_.IsOpen());

    // Another adapter chosen in the settings: this one is let go at once.
    const std::int32_t other = library_->OpenSession(kPort + 1, kAdapterCom);
    // The model sees the close on its own thread, so the check polls instead of looking once.
    EXPECT_TRUE(Eventually([&] { return !adapter_.IsOpen(); }));
    library_->EndSession(other);
    Cycle();
    EXPECT_EQ(adapter_.Opens(), 2);

    library_.reset();  // the program ends
    EXPECT_TRUE(Eventually([&] { return !adapter_.IsOpen(); }));
}

// Advancing the shared clock by the default idle_close_ms, from a default-built HardwareOptions,
// lets the library's idle close fire without waiting in real time.
TEST_P(AdapterTest, AnAdapterWithoutSessionsIsLetGoAfterAFewSecondsForOtherPrograms) {
    Cycle();
    EXPECT_TRUE(adapter_.IsOpen());
    line_.clock.SleepFor(HardwareOptions{}.idle_close_ms);
    EXPECT_TRUE(Eventually([&] { return !adapter_.IsOpen(); }));
    adapter_.Hold();  // another program takes it
    const std::int32_t session = Open();
    // While another program holds the adapter, set-up reports kSetupPortNotInitialised, and once
    // it is released the next cycle must work again.
    EXPECT_EQ(library_->SetupAdapter(session), kSetupPortNotInitialised);
    library_->EndSession(session);
    adapter_.Release();
    Cycle();
}

// Silent and Garbage faults both end in kSetupAdapterLinkError and a shorted line in
// kSetupLineShorted; after each fault a search finds nothing, a page read gives nullopt, and
// clearing the fault must let a full cycle through on the same library, with no notice for any of
// them.
TEST_P(AdapterTest, AnAdapterThatFailsEndsEveryCallWithAFailureAndRecovers) {
    const struct {
        AdapterFault fault;
        std::int16_t setup;
    } cases[] = {
        {AdapterFault::Silent, kSetupAdapterLinkError},
        {AdapterFault::Garbage, kSetupAdapterLinkError},
        {AdapterFault::Shorted, kSetupLineShorted},
    };
    for (const auto& c : cases) {
        // Tags any failure inside the loop with the fault's integer value, so it is clear which
        // case broke.
        SCOPED_TRACE(static_cast<int>(c.fault));
        adapter_.SetFault(c.fault);
        const std::int32_t session = Open();
        EXPECT_EQ(library_->SetupAdapter(session), c.setup);
        adapter_models::LoggerTraffic traffic(*library_, session);
        EXPECT_TRUE(traffic.Search().empty());
        EXPECT_EQ(traffic.ReadPages(line_.Ds1923(), 16, 1), std::nullopt);
        library_->EndSession(session);

        adapter_.SetFault(AdapterFault::None);
        Cycle();
    }
    EXPECT_TRUE(notices_.empty());
}

// The first four pages come through before the unplug and pages 4 to 7 fail after it; the session
// only fails its calls, CheckLine answers 0, and the next session's set-up reports
// kSetupPortMissing.
TEST_P(AdapterTest, AnAdapterUnpluggedInTheMiddleOfADownloadFailsTheSessionOnly) {
    std::int32_t session = Open();
    adapter_models::LoggerTraffic traffic(*library_, session);
    ASSERT_EQ(traffic.Search().size(), 2u);
    ASSERT_TRUE(traffic.ReadPages(line_.Ds1923(), 0, 4).has_value());
    adapter_.Unplug();
    EXPECT_EQ(traffic.ReadPages(line_.Ds1923(), 4, 4), std::nullopt);
    EXPECT_EQ(library_->CheckLine(session, 1, 0), 0);
    library_->EndSession(session);

    session = Open();
    EXPECT_EQ(library_->SetupAdapter(session), kSetupPortMissing);
    // Reuses the search state of the ended session; on a session whose adapter is missing the
    // search answers 0.
    EXPECT_EQ(library_->FindNextDevice(session, traffic.State()), 0);
    library_->EndSession(session);

    adapter_.Plug();  // a serial adapter comes back on another device, as the same COM port
    Cycle();
    EXPECT_TRUE(notices_.empty());
}

// Two attempts each set LastNotice, but notices_ must hold a single entry: LastNotice is given per
// session, while the notice callback fires only once for the same condition.
TEST_P(AdapterTest, APortHeldByAnotherProgramIsReportedBySetUp) {
    adapter_.Hold();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::int32_t session = Open();
        EXPECT_EQ(library_->SetupAdapter(session), kSetupPortNotInitialised);
        EXPECT_EQ(library_->LastNotice(),
                  Usb() ? "USB-адаптер занят другой программой" : "COM4 занят другой программой");
        library_->EndSession(session);
    }
    ASSERT_EQ(notices_.size(), 1u);  // once, however often the adapter is tried
    EXPECT_THAT(notices_[0], HasSubstr(Usb() ? "USB 1-Wire adapter is in use by another program"
                                             : "COM4 (" + adapter_.Device().string() +
                                                   ") is in use by another program"));
    adapter_.Release();
    Cycle();
    // A successful cycle clears the last notice.
    EXPECT_EQ(library_->LastNotice(), "");
}

// Any value other than kAdapterCom and kAdapterUsb is named "Passive", which is how
// kAdapterComVersion1 gets its test name.
std::string AdapterName(const ::testing::TestParamInfo<std::int16_t>& info) {
    return info.param == kAdapterCom ? "LineDriver" : info.param == kAdapterUsb ? "Usb" : "Passive";
}

INSTANTIATE_TEST_SUITE_P(Adapters, AdapterTest,
                         ::testing::Values(kAdapterCom, kAdapterComVersion1, kAdapterUsb),
                         AdapterName);

using SerialAdapterTest = AdapterTest;

// Runs the fixture's tests again through the serial-only instantiation below; the start tick is
// taken before Open, so the first byte must reach the model at least kPowerUpMs (50 ms) after that
// tick.
TEST_P(SerialAdapterTest, TheAdapterGetsItsPowerUpTimeAfterTheOpenBeforeTheFirstCommand) {
    const std::int64_t opened = line_.clock.TickMs();
    const std::int32_t session = Open();
    ASSERT_EQ(library_->SetupAdapter(session), kSetupReady);
    EXPECT_GE(adapter_.FirstCharTick() - opened, SerialLine::kPowerUpMs);
    library_->EndSession(session);
}

// While the first session holds the port a second one cannot set it up, and port kPort + 1 (COM5)
// has no device behind it, so it reports kSetupPortMissing.
TEST_P(SerialAdapterTest, APortIsOursAloneAndOnlyItsOwnNumberReachesIt) {
    const std::int32_t first = Open();
    ASSERT_EQ(library_->SetupAdapter(first), kSetupReady);
    std::int32_t session = Open();
    EXPECT_EQ(library_->SetupAdapter(session), kSetupPortNotInitialised);
    library_->EndSession(session);
    library_->EndSession(first);

    session = Open(kPort + 1);
    EXPECT_EQ(library_->SetupAdapter(session), kSetupPortMissing);
    library_->EndSession(session);
}

INSTANTIATE_TEST_SUITE_P(Adapters, SerialAdapterTest,
                         ::testing::Values(kAdapterCom, kAdapterComVersion1), AdapterName);

// Builds its own bridge model outside the fixture so that the NoAccess fault is set before the
// library connects through options.usb; the notice must carry the udev rule text for the adapter's
// IDs.
TEST(UsbAdapter, MissingPermissionsAreReportedWithTheRuleThatGrantsThem) {
    adapter_models::LoggerLine line;
    adapter_models::UsbBridgeModel chip(line.line);
    chip.SetFault(adapter_models::UsbBridgeModel::Fault::NoAccess);
    std::vector<std::string> notices;
    HardwareOptions options;
    options.clock = &line.clock;
    options.usb = [&chip] { return chip.Connect(); };
    options.notice = [&](const std::string& text) { notices.push_back(text); };
    HardwareAdapterLibrary library(std::move(options));

    const std::int32_t session = library.OpenSession(1, kAdapterUsb);
    EXPECT_EQ(library.SetupAdapter(session), kSetupPortNotInitialised);
    EXPECT_EQ(library.LastNotice(), "нет прав на USB-адаптер (правило udev)");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_THAT(notices[0], HasSubstr("ATTR{idVendor}==\"04fa\", ATTR{idProduct}==\"2490\", "
                                      "MODE=\"0660\""));
}

}  // namespace
}  // namespace platform::onewire
