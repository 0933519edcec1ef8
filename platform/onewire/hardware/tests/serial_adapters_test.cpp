// The serial adapters end to end: the backend opens a pseudo-terminal as its COM port
// (found through port discovery, as a port the USB serial driver publishes), and a model
// of the adapter with two emulated loggers answers on the other side.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "platform/onewire/hardware/adapter_models/line_driver_model.h"
#include "platform/onewire/hardware/adapter_models/passive_adapter_model.h"
#include "platform/onewire/hardware/hardware_adapter_library.h"
#include "platform/onewire/hardware/tests/logger_cycle.h"

namespace platform::onewire {
namespace {

namespace fs = std::filesystem;
using adapter_models::AdapterFault;
using ::testing::HasSubstr;

constexpr std::int16_t kPort = 4;

// A model of adapter type 1 or 5 behind a pty; the same faults for both.
class SerialAdapter {
public:
    SerialAdapter(std::int16_t type, std::shared_ptr<EmulatedLine> line) {
        if (type == kAdapterCom) {
            line_driver_ = std::make_unique<adapter_models::LineDriverModel>(line);
        } else {
            passive_ = std::make_unique<adapter_models::PassiveAdapterModel>(line);
        }
    }
    fs::path Device() const {
        return line_driver_ ? line_driver_->SlavePath() : passive_->SlavePath();
    }
    void SetFault(AdapterFault fault) {
        if (line_driver_) line_driver_->SetFault(fault);
        if (passive_) passive_->SetFault(fault);
    }

private:
    std::unique_ptr<adapter_models::LineDriverModel> line_driver_;
    std::unique_ptr<adapter_models::PassiveAdapterModel> passive_;
};

class SerialAdapterTest : public ::testing::TestWithParam<std::int16_t> {
protected:
    SerialAdapterTest() {
        fs::remove_all(root_);
        fs::create_directories(roots_.published);
        fs::create_symlink(adapter_.Device(), roots_.published / ("COM" + std::to_string(kPort)));
        HardwareOptions options;
        options.ports = roots_;
        options.clock = &line_.clock;
        options.notice = [this](const std::string& text) { notices_.push_back(text); };
        options.answer_timeout_ms = 1000;  // the model's thread may be slow on a busy machine
        library_ = std::make_unique<HardwareAdapterLibrary>(std::move(options));
    }
    ~SerialAdapterTest() override { fs::remove_all(root_); }

    std::int32_t Open(std::int16_t port = kPort) { return library_->OpenSession(port, GetParam()); }

    // A whole cycle of the program in a session of its own.
    void Cycle() {
        const std::int32_t session = Open();
        ASSERT_GT(session, 0);
        test::IdentifyAndWrite(*library_, session, line_);
        library_->EndSession(session);
    }

    // Test cases may run at the same time in processes of their own.
    const fs::path root_ =
        fs::path(::testing::TempDir()) / ("serial_adapter_ports_" + std::to_string(::getpid()));
    const ports::PortRoots roots_{root_ / "dev", root_ / "sys", root_ / "run/usbqsd", {}};
    adapter_models::LoggerLine line_;
    SerialAdapter adapter_{GetParam(), line_.line};
    std::vector<std::string> notices_;
    std::unique_ptr<HardwareAdapterLibrary> library_;
};

TEST_P(SerialAdapterTest, IdentifiesReadsAndWritesBothLoggersCycleAfterCycle) {
    const std::int32_t session = Open();
    EXPECT_EQ(library_->SetupAdapter(session), kSetupReady);
    library_->EndSession(session);
    // Every cycle opens the port anew; the line-driver chip is left in data mode by the
    // cycle before (a pty carries no break) and is brought back without one.
    Cycle();
    Cycle();
    EXPECT_TRUE(notices_.empty());
}

TEST_P(SerialAdapterTest, AnAdapterThatFailsEndsEveryCallWithAFailureAndRecovers) {
    struct Case {
        AdapterFault fault;
        std::int16_t setup;
    };
    const Case cases[] = {
        {AdapterFault::Silent, kSetupAdapterLinkError},
        {AdapterFault::Garbage, kSetupAdapterLinkError},
        {AdapterFault::Shorted, kSetupLineShorted},
    };
    for (const Case& c : cases) {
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
}

TEST_P(SerialAdapterTest, AnAdapterLostInTheMiddleOfADownloadFailsTheCycleOnly) {
    const std::int32_t session = Open();
    adapter_models::LoggerTraffic traffic(*library_, session);
    ASSERT_EQ(traffic.Search().size(), 2u);
    ASSERT_TRUE(traffic.ReadPages(line_.Ds1923(), 0, 4).has_value());
    adapter_.SetFault(AdapterFault::Silent);
    EXPECT_EQ(traffic.ReadPages(line_.Ds1923(), 4, 4), std::nullopt);
    EXPECT_EQ(library_->CheckLine(session, 1, 0), 0);
    library_->EndSession(session);

    adapter_.SetFault(AdapterFault::None);
    Cycle();
}

TEST_P(SerialAdapterTest, APortThatCannotBeUsedIsReportedBySetUp) {
    // Held by another program that locks it.
    const int other = ::open(adapter_.Device().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    std::int32_t session = Open();
    EXPECT_EQ(library_->SetupAdapter(session), kSetupPortNotInitialised);
    library_->EndSession(session);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_THAT(notices_[0], HasSubstr("COM4 (" + adapter_.Device().string() +
                                       ") is in use by another program"));
    ::close(other);
    Cycle();

    // Held by us: a second session cannot open it while the first has it.
    const std::int32_t first = Open();
    ASSERT_EQ(library_->SetupAdapter(first), kSetupReady);
    session = Open();
    EXPECT_EQ(library_->SetupAdapter(session), kSetupPortNotInitialised);
    library_->EndSession(session);
    library_->EndSession(first);

    // A port number with no device behind it, and a device that went away.
    session = Open(9);
    EXPECT_EQ(library_->SetupAdapter(session), kSetupPortMissing);
    library_->EndSession(session);
    fs::remove(roots_.published / "COM4");
    session = Open();
    EXPECT_EQ(library_->SetupAdapter(session), kSetupPortMissing);
    EXPECT_EQ(library_->FindNextDevice(session, *std::make_unique<AdapterState>()), 0);
    library_->EndSession(session);
}

INSTANTIATE_TEST_SUITE_P(Adapters, SerialAdapterTest,
                         ::testing::Values(kAdapterCom, kAdapterComVersion1), [](const auto& info) {
                             return info.param == kAdapterCom ? "LineDriver" : "Passive";
                         });

}  // namespace
}  // namespace platform::onewire
