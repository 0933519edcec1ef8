// The worker with emulated loggers on an emulated line, on a virtual clock: missions
// programmed, waited for, recorded, downloaded and stopped as a user would, and a line
// whose loggers come, go and fail. Each test scripts what the window does at the end of
// cycles (on the worker thread, as the window's own handlers would run between its
// synchronised calls) and moves virtual time on from there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>

#include "zmt2/logger/download_rules.h"
#include "zmt2/logger/ds1923.h"
#include "zmt2/logger/micro_lan_thread.h"
#include "zmt2/logger/rom_text.h"
#include "zmt2/logger/sample_time.h"
#include "zmt2/logger/status_texts.h"
#include "zmt2/logger/tests/emulated_line_rig.h"
#include "zmt2/logger/tests/recording_window.h"

namespace {

using zmt2::ChipKind;

using namespace std::chrono_literals;
using zmt2::DateTime;
using zmt2::testing::CallList;
using zmt2::testing::WindowCall;
using zmt2::testing::models::LoggerKind;

constexpr std::int64_t kMinuteMs = 60'000;
constexpr DateTime kMinute = 1.0 / 1440.0;

std::size_t Count(const CallList& calls, const std::string& op, const std::string& text = {}) {
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(),
        [&](const WindowCall& c) { return c.op == op && (text.empty() || c.text == text); }));
}

// The text of the last call of `op`, empty when there was none.
std::string LastText(const CallList& calls, const std::string& op) {
    const auto found =
        std::find_if(calls.rbegin(), calls.rend(), [&](const WindowCall& c) { return c.op == op; });
    return found == calls.rend() ? std::string() : found->text;
}

// The calls of the cycles that have ended (the worker is held in the next one).
CallList EndedCycles(const CallList& calls) {
    const auto last = std::find_if(calls.rbegin(), calls.rend(),
                                   [](const WindowCall& c) { return c.op == "EndOfCycle"; });
    return CallList(calls.begin(), last.base());
}

// Steps of a user's session, each taken at the end of the first cycle at which it is
// ready. Once all are taken the next synchronised call holds the worker, so the test may
// look at everything while it waits.
class Script {
public:
    void Then(std::string name, std::function<bool()> ready, std::function<void()> act = {}) {
        steps_.push_back({std::move(name), std::move(ready), std::move(act)});
    }
    void OnEndOfCycle() {
        const std::size_t next = next_;
        if (next >= steps_.size() || !steps_[next].ready()) return;
        if (steps_[next].act) steps_[next].act();
        next_ = next + 1;
    }
    bool Done() const { return next_ == steps_.size(); }
    std::string Pending() const { return Done() ? "none" : steps_[next_].name; }

private:
    struct Step {
        std::string name;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    std::vector<Step> steps_;
    std::atomic<std::size_t> next_{0};
};

struct MissionRig {
    MissionRig() {
        window.SetHook([this](const WindowCall& call) {
            if (call.op == "EndOfCycle") script.OnEndOfCycle();
        });
        window.HoldWhen([this](const CallList&) { return script.Done(); });
    }
    ~MissionRig() {
        if (!thread) return;
        thread->Terminate();
        window.CancelHeld();
    }

    std::shared_ptr<zmt2::testing::models::LoggerModel> Attach(LoggerKind kind, int index = 0) {
        auto logger = zmt2::testing::MakeTestLogger(kind, index, clock);
        line->Attach(logger);
        return logger;
    }

    // Runs the script to its end; false (with the step that never came) when it stalls.
    bool Run() {
        thread.emplace(state, *adapter, window, clock);
        const bool done = window.WaitUntilHeld(60s);
        EXPECT_TRUE(done) << "waiting for: " << script.Pending();
        return done;
    }

    // Called in steps: the window's own writes.
    void Post(std::atomic<bool>& request) {
        {
            auto lock = state.Lock();
            request = true;
        }
        state.PollDelay = 1;
    }
    // Puts a tap between the worker and the line; before Run.
    zmt2::testing::TappedLibrary& Tap() {
        adapter = &tap.emplace(library);
        return *tap;
    }
    void Jump(std::int64_t ms) { clock.SleepFor(ms); }  // virtual time runs on
    bool Present() {
        auto lock = state.Lock();
        return state.CurrentDevice.Present;
    }

