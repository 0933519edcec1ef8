// The worker with the backends for real adapters: a model of each adapter with an
// emulated logger behind it. The serial adapters answer on pseudo-terminals that the
// program opens by COM number through port discovery and the termios code; the USB adapter
// is its bridge chip model in place of libusb. The line's bytes take real time, the
// worker's own waits and the loggers' clocks run on the virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "platform/onewire/hardware/adapter_models/modelled_adapter.h"
#include "platform/onewire/hardware/adapter_types.h"
#include "zmt2/logger/micro_lan_thread.h"
#include "zmt2/logger/rom_text.h"
#include "zmt2/logger/sample_time.h"
#include "zmt2/logger/tests/emulated_line_rig.h"
#include "zmt2/logger/tests/recording_window.h"
#include "zmt2/logger/tests/worker_script.h"

namespace {

using namespace std::chrono_literals;
namespace ow = platform::onewire;
using ow::adapter_models::AdapterFault;
using zmt2::testing::AtCycleEnd;
using zmt2::testing::CallList;
using zmt2::testing::StatusBarShows;
using zmt2::testing::WindowCall;
using zmt2::testing::models::LoggerKind;

constexpr int kComPort = 7;
constexpr std::int64_t kMinuteMs = 60'000;
constexpr char kNoLogger[] = "Регистратор не подключен";
constexpr char kLinkOk[] = "Связь OK";
constexpr char kPortMissing[] = "Порт не существует";

// Whether `done` comes true within a few seconds (the adapter models see the port opened
// and closed on a thread of their own).
bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
}

// The status bar texts of the failures shown (the red ones) and of the good cycles, in
// order, each run of repeats shown once.
std::vector<std::string> Outcomes(const CallList& calls) {
    std::vector<std::string> shown;
    for (std::size_t i = 1; i < calls.size(); ++i) {
        const bool failure = calls[i - 1].op == "LampRed";
        if (calls[i].op != "ShowStatusBar" || !(failure || calls[i].text == kLinkOk)) continue;
        if (shown.empty() || shown.back() != calls[i].text) shown.push_back(calls[i].text);
    }
    return shown;
}

// The worker on the adapter's port (COM7, the USB adapter on 1) with a logger behind it.
struct AdapterRig {
    AdapterRig(std::int16_t type, LoggerKind kind)
        : adapter(type, line,
                  std::filesystem::path(::testing::TempDir()) /
                      ("real_adapter_worker_" + std::to_string(::getpid())),
                  kComPort) {
        logger = zmt2::testing::MakeTestLogger(kind, 0, clock);
        line->Attach(logger);
        ow::HardwareOptions options = adapter.Options();
        options.clock = &clock;
        options.notice = [](const std::string&) {};  // the status bar shows them
        library.emplace(std::move(options));
        state.PortType = type;
        state.PortNumber = kComPort;
        steps.Drive(window);
    }
    ~AdapterRig() {
        if (!thread) return;
        thread->Terminate();
        window.CancelHeld();
    }

    bool Run() {
        thread.emplace(state, *library, window, clock);
        const bool done = window.WaitUntilHeld(120s);
        EXPECT_TRUE(done) << "waiting for: " << steps.Pending();
        return done;
    }
    void Post(std::atomic<bool>& request) { zmt2::testing::Post(state, request); }
    bool Present() { return zmt2::testing::LoggerPresent(state); }

    platform::VirtualClock clock;
    std::shared_ptr<ow::EmulatedLine> line = std::make_shared<ow::EmulatedLine>();
    std::shared_ptr<zmt2::testing::models::LoggerModel> logger;
    ow::adapter_models::ModelledAdapter adapter;
    std::optional<ow::HardwareAdapterLibrary> library;
    zmt2::LoggerState state;
    zmt2::testing::RecordingWindow window{clock};
    zmt2::testing::WorkerScript steps;
    std::optional<zmt2::MicroLanThread> thread;
};

const std::int16_t kAdapters[] = {ow::kAdapterCom, ow::kAdapterComVersion1, ow::kAdapterUsb};

std::string AdapterName(std::int16_t type) {
    return type == ow::kAdapterCom ? "LineDriver" : type == ow::kAdapterUsb ? "Usb" : "Passive";
}

struct MissionCase {
    std::int16_t adapter;
    LoggerKind kind;
};

class RealAdapterMission : public ::testing::TestWithParam<MissionCase> {};

