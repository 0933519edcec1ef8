// The speeds of the real adapters against their models: the line-driver adapter's rate
// switch and its way back to 9600 baud, and announced log reads at overdrive through the
// line-driver and the USB adapter, with their ways back to standard speed.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/onewire/hardware/adapter_models/modelled_adapter.h"
#include "platform/onewire/hardware/hardware_adapter_library.h"
#include "platform/onewire/hardware/tests/logger_cycle.h"
#include "platform/onewire/rom_code.h"
#include "platform/onewire/emulated/rom_only_device.h"

namespace platform::onewire {
namespace {

using adapter_models::AdapterFault;
using adapter_models::ModelledAdapter;

constexpr int kPort = 3;
constexpr int kPages = 64;  // pages 0 to 63: more than one piece of the read ahead
constexpr std::uint16_t kRtcControl = 0x212;

std::filesystem::path Root() {
    return std::filesystem::path(::testing::TempDir()) /
           ("speed_ports_" + std::to_string(::getpid()));
}

// A logger line behind a modelled adapter, and the library on it.
struct Rig {
    explicit Rig(std::int16_t type, bool standard_speed = false)
        : adapter(type, line.line, Root(), kPort), type(type) {
        HardwareOptions options = adapter.Options();
        options.clock = &line.clock;
        options.standard_speed = standard_speed;
        options.notice = [](const std::string&) {};
        library = std::make_unique<HardwareAdapterLibrary>(std::move(options));
    }

    std::int32_t Open() {
        return library->OpenSession(static_cast<std::int16_t>(type == kAdapterUsb ? 1 : kPort),
                                    type);
    }
    void Cycle() {
        const std::int32_t session = Open();
        test::IdentifyAndWrite(*library, session, line);
        library->EndSession(session);
    }
    std::int64_t OverdriveBytes() const { return line.loggers[0]->Timing().overdrive_bytes; }

    adapter_models::LoggerLine line;
    ModelledAdapter adapter;
    const std::int16_t type;
    std::unique_ptr<HardwareAdapterLibrary> library;
};

TEST(LineDriverRate, GoesTo115200AfterTheSetUpOrBackTo9600AtTroubleAndKeepsToIt) {
    const struct {
        AdapterFault fault;
        int baud;
    } cases[] = {
        {AdapterFault::None, 115200},
        {AdapterFault::FixedRate, 9600},  // no answer to the rate change
        {AdapterFault::SlowLine, 9600},   // framing errors at the new rate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        Rig rig(kAdapterCom);
        rig.adapter.SetFault(c.fault);
        rig.Cycle();
        EXPECT_EQ(rig.adapter.PortBaud(), c.baud);

        // Pulled out and plugged in again, now without trouble: the port keeps the rate
        // that worked on it.
        rig.adapter.SetFault(AdapterFault::None);
        rig.adapter.Unplug();
        rig.adapter.Plug();
        rig.Cycle();
        EXPECT_EQ(rig.adapter.PortBaud(), c.baud);
    }
}

TEST(LineDriverRate, StandardSpeedKeeps9600) {
    Rig rig(kAdapterCom, true);
    rig.Cycle();
    EXPECT_EQ(rig.adapter.PortBaud(), 9600);
}

class OverdriveTest : public ::testing::TestWithParam<std::int16_t> {
protected:
    OverdriveTest() {
        // Pages of their own in the general memory, and the clock stopped, so that every
        // page reads the same each time.
        const std::int32_t session = rig_.Open();
        test::LoggerTraffic traffic(*rig_.library, session);
        for (int page = 0; page < 16; ++page) {
            test::Bytes data(test::kPage);
            for (std::size_t i = 0; i < data.size(); ++i) {
                data[i] = static_cast<std::uint8_t>(page * 37 + static_cast<int>(i));
            }
            EXPECT_TRUE(traffic.WriteMemory(Logger(), static_cast<std::uint16_t>(page * 32), data));
        }
        EXPECT_TRUE(traffic.WriteMemory(Logger(), kRtcControl, test::Bytes{0x00}));
        const auto pages = traffic.ReadPages(Logger(), 0, kPages);  // not announced
        rig_.library->EndSession(session);
        EXPECT_TRUE(pages.has_value());
        memory_ = pages.value_or(test::Bytes{});
    }