    platform::VirtualClock clock;
    std::shared_ptr<platform::onewire::EmulatedLine> line =
        std::make_shared<platform::onewire::EmulatedLine>();
    platform::onewire::EmulatedAdapterLibrary library{line};
    std::optional<zmt2::testing::TappedLibrary> tap;
    platform::onewire::AdapterLibrary* adapter = &library;  // what the worker talks to
    zmt2::LoggerState state;
    zmt2::testing::RecordingWindow window{clock};
    Script script;
    std::optional<zmt2::MicroLanThread> thread;
};

// What the tests keep of a moment of the session.
struct Snapshot {
    zmt2::MissionData mission;
    std::int32_t mission_samples = 0;
    ChipKind chip_type = ChipKind::Family21;
    DateTime chosen_start = 0.0;
    std::uint16_t start_delay = 0;
    std::string waiting_text;
};

struct MissionCase {
    LoggerKind kind;
    std::int32_t samples;  // at least this many are recorded
    bool roll_over;
};

std::string Name(const MissionCase& c) {
    return std::string(zmt2::testing::models::ModelName(c.kind)) + "_" + std::to_string(c.samples) +
           (c.roll_over ? "_roll_over" : "");
}

class MissionTest : public ::testing::TestWithParam<MissionCase> {};

// Programs a mission on the start/stop tab (a start 5 minutes after the earliest one,
// with the clock set from the computer), sees it wait, lets it record, downloads it,
// stops it, and checks every sample against the surroundings the logger measured.
TEST_P(MissionTest, ProgrammedRecordedDownloadedAndStopped) {
    const MissionCase c = GetParam();
    const bool type0 = c.kind == LoggerKind::Type0;
    const zmt2::MissionSettings settings{1, type0 ? 0 : 20, 50, c.roll_over};
    MissionRig rig;
    rig.Attach(c.kind);
    rig.window.SetStartTab({settings, true});
    Snapshot seen;
    zmt2::LoggerState& state = rig.state;

    rig.script.Then(
        "identified, converted and downloaded",
        [&] { return rig.Present() && !state.DownloadRequest && !state.ConvertRequest; },
        [&] {
            state.ActivePage = zmt2::GaugePage::StartStop;  // the start/stop tab, "Сейчас" pressed
            rig.window.SetPickers({0.0, 0.00001});
            state.RefreshStartTab = true;
            state.PollDelay = 1;
        });
    rig.script.Then(
        "earliest start shown", [&] { return Count(rig.window.Calls(), "ShowStartTimes") >= 1; },
        [&] {
            EXPECT_EQ(state.StartDelayMinutes.load(), type0 ? 0 : 1);
            zmt2::StartPickers pickers = rig.window.Pickers();
            pickers.Time += 5 * kMinute;
            rig.window.SetPickers(pickers);
            seen.chosen_start = std::floor(pickers.Date) + pickers.Time;
            state.RefreshStartTab = true;
            state.PollDelay = 1;
        });
    rig.script.Then(
        "delay of the chosen start", [&] { return state.StartDelayMinutes == (type0 ? 5 : 6); },
        [&] {
            state.ActivePage = zmt2::GaugePage::Status;
            rig.Post(state.StartMissionRequest);
        });
    rig.script.Then(
        "mission waits",
        [&] {
            return state.MissionRunning() && !state.StartMissionRequest &&
                   LastText(rig.window.Calls(), "ShowStatusPanels").starts_with("Ожидание");
        },
        [&] {
            seen.waiting_text = LastText(rig.window.Calls(), "ShowStatusPanels");
            seen.start_delay = state.StartDelay;
            rig.Jump((state.StartDelay + 1 + c.samples) * kMinuteMs);
            state.DataViewsStale = false;
        });
    rig.script.Then(
        "downloaded",
        [&] {
            return state.MissionSamples >= c.samples && state.DataViewsStale &&
                   !state.DownloadRequest;
        },
        [&] {
            {
                auto lock = state.Lock();
                seen.mission = state.Mission;
                seen.mission_samples = state.MissionSamples;
                seen.chip_type = state.ChipType;
            }
            state.ActivePage = zmt2::GaugePage::Data;
            rig.window.SetFirstLogCell("12:00");
            rig.Post(state.GraphRequest);
            rig.Post(state.StatisticsRequest);
            rig.Post(state.StopMissionRequest);
        });
    rig.script.Then(
        "stopped",
        [&] {
            return !state.MissionRunning() && !state.StopMissionRequest && !state.StopClockRequest;
        },
        [&] { state.ActivePage = zmt2::GaugePage::Status; });
    rig.script.Then("state shown", [&] {
        return LastText(rig.window.Calls(), "ShowStatusPanels").starts_with("Остановлен");
    });
    ASSERT_TRUE(rig.Run());
    const CallList calls = rig.window.Calls();

    // Identification and the first cycle's conversion.
    EXPECT_EQ(
        Count(calls, "ShowCaption", zmt2::LoggerCaption(state.CurrentDevice.Rom, seen.chip_type)),
        1u);
    EXPECT_EQ(Count(calls, "TableHistDiapasonFill"), 1u);
    EXPECT_EQ(Count(calls, "ShowStatusBar", "Преобразование температуры"), 1u);
    EXPECT_EQ(Count(calls, "LampYellow"), 1u);
    EXPECT_EQ(Count(calls, "ShowStatusBar", "Регистратор не подключен"), 0u);

    // The wait, the start confirmed by the cycle that found the mission running.
    EXPECT_EQ(seen.waiting_text, "Ожидание старта, " + std::to_string(seen.start_delay) +
                                     zmt2::MinutesSuffix(seen.start_delay));
    EXPECT_EQ(seen.start_delay, type0 ? 5 : 6);
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const WindowCall& call) {
        return call.op == "EndOfCycle" && call.text == "Стоп" && call.page_request == 0;
    }));

    // The samples: how many, their time base, their values.
    const zmt2::MissionData& mission = seen.mission;
    const std::int32_t ring =
        c.kind == LoggerKind::Ds1922L || c.kind == LoggerKind::Ds1922T ? 4096 : 2048;
    const zmt2::SampleOrder order = zmt2::OrderAndCount(seen.mission_samples, c.roll_over, ring);
    ASSERT_EQ(mission.SampleCount, order.count);
    ASSERT_EQ(mission.SampleCount, std::min(seen.mission_samples, zmt2::kMaxSamples));
    EXPECT_EQ(mission.SampleInterval, std::chrono::minutes(1));
    const DateTime first_sample =
        zmt2::SampleTime(mission.FirstSampleTime, mission.SampleInterval, -order.skipped);
    EXPECT_NEAR(first_sample, seen.chosen_start, 1e-6);  // on the chosen minute
    const zmt2::testing::Triangle surroundings = zmt2::testing::TriangleFor(c.kind);
    const double tolerance = type0 ? 0.26 : 0.1;
    int wrong = 0;
    for (std::int32_t j = 0; j < mission.SampleCount; ++j) {
        const double minutes = zmt2::testing::ChipMinutes(
            zmt2::SampleTime(mission.FirstSampleTime, mission.SampleInterval, j));
        const auto index = static_cast<std::size_t>(j);
        if (std::abs(mission.Temperatures[index] - surroundings.TemperatureAt(minutes)) >
                tolerance &&
            ++wrong <= 3) {
            ADD_FAILURE() << "sample " << j << ": " << mission.Temperatures[index] << " °C, "
                          << surroundings.TemperatureAt(minutes) << " expected";
        }
        // The humidity correction inverts the sensor only to within 0.6 %, and its
        // temperature compensation jumps at 40 °C.
        const bool at_the_jump = std::abs(surroundings.TemperatureAt(minutes) - 40.0) < 0.1;
        if (c.kind == LoggerKind::Ds1923 && !at_the_jump &&
            std::abs(mission.Humidities[index] - surroundings.HumidityAt(minutes)) > 0.6 &&
            ++wrong <= 3) {
            ADD_FAILURE() << "sample " << j << ": " << mission.Humidities[index] << " %, "
                          << surroundings.HumidityAt(minutes) << " expected";
        }
    }
    EXPECT_EQ(wrong, 0);

    std::array<std::uint16_t, zmt2::kHistogramClasses> histogram{};
    for (std::int32_t j = 0; j < mission.SampleCount; ++j) {
        zmt2::AddToHistogram(histogram, seen.chip_type,
                             mission.Temperatures[static_cast<std::size_t>(j)]);
    }
    if (!type0) {
        EXPECT_EQ(mission.Histogram, histogram);
        EXPECT_EQ(mission.AlarmLogRaw, (std::array<std::uint8_t, 96>{}));  // no event log
    } else if (c.roll_over) {
        // The logger's own counters count every sample of the mission.
        EXPECT_EQ(std::accumulate(mission.Histogram.begin(), mission.Histogram.end(), 0),
                  seen.mission_samples);
    } else {
        EXPECT_EQ(mission.Histogram, histogram);
        // The event log as the logger kept it, against the samples out of range.
        const zmt2::Conversion conversion{ChipKind::Family21, 0.0f, {}};
        const auto low = conversion.FromTemperature(static_cast<float>(settings.LowLimit));
        const auto high = conversion.FromTemperature(static_cast<float>(settings.HighLimit));
        std::array<std::uint8_t, 96> events{};
        for (const bool below : {true, false}) {
            const std::size_t base = below ? 0 : 48;
            std::size_t entries = 0;
            bool ongoing = false;
            for (std::int32_t j = 0; j < mission.SampleCount; ++j) {
                const std::uint8_t code = mission.RawLog8[static_cast<std::size_t>(j)];
                const bool out = below ? code < low : code > high;
                if (out && !ongoing && entries < 12) {
                    events[base + 4 * entries] = static_cast<std::uint8_t>((j + 1) & 0xFF);
                    events[base + 4 * entries + 1] = static_cast<std::uint8_t>((j + 1) >> 8);
                    events[base + 4 * entries + 3] = 1;
                    ++entries;
                } else if (out && ongoing) {
                    ++events[base + 4 * (entries - 1) + 3];  // short events: no saturation
                }
                ongoing = out;
            }
            EXPECT_GT(entries, 0u) << (below ? "below" : "above");
        }
        EXPECT_EQ(mission.AlarmLogRaw, events);
    }

    // The data tab filled, the windows opened, and the mission stopped.
    const auto fills = std::find_if(calls.begin(), calls.end(), [](const WindowCall& call) {
        return call.op == "FillEventMemo";
    });
    ASSERT_NE(fills, calls.end());
    ASSERT_GE(calls.end() - fills, 3);
    EXPECT_EQ(fills[1].op, "FillHistogramGrid");
    EXPECT_EQ(fills[2].op, "FillLogGrid");
    EXPECT_EQ(Count(calls, "OpenGraph"), 1u);
    EXPECT_EQ(Count(calls, "OpenStatistics"), 1u);
    const std::string stamp =
        zmt2::StartStampText(state.MissionStartDay, state.MissionStartMonth, state.MissionStartYear,
                             state.MissionStartHour, state.MissionStartMinute);
    EXPECT_EQ(LastText(calls, "ShowStatusPanels"), "Остановлен, старт " + stamp);
    const zmt2::CalendarTime start = zmt2::DecodeDateTime(seen.chosen_start + 1e-7);
    EXPECT_EQ(stamp, zmt2::StartStampText(start.Day, start.Month, start.Year % 100, start.Hour,
                                          start.Minute));
    if (type0) {
        EXPECT_EQ(state.Type0Control & 0x80, 0x80);  // the clock stopped after the mission
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachLogger, MissionTest,
    ::testing::Values(
        MissionCase{LoggerKind::Type0, 100, false}, MissionCase{LoggerKind::Ds1922L, 100, false},
        MissionCase{LoggerKind::Ds1922T, 100, false}, MissionCase{LoggerKind::Ds1923, 100, false},
        MissionCase{LoggerKind::Type0, 5000, true},
        MissionCase{LoggerKind::Ds1922L, 5000, true},  // the 4096 ring wrapped
        MissionCase{LoggerKind::Ds1922T, 3000, true},  // not yet wrapped
        MissionCase{LoggerKind::Ds1923, 2100, true}, MissionCase{LoggerKind::Ds1923, 3000, false}),
    [](const ::testing::TestParamInfo<MissionCase>& info) { return Name(info.param); });