// Identified, programmed, recorded, downloaded and stopped through the adapter; the
// adapter is pulled out in the middle of the download (in a log read, at overdrive where
// the adapter has it) and plugged in again, and a log page fails its CRC whenever it is
// read at overdrive.
TEST_P(RealAdapterMission, ProgrammedDownloadedAcrossAnUnplugAndStopped) {
    const MissionCase c = GetParam();
    const bool type0 = c.kind == LoggerKind::Type0;
    constexpr std::int32_t kSamples = 40;
    std::optional<std::int32_t> samples_at_failure;
    zmt2::MissionData mission;
    std::int32_t mission_samples = 0;
    AdapterRig rig(c.adapter, c.kind);
    rig.logger->Faults().overdrive_bad_crc_page = 129;  // the log's second page
    zmt2::LoggerState& state = rig.state;
    rig.window.SetStartTab({{1, type0 ? 0 : 20, 50, false}, true});

    rig.steps.Then("identified, converted and downloaded", AtCycleEnd([&] {
                       return rig.Present() && !state.DownloadRequest && !state.ConvertRequest;
                   }),
                   [&] {
                       state.StartDelayMinutes = 1;
                       rig.Post(state.StartMissionRequest);
                   });
    rig.steps.Then("mission started",
                   AtCycleEnd([&] { return state.MissionRunning() && !state.StartMissionRequest; }),
                   [&] { rig.clock.SleepFor((2 + kSamples) * kMinuteMs); });
    rig.steps.Then(
        "download half done",
        [&](const WindowCall& call) {
            return call.op == "ShowStatusBar" &&
                   (call.text.ends_with("журнала...") || call.text.ends_with("влажности..."));
        },
        [&] { rig.adapter.Unplug(); });
    rig.steps.Then("failure shown", StatusBarShows(kNoLogger), [&] {
        auto lock = state.Lock();
        samples_at_failure = state.Mission.SampleCount;
        rig.adapter.Plug();
    });
    rig.steps.Then("downloaded", AtCycleEnd([&] {
                       auto lock = state.Lock();
                       return state.MissionSamples >= kSamples && !state.DownloadRequest &&
                              state.Mission.SampleCount > 0;
                   }),
                   [&] {
                       {
                           auto lock = state.Lock();
                           mission = state.Mission;
                           mission_samples = state.MissionSamples;
                       }
                       rig.Post(state.StopMissionRequest);
                   });
    rig.steps.Then("stopped", AtCycleEnd([&] {
                       return !state.MissionRunning() && !state.StopMissionRequest &&
                              !state.StopClockRequest;
                   }));
    ASSERT_TRUE(rig.Run());
    const CallList calls = rig.window.Calls();

    EXPECT_EQ(state.ChipType, type0 ? zmt2::ChipKind::Family21 : zmt2::ChipKind::DS1923);
    const std::string caption = zmt2::LoggerCaption(state.CurrentDevice.Rom, state.ChipType);
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const WindowCall& call) {
        return call.op == "ShowCaption" && call.text == caption;
    }));
    // Only the cycle that lost the adapter failed (the cycles before it ended early, with a
    // conversion or a start), and it left the old mission alone.
    EXPECT_EQ(Outcomes(calls), (std::vector<std::string>{kNoLogger, kLinkOk}));
    EXPECT_EQ(samples_at_failure.value_or(-1), 0);

    ASSERT_EQ(mission.SampleCount, mission_samples);
    const zmt2::testing::Triangle surroundings = zmt2::testing::TriangleFor(c.kind);
    const double tolerance = type0 ? 0.26 : 0.1;
    int wrong = 0;
    for (std::int32_t j = 0; j < mission.SampleCount; ++j) {
        const zmt2::DateTime time =
            zmt2::SampleTime(mission.FirstSampleTime, mission.SampleInterval, j);
        const double expected = surroundings.TemperatureAt(zmt2::testing::ChipMinutes(time));
        const float got = mission.Temperatures[static_cast<std::size_t>(j)];
        if (std::abs(got - expected) > tolerance && ++wrong <= 3) {
            ADD_FAILURE() << "sample " << j << ": " << got << " °C, " << expected << " expected";
        }
    }
    EXPECT_EQ(wrong, 0);
    // The log reads went at overdrive where the adapter has it.
    EXPECT_EQ(rig.logger->Timing().overdrive_bytes > 0, c.adapter != ow::kAdapterComVersion1);
}