    const Rom& Logger() const { return rig_.line.Ds1923(); }

    // As the program reads a log: a search pass, then the announced read; `between` runs
    // between the passes of the session's two reads.
    void ReadTwiceInASession(const std::function<void()>& between = [] {}) {
        const std::int32_t session = rig_.Open();
        test::LoggerTraffic traffic(*rig_.library, session);
        traffic.Search();
        EXPECT_EQ(traffic.ReadLog(Logger(), 0, kPages), memory_);
        between();
        EXPECT_EQ(traffic.ReadLog(Logger(), 0, kPages), memory_);
        rig_.library->EndSession(session);
    }

    Rig rig_{GetParam()};
    test::Bytes memory_;
};

TEST_P(OverdriveTest, LogReadsRunAtOverdriveWhenEveryDeviceFoundHasIt) {
    ReadTwiceInASession();
    // Two reads of 64 pages and their commands, the second after an overdrive reset.
    EXPECT_GE(rig_.OverdriveBytes(), 2 * kPages * 34);
}

TEST_P(OverdriveTest, ADeviceWithoutOverdriveKeepsTheLineAtStandardSpeed) {
    rig_.line.line->Attach(std::make_shared<RomOnlyDevice>(MakeRom(kRomOnlyFamily, 0x77)));
    ReadTwiceInASession();
    EXPECT_EQ(rig_.OverdriveBytes(), 0);
}

TEST_P(OverdriveTest, StandardSpeedChosenKeepsEveryReadAtIt) {
    Rig rig(GetParam(), true);
    const std::int32_t session = rig.Open();
    test::LoggerTraffic traffic(*rig.library, session);
    traffic.Search();
    EXPECT_TRUE(traffic.ReadLog(rig.line.Ds1923(), 128, 4).has_value());
    rig.library->EndSession(session);
    EXPECT_EQ(rig.OverdriveBytes(), 0);
}

TEST_P(OverdriveTest, APageFailingAtOverdriveIsReadAgainAndTheSessionStaysAtStandardSpeed) {
    for (const int bad_page : {0, 40}) {  // the first page of the read, and one further on
        SCOPED_TRACE(bad_page);
        rig_.line.loggers[0]->Faults().overdrive_bad_crc_page = bad_page;
        const std::int64_t before = rig_.OverdriveBytes();
        std::int64_t after_first = 0;
        ReadTwiceInASession([&] { after_first = rig_.OverdriveBytes(); });
        EXPECT_GT(after_first, before);
        EXPECT_EQ(rig_.OverdriveBytes(), after_first) << "the second read ran at overdrive";
    }
}

TEST_P(OverdriveTest, ALoggerNoLongerAtOverdriveIsReadAtStandardSpeed) {
    std::int64_t after_first = 0;
    // Off the line and back: it answers no overdrive reset until it is taken over again.
    ReadTwiceInASession([&] {
        after_first = rig_.OverdriveBytes();
        rig_.line.line->Detach(rig_.line.loggers[0].get());
        rig_.line.line->Attach(rig_.line.loggers[0]);
    });
    EXPECT_GT(after_first, 0);
    EXPECT_EQ(rig_.OverdriveBytes(), after_first);
}

std::string AdapterName(const ::testing::TestParamInfo<std::int16_t>& info) {
    return info.param == kAdapterCom ? "LineDriver" : "Usb";
}

INSTANTIATE_TEST_SUITE_P(Adapters, OverdriveTest, ::testing::Values(kAdapterCom, kAdapterUsb),
                         AdapterName);

}  // namespace
}  // namespace platform::onewire