// Two loggers on one line: the search meets both, and each counts as a new logger.
TEST(MicroLanLine, TwoLoggersAreIdentifiedInTurnEveryCycle) {
    MissionRig rig;
    rig.Attach(LoggerKind::Type0, 0);
    rig.Attach(LoggerKind::Ds1923, 1);
    rig.script.Then("three cycles with the line served",
                    [&] { return Count(rig.window.Calls(), "ShowStatusBar", "Связь OK") >= 3; });
    ASSERT_TRUE(rig.Run());
    const CallList calls = EndedCycles(rig.window.Calls());
    std::vector<std::string> captions;
    for (const auto& call : calls) {
        if (call.op == "ShowCaption") captions.push_back(call.text);
    }
    ASSERT_GE(captions.size(), 8u);
    EXPECT_NE(captions[0], captions[1]);
    for (std::size_t i = 2; i < captions.size(); ++i) EXPECT_EQ(captions[i], captions[i - 2]);
    EXPECT_EQ(Count(calls, "TableHistDiapasonFill"), captions.size());
    EXPECT_EQ(captions.back(), rig.thread->CaptionText());
    EXPECT_EQ(Count(calls, "ShowStatusBar", "Регистратор не подключен"), 0u);
}

// An emulated logger whose state file cannot be written: the status bar says so with the
// file and the reason after the link's state.
TEST(MicroLanLine, AStateFileThatCannotBeWrittenShowsOnTheStatusBar) {
    struct Folder {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("zmt2_unsaved_" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() { std::filesystem::remove_all(path); }
    } folder;  // outlives the rig
    const std::string state_file = (folder.path / "logger.state").string();
    MissionRig rig;
    rig.line->Attach(zmt2::testing::models::MakeLogger(
        LoggerKind::Ds1923, platform::onewire::MakeRom(0x41, 0x1234),
        {&rig.clock, 0, 1.0, state_file, nullptr}));
    std::filesystem::create_directory(state_file);  // the file's place is taken
    const std::string expected =
        "Связь OK: logger state file \"" + state_file + "\" cannot be written: Is a directory";
    rig.script.Then("shown", [&] { return Count(rig.window.Calls(), "ShowStatusBar", expected) >= 1; });
    EXPECT_TRUE(rig.Run());
}

// A logger taken off the line fails the cycles at once, keeps its caption for two more
// cycles and loses it in the third; put back, it is identified again.
TEST(MicroLanLine, ALoggerRemovedAndPutBack) {
    MissionRig rig;
    auto logger = rig.Attach(LoggerKind::Ds1922L);
    std::size_t detached_at = 0;
    rig.script.Then(
        "served", [&] { return Count(rig.window.Calls(), "ShowStatusBar", "Связь OK") >= 1; },
        [&] {
            rig.line->Detach(logger.get());
            detached_at = rig.window.Calls().size();
        });
    rig.script.Then(
        "caption dropped", [&] { return rig.thread->CaptionText() == zmt2::kNoLoggerCaption; },
        [&] {
            const CallList calls = rig.window.Calls();
            const CallList since(calls.begin() + static_cast<std::ptrdiff_t>(detached_at),
                                 calls.end());
            EXPECT_EQ(Count(since, "ShowStatusBar", "Регистратор не подключен"), 3u);
            EXPECT_EQ(Count(since, "EndOfCycle"), 3u);  // this step runs in the third
            rig.line->Attach(logger);
        });
    rig.script.Then("identified again", [&] {
        return rig.Present() && Count(rig.window.Calls(), "TableHistDiapasonFill") == 2;
    });
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(rig.thread->CaptionText(),
              zmt2::LoggerCaption(rig.state.CurrentDevice.Rom, ChipKind::DS1922L));
}

// A log page whose CRC is bad fails the download; the mission downloaded before stays as
// it was, the request stays, and the next cycle downloads again.
TEST(MicroLanLine, ADownloadWithABadPageLeavesTheMissionBeforeItAndIsRetried) {
    MissionRig rig;
    auto logger = rig.Attach(LoggerKind::Type0);
    zmt2::LoggerState& state = rig.state;
    zmt2::MissionData before;
    const auto mission = [&] {
        auto lock = state.Lock();
        return state.Mission;
    };
    rig.script.Then(
        "identified", [&] { return rig.Present() && !state.ConvertRequest; },
        [&] { rig.Post(state.StartMissionRequest); });
    rig.script.Then(
        "running", [&] { return state.MissionRunning(); }, [&] { rig.Jump(10 * kMinuteMs); });
    rig.script.Then(
        "downloaded", [&] { return state.MissionSamples > 5 && !state.DownloadRequest; },
        [&] {
            before = mission();
            EXPECT_EQ(before.SampleCount, state.MissionSamples);
            logger->Faults().bad_crc_page = 128;
            rig.Jump(3 * kMinuteMs);
        });
    rig.script.Then(
        "failed",
        [&] { return LastText(rig.window.Calls(), "ShowStatusBar") == "Регистратор не подключен"; },
        [&] {
            EXPECT_TRUE(state.DownloadRequest);
            EXPECT_EQ(Count(rig.window.Calls(), "ShowStatusBar",
                            "Чтение событий...гистограммы...журнала...ошибка"),
                      1u);
            const zmt2::MissionData now = mission();
            EXPECT_EQ(now.SampleCount, before.SampleCount);
            EXPECT_EQ(now.Temperatures, before.Temperatures);
            EXPECT_EQ(now.RawLog8, before.RawLog8);
            EXPECT_EQ(now.FirstSampleTime, before.FirstSampleTime);
            logger->Faults().bad_crc_page = -1;
        });
    rig.script.Then("downloaded again", [&] { return !state.DownloadRequest; });
    ASSERT_TRUE(rig.Run());
    const zmt2::MissionData after = mission();
    EXPECT_EQ(after.SampleCount, state.MissionSamples);
    EXPECT_GT(after.SampleCount, before.SampleCount);
    EXPECT_TRUE(std::equal(before.Temperatures.begin(),
                           before.Temperatures.begin() + before.SampleCount,
                           after.Temperatures.begin()));
}

// The loggers refuse a new time while a mission runs; the user was told that setting the
// clock ends the mission, so it is ended first.
TEST(MicroLanLine, SettingTheClockDuringAMissionEndsTheMissionFirst) {
    for (const LoggerKind kind : {LoggerKind::Type0, LoggerKind::Ds1923}) {
        SCOPED_TRACE(std::string(zmt2::testing::models::ModelName(kind)));
        MissionRig rig;
        rig.Attach(kind);
        zmt2::LoggerState& state = rig.state;
        rig.script.Then(
            "identified", [&] { return rig.Present() && !state.ConvertRequest; },
            [&] { rig.Post(state.StartMissionRequest); });
        rig.script.Then(
            "running", [&] { return state.MissionRunning() && !state.StartMissionRequest; },
            [&] {
                rig.Jump(30 * kMinuteMs);  // the clock runs on
                rig.Post(state.SetClockRequest);
            });
        rig.script.Then("clock set",
                        [&] { return !state.SetClockRequest && !state.MissionRunning(); });
        ASSERT_TRUE(rig.Run());
        EXPECT_EQ(Count(rig.window.Calls(), "ShowStatusBar", "Регистратор не подключен"), 0u);
        const zmt2::CalendarTime now = zmt2::DecodeDateTime(zmt2::Now(rig.clock));
        EXPECT_EQ(state.ClockMinute, now.Minute);
        EXPECT_EQ(state.ClockHour, now.Hour);
    }
}

// The loggers refuse calibration writes during a mission: the write waits for the end of
// the mission, and the mission can still be stopped meanwhile.
TEST(MicroLanLine, ACalibrationWriteWaitsForTheEndOfAMission) {
    MissionRig rig;
    rig.Attach(LoggerKind::Ds1923);
    zmt2::LoggerState& state = rig.state;
    std::array<std::uint8_t, 32> edited{};
    rig.script.Then(
        "identified", [&] { return rig.Present() && !state.ConvertRequest; },
        [&] { rig.Post(state.StartMissionRequest); });
    rig.script.Then(
        "running", [&] { return state.MissionRunning() && !state.StartMissionRequest; },
        [&] {
            auto lock = state.Lock();  // as the calibration dialog's "Записать"
            state.CalibrationPage18[1] ^= 0x10;
            edited = state.CalibrationPage18;
            state.WriteCalibrationRequest = true;
        });
    rig.script.Then(
        "cycles go on", [&] { return Count(rig.window.Calls(), "ShowStatusBar", "Связь OK") >= 5; },
        [&] {
            EXPECT_TRUE(state.WriteCalibrationRequest);
            rig.Post(state.StopMissionRequest);
        });
    rig.script.Then("written and read back", [&] {
        return !state.MissionRunning() && !state.WriteCalibrationRequest &&
               !state.ReadCalibrationRequest;
    });
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(state.CalibrationPage18, edited);
    EXPECT_EQ(Count(rig.window.Calls(), "ShowStatusBar", "Регистратор не подключен"), 0u);
}

// "Записать" pressed while the worker reads the calibration pages: the user's codes are
// written, not replaced by what that read brought.
TEST(MicroLanLine, CalibrationCodesEditedDuringTheirReadAreWritten) {
    MissionRig rig;
    rig.Attach(LoggerKind::Ds1923);
    zmt2::LoggerState& state = rig.state;
    struct Press {
        std::atomic<bool> armed{false};
        std::atomic<bool> pressed{false};
        std::array<std::uint8_t, 32> edited{};
    };
    auto press = std::make_shared<Press>();  // shared with the tap, which outlives the test
    // Match ROM, the ROM, then the read command with the address of page 18.
    constexpr std::uint8_t kMatchRom = 0x55;
    rig.Tap().SetTamper(kMatchRom, [press, &state](std::vector<std::uint8_t>& answer) {
        const bool page18 =
            answer.size() > 11 && answer[9] == 0x69 && answer[10] == 0x40 && answer[11] == 0x02;
        if (!page18 || !press->armed || press->pressed) return;
        auto lock = state.Lock();  // the dialog, on the window thread, in the middle of it
        state.CalibrationPage18[1] ^= 0x10;
        press->edited = state.CalibrationPage18;
        state.WriteCalibrationRequest = true;
        press->pressed = true;
    });
    rig.script.Then(
        "identified", [&] { return rig.Present() && !state.ConvertRequest; },
        [&] {
            press->armed = true;
            rig.Post(state.ReadCalibrationRequest);
        });
    rig.script.Then("written and read back", [&] {
        return press->pressed && !state.WriteCalibrationRequest && !state.ReadCalibrationRequest;
    });
    ASSERT_TRUE(rig.Run());
    auto lock = state.Lock();
    EXPECT_EQ(state.CalibrationPage18, press->edited);
}

// Requests for windows that have nothing to show give their commands back.
TEST(MicroLanLine, WindowsWithoutSamplesGiveTheirCommandsBack) {
    MissionRig rig;
    rig.Attach(LoggerKind::Ds1922T);
    zmt2::LoggerState& state = rig.state;
    rig.script.Then(
        "identified", [&] { return rig.Present() && !state.DownloadRequest; },
        [&] {
            rig.window.SetFirstLogCell("12:00");  // a grid not yet refilled
            rig.Post(state.GraphRequest);
            rig.Post(state.HistogramRequest);
            rig.Post(state.StatisticsRequest);
        });
    rig.script.Then("answered", [&] { return !state.StatisticsRequest; });
    ASSERT_TRUE(rig.Run());
    const CallList calls = rig.window.Calls();
    EXPECT_EQ(Count(calls, "EnableGraphCommands"), 1u);
    EXPECT_EQ(Count(calls, "EnableHistogramCommands"), 1u);
    EXPECT_EQ(Count(calls, "EnableStatisticsCommand"), 1u);
    EXPECT_EQ(
        Count(calls, "OpenGraph") + Count(calls, "OpenHistogram") + Count(calls, "OpenStatistics"),
        0u);
}

// A mission file opened while a download runs stays loaded: the download that ends in
// file mode is dropped, for both kinds of download.
TEST(MicroLanLine, AMissionFileOpenedDuringADownloadIsKept) {
    for (const LoggerKind kind : {LoggerKind::Type0, LoggerKind::Ds1923}) {
        SCOPED_TRACE(std::string(zmt2::testing::models::ModelName(kind)));
        MissionRig rig;
        rig.Attach(kind);
        zmt2::LoggerState& state = rig.state;
        auto file = std::make_unique<zmt2::MissionData>();
        file->SampleCount = 3;
        file->Temperatures[0] = 21.5f;
        file->Temperatures[2] = -4.0f;
        file->FirstSampleTime = 42000.5;
        std::atomic<bool> opened{false};
        // The window opens the file between the download's first progress text and its end.
        rig.window.SetHook([&](const WindowCall& call) {
            if (call.op == "EndOfCycle") rig.script.OnEndOfCycle();
            if (call.op != "ShowStatusBar" || !call.text.starts_with("Чтение") || opened) return;
            state.FileViewMode = true;
            auto lock = state.Lock();
            state.Mission = *file;
            opened = true;
        });
        rig.script.Then("download ended", [&] { return opened && !state.DownloadRequest; });
        rig.script.Then("a cycle in file mode", [] { return true; });
        ASSERT_TRUE(rig.Run());
        EXPECT_TRUE(state.FileViewMode);
        auto lock = state.Lock();
        EXPECT_EQ(state.Mission.SampleCount, 3);
        EXPECT_EQ(state.Mission.Temperatures, file->Temperatures);
        EXPECT_EQ(state.Mission.FirstSampleTime, file->FirstSampleTime);
    }
}

}  // namespace