std::vector<MissionCase> MissionCases() {
    std::vector<MissionCase> cases;
    for (const std::int16_t adapter : kAdapters) {
        for (const LoggerKind kind : {LoggerKind::Ds1923, LoggerKind::Type0}) {
            cases.push_back({adapter, kind});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Adapters, RealAdapterMission, ::testing::ValuesIn(MissionCases()),
                         [](const auto& info) {
                             return AdapterName(info.param.adapter) + "_" +
                                    std::string(zmt2::testing::models::ModelName(info.param.kind));
                         });

class RealAdapterFailures : public ::testing::TestWithParam<std::int16_t> {};

// Each failure shows its message, red, and the cycle after the adapter is right again
// shows the link as good: first the LPT adapter chosen, then the port held by another
// program, an adapter that answers nothing, garbage, a shorted line, and in the cycles a
// dead and then a missing adapter.
TEST_P(RealAdapterFailures, EachIsShownAndTheNextCycleAfterItRecovers) {
    const std::int16_t type = GetParam();
    AdapterRig rig(type, LoggerKind::Ds1923);
    zmt2::LoggerState& state = rig.state;
    state.PortType = ow::kAdapterLpt;
    rig.adapter.Hold();
    const std::string held = type == ow::kAdapterUsb
                                 ? "USB-адаптер занят другой программой"
                                 : "COM" + std::to_string(kComPort) + " занят другой программой";
    const std::string no_lpt = "Отсутствует драйвер: адаптеры LPT в Linux не поддерживаются";
    const std::string not_initialised = "Порт не инициализирован: " + held;
    const std::string link_error = "Ошибка связи с адаптером";
    const std::string shorted = "Замыкание линии microLAN";
    const std::string missing = "Порт не существует";
    const auto fault = [&](AdapterFault f) { return [&rig, f] { rig.adapter.SetFault(f); }; };

    rig.steps.Then(no_lpt, StatusBarShows(no_lpt), [&] {
        state.PortType = type;  // as the settings dialog does
        state.RecheckAdapter = true;
    });
    rig.steps.Then(not_initialised, StatusBarShows(not_initialised), [&] {
        rig.adapter.Release();
        rig.adapter.SetFault(AdapterFault::Silent);
    });
    rig.steps.Then("silent", StatusBarShows(link_error), fault(AdapterFault::Garbage));
    rig.steps.Then("garbage", StatusBarShows(link_error), fault(AdapterFault::Shorted));
    rig.steps.Then(shorted, StatusBarShows(shorted), fault(AdapterFault::None));
    rig.steps.Then("link", StatusBarShows(kLinkOk), fault(AdapterFault::Silent));
    rig.steps.Then("dead in a cycle", StatusBarShows(kNoLogger), [&] {
        rig.adapter.SetFault(AdapterFault::None);
        rig.adapter.Unplug();
        state.RecheckAdapter = true;
    });
    rig.steps.Then(missing, StatusBarShows(missing), [&] { rig.adapter.Plug(); });
    rig.steps.Then("link again", StatusBarShows(kLinkOk));
    ASSERT_TRUE(rig.Run());

    EXPECT_EQ(Outcomes(rig.window.Calls()),
              (std::vector<std::string>{no_lpt, not_initialised, link_error, shorted, kLinkOk,
                                        kNoLogger, missing, kLinkOk}));
}

INSTANTIATE_TEST_SUITE_P(Adapters, RealAdapterFailures, ::testing::ValuesIn(kAdapters),
                         [](const auto& info) { return AdapterName(info.param); });

// The line-driver adapter polled for 14 seconds after start-up: its port stays open, and
// the adapter at 115200 baud (a port closed powers a real adapter down).
TEST(RealAdapterPolling, TheLineDriverAdaptersPortStaysOpenCycleAfterCycle) {
    AdapterRig rig(ow::kAdapterCom, LoggerKind::Ds1923);
    std::int64_t first = -1;
    rig.steps.Then("14 s of good cycles", [&](const WindowCall& call) {
        if (!StatusBarShows(kLinkOk)(call)) return false;
        if (first < 0) first = rig.clock.TickMs();
        return rig.clock.TickMs() - first >= 14'000;
    });
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(rig.adapter.Opens(), 1);
    EXPECT_TRUE(rig.adapter.IsOpen());
    EXPECT_EQ(rig.adapter.PortBaud(), 115200);
}

class RealAdapterKept : public ::testing::TestWithParam<std::int16_t> {};

// The adapter stays open from cycle to cycle; another port chosen in the settings lets it
// go (another program can take it then), and so does the end of the program.
TEST_P(RealAdapterKept, OpenAcrossCyclesLetGoWhenTheSettingsChangeAndAtExit) {
    const std::int16_t type = GetParam();
    AdapterRig rig(type, LoggerKind::Ds1923);
    zmt2::LoggerState& state = rig.state;
    int good_cycles = 0;
    const auto choose = [&](std::int16_t port_type, int port) {  // as the settings dialog does
        state.PortType = port_type;
        state.PortNumber = port;
        state.RecheckAdapter = true;
    };
    rig.steps.Then(
        "five good cycles",
        [&](const WindowCall& call) { return StatusBarShows(kLinkOk)(call) && ++good_cycles == 5; },
        [&] {
            EXPECT_EQ(rig.adapter.Opens(), 1);
            EXPECT_TRUE(rig.adapter.IsOpen());
            choose(ow::kAdapterCom, kComPort + 1);
        });
    rig.steps.Then(kPortMissing, StatusBarShows(kPortMissing), [&] {
        EXPECT_TRUE(Eventually([&] { return !rig.adapter.IsOpen(); }));
        EXPECT_NO_THROW(rig.adapter.Hold());
        rig.adapter.Release();
        choose(type, kComPort);
    });
    rig.steps.Then("link again", StatusBarShows(kLinkOk));
    ASSERT_TRUE(rig.Run());
    EXPECT_TRUE(rig.adapter.IsOpen());

    rig.thread->Terminate();
    rig.window.CancelHeld();
    rig.thread.reset();
    rig.library.reset();
    EXPECT_TRUE(Eventually([&] { return !rig.adapter.IsOpen(); }));
}

INSTANTIATE_TEST_SUITE_P(Adapters, RealAdapterKept, ::testing::ValuesIn(kAdapters),
                         [](const auto& info) { return AdapterName(info.param); });

}  // namespace
