/*
 * Tests the MicroLanThread worker against a FakeAdapterLibrary and a RecordingWindow on a
 * VirtualClock, and checks the window calls it makes, their ticks and the library calls it logs.
 * Rig owns the shared LoggerState and starts the worker. It hands the worker to window hooks
 * through a promise, and RunUntil waits on the window for a predicate, stops the worker and
 * returns the recorded calls. Count, Seen, Ticks and Describe turn a call list into counts,
 * predicates, tick vectors and text lines. Hooks run on each recorded call and change the state,
 * clock or library partway through a cycle.
 */
#include "zmt2/logger/micro_lan_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>

#include "platform/clock/virtual_clock.h"
#include "zmt2/logger/tests/fake_adapter_library.h"
#include "zmt2/logger/tests/recording_window.h"

namespace {

using namespace std::chrono_literals;
using platform::VirtualClock;
using zmt2::testing::CallList;
using zmt2::testing::FakeAdapterLibrary;
using zmt2::testing::RecordingWindow;
using zmt2::testing::WindowCall;

constexpr char kNoLogger[] = "Регистратор не подключен";
constexpr char kNoLoggerCaption[] = "ZMT-2. Регистратор не подключен";

// The worker with its state, a fake adapter library and a recording window. In the
// default auto mode the clock moves only by the worker's own sleeps (and by hooks that
// sleep), so every recorded tick is exact however fast the worker runs.
struct Rig {
    explicit Rig(VirtualClock::Mode mode = VirtualClock::Mode::Auto) : clock(mode) {}
    // A worker blocked in a held window call could not see Terminate, so held calls are cancelled
    // too; a rig never started has nothing to end.
    ~Rig() {
        if (!thread) return;
        thread->Terminate();
        window.CancelHeld();
    }

    void Start() {
        // The promise is set only after the worker exists, so a hook calling Worker() blocks until
        // then; shared_future lets get() be called on every hook.
        thread.emplace(state, library, window, clock);
        started.set_value(&*thread);
    }
    // For hooks, which may run before Start() has returned.
    zmt2::MicroLanThread& Worker() { return *started_future.get(); }

    // Ends the worker as the main window does at shutdown.
    bool Stop() {
        // Terminate comes before CancelHeld so that a released call returns into a worker already
        // told to stop, which then makes no further call.
        thread->Terminate();
        window.CancelHeld();
        return thread->WaitFor(1000ms);
    }

    CallList RunUntil(const std::function<bool(const CallList&)>& done) {
        // Stop runs even when the predicate was never reached, so a failing test still ends the
        // worker; the returned list may hold calls made after the predicate came true.
        const bool reached = window.WaitUntil(done);
        EXPECT_TRUE(Stop());
        EXPECT_TRUE(reached);
        return window.Calls();
    }

    zmt2::LoggerState state;
    VirtualClock clock;
    FakeAdapterLibrary library;
    RecordingWindow window{clock};
    std::promise<zmt2::MicroLanThread*> started;
    std::shared_future<zmt2::MicroLanThread*> started_future = started.get_future().share();
    // Declared last so the worker is destroyed before the window, library, clock and state it was
    // built on; the window is declared after the clock it takes.
    std::optional<zmt2::MicroLanThread> thread;
};

std::size_t Count(const CallList& calls, const std::string& op) {
    return std::count_if(calls.begin(), calls.end(),
                         [&](const WindowCall& c) { return c.op == op; });
}

std::function<bool(const CallList&)> Seen(std::string op, std::size_t times) {
    // The op is moved into the closure, so the predicate outlives the argument; it turns true once
    // op was recorded at least `times` times.
    return [op = std::move(op), times](const CallList& calls) { return Count(calls, op) >= times; };
}

// Ticks of the first `n` calls of `op`.
std::vector<std::int64_t> Ticks(const CallList& calls, const std::string& op, std::size_t n) {
    std::vector<std::int64_t> ticks;
    for (const auto& c : calls) {
        if (c.op == op && ticks.size() < n) ticks.push_back(c.tick);
    }
    return ticks;
}

// Each line is the op, plus a space and the text when the text is non-empty; fewer than n lines
// come back when fewer calls were recorded.
std::vector<std::string> Describe(const CallList& calls, std::size_t n) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < std::min(n, calls.size()); ++i) {
        lines.push_back(calls[i].op + (calls[i].text.empty() ? "" : " " + calls[i].text));
    }
    return lines;
}

TEST(MicroLanThread, WithoutALoggerEveryCycleFailsRedAndEndsGreyInASessionOfItsOwn) {
    Rig rig;
    rig.library.SetDevices({{0x28, 1, 2, 3, 4, 5, 6, 0x9C}});  // a device of no served family
    rig.state.StartMissionRequest = true;
    rig.Start();
    // One failed cycle is five calls, so three cycles fill fifteen and their EndOfCycle calls sit
    // at indices 4, 9 and 14.
    const CallList calls = rig.RunUntil(Seen("EndOfCycle", 3));

    const std::vector<std::string> cycle = {"ShowCaption " + std::string(kNoLoggerCaption),
                                            "LampRed", "ShowStatusBar " + std::string(kNoLogger),
                                            "LampGray", "EndOfCycle Старт"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), cycle.begin(), cycle.end());
    expected[9] = "EndOfCycle";  // the caption is applied once, then emptied
    expected[14] = "EndOfCycle";
    EXPECT_EQ(Describe(calls, 15), expected);
    EXPECT_EQ(rig.thread->CaptionText(), kNoLoggerCaption);

    // The adapter check, then per cycle: a session, the search restart and the search; the
    // session is ended at the next tick.
    const std::vector<std::string> log = rig.library.Log();
    // Only the check and the first two cycles are compared, since the third cycle's session ends
    // at a tick that may come after the worker is stopped.
    const std::vector<std::string> search = {
        "Open(1,1)", "WriteRom(11111111)", "Find", "ReadRom", "Find", "End(7)"};
    std::vector<std::string> expected_log = {"Open(1,1)", "Setup(7)", "End(7)"};
    for (int i = 0; i < 2; ++i)
        expected_log.insert(expected_log.end(), search.begin(), search.end());
    // Guards the slice below, which would read past the end of a shorter log.
    ASSERT_GE(log.size(), expected_log.size());
    EXPECT_EQ(std::vector(log.begin(), log.begin() + expected_log.size()), expected_log);

    // Requests survive failed cycles.
    EXPECT_TRUE(rig.state.StartMissionRequest);
    EXPECT_TRUE(rig.state.DownloadRequest);
    EXPECT_TRUE(rig.state.ConvertRequest);
}

TEST(MicroLanThread, ServiceModeLightsTheLampGreenAtTheStartOfEachCycle) {
    Rig rig;
    rig.state.ServiceMode = true;
    rig.Start();
    const CallList calls = rig.RunUntil(Seen("EndOfCycle", 2));
    // With service mode a cycle has six calls before the next green lamp, one more than the five
    // of a failed cycle, so the second cycle starts at index 6.
    EXPECT_EQ(Describe(calls, 7)[0], "LampGreen");
    EXPECT_EQ(Describe(calls, 7)[6], "LampGreen");
}

// Cycles fall on a one-second grid that starts with the thread; a synchronised call that
// holds the worker up for more than ten seconds restarts the grid.
TEST(MicroLanThread, CyclesFallOnTheOneSecondGridUntilALongStallRestartsIt) {
    // With no stall the cycles fall at 1, 1000, 2000 and 3000. A 9000 ms stall at tick 1000 leaves
    // the clock at 10000, and the grid still gives 11000. A 12000 ms stall reaches 13000, past the
    // ten-second limit, so the grid restarts and the cycles come at 13101 and 14101.
    const struct {
        std::int64_t stall_in_second_cycle;
        std::vector<std::int64_t> cycle_ticks;
    } cases[] = {
        {0, {1, 1000, 2000, 3000}},
        {9000, {1, 1000, 11000, 12000}},
        {12000, {1, 1000, 13101, 14101}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stall_in_second_cycle);
        Rig rig;
        int red = 0;
        rig.window.SetHook([&](const WindowCall& call) {
            // The hook runs inside the worker's second red-lamp call, so this sleep holds the
            // worker up just as a slow synchronised call would.
            if (call.op == "LampRed" && ++red == 2) rig.clock.SleepFor(c.stall_in_second_cycle);
        });
        rig.Start();
        const CallList calls = rig.RunUntil(Seen("LampRed", 4));
        EXPECT_EQ(Ticks(calls, "LampRed", 4), c.cycle_ticks);
    }
}

TEST(MicroLanThread, PollDelayOfOneSetDuringATickStartsTheCycleAtTheEndOfThatTick) {
    // In manual mode only Advance moves the clock, so the worker stays in its first tick until the
    // test releases it.
    Rig rig(VirtualClock::Mode::Manual);
    rig.state.PollDelay = 1000;  // polling held off for a second
    rig.Start();
    rig.clock.WaitForSleepers(1);  // the worker waits in its first tick
    rig.state.PollDelay = 1;
    rig.clock.Advance(50);
    ASSERT_TRUE(rig.window.WaitUntil(Seen("LampRed", 1)));
    // The cycle starts at 50, when the advanced tick ends, not at the 1000 the first delay asked
    // for.
    EXPECT_EQ(Ticks(rig.window.Calls(), "LampRed", 1), std::vector<std::int64_t>{50});
    EXPECT_TRUE(rig.Stop());
}

TEST(MicroLanThread, AdapterFailuresShowTheirMessageRedForTheirPause) {
    const struct {
        std::vector<std::int32_t> opens;  // then `open` for good
        std::int32_t open;
        std::int16_t setup;
        const char* text;
        std::int64_t first_tick;
        std::int64_t pause;
    } cases[] = {
        {{}, -201, 1, "Отсутствует драйвер", 0, 1000},
        {{}, -7, 1, "SessionError-7", 0, 1000},
        {{}, 7, -12, "Ошибка связи с адаптером", 0, 500},
        {{}, 7, 99, "Аппаратная ошибка microLAN 99", 0, 500},
        {{7}, -200, 1, "Invalid session", 1, 1000},  // the cycle's own session
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Rig rig;
        rig.library.ScriptOpenResults(c.opens);
        rig.library.SetOpenResult(c.open);
        rig.library.SetSetupResult(c.setup);
        rig.Start();
        const CallList calls = rig.RunUntil(Seen("ShowStatusBar", 3));
        EXPECT_EQ(Describe(calls, 6),
                  (std::vector<std::string>{"LampRed", std::string("ShowStatusBar ") + c.text,
                                            "LampRed", std::string("ShowStatusBar ") + c.text,
                                            "LampRed", std::string("ShowStatusBar ") + c.text}));
        const std::int64_t t = c.first_tick;
        EXPECT_EQ(Ticks(calls, "ShowStatusBar", 3),
                  (std::vector<std::int64_t>{t, t + c.pause, t + 2 * c.pause}));
    }
}

TEST(MicroLanThread, RecheckAdapterRunsTheCheckAtTheNextTickWithTheNewPort) {
    Rig rig;
    rig.window.SetHook([&](const WindowCall& call) {
        // The hook acts once, at the cycle end recorded at tick 101, changing the port and the
        // set-up result together.
        if (call.op != "EndOfCycle" || call.tick != 101) return;
        rig.state.PortNumber = 4;  // as the settings dialog does
        rig.state.RecheckAdapter = true;
        rig.library.SetSetupResult(platform::onewire::kSetupLineShorted);
    });
    rig.Start();
    const CallList calls = rig.RunUntil(Seen("ShowStatusBar", 3));
    EXPECT_EQ(Describe(calls, 7).back(), "ShowStatusBar Замыкание линии microLAN");
    EXPECT_EQ(Ticks(calls, "ShowStatusBar", 3), (std::vector<std::int64_t>{1, 101, 601}));

    // The cycle's session is ended first; a session whose set-up failed stays open until
    // the next attempt.
    const std::vector<std::string> log = rig.library.Log();
    const auto recheck = std::find(log.begin(), log.end(), "Open(4,1)");
    // The slice below reads one entry before the match and four after it, so both bounds are
    // checked first.
    ASSERT_NE(recheck, log.begin());
    ASSERT_GE(log.end() - recheck, 4);
    EXPECT_EQ(std::vector(recheck - 1, recheck + 4),
              (std::vector<std::string>{"End(7)", "Open(4,1)", "Setup(7)", "End(7)", "Open(4,1)"}));
}

TEST(MicroLanThread, TheUsbAdapterIsAlwaysOpenedOnPortOne) {
    Rig rig;
    rig.state.PortType = 6;
    rig.state.PortNumber = 4;
    // Holding the window at the first cycle end keeps a second cycle from adding opens to the
    // count.
    rig.window.HoldWhen(Seen("EndOfCycle", 1));  // no second cycle
    rig.Start();
    rig.RunUntil(Seen("EndOfCycle", 1));
    const std::vector<std::string> log = rig.library.Log();
    // Two opens in all, both on port 1, so the port number 4 set above is never used for this port
    // type.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Open(1,6)"), 2);  // check and cycle
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& call) { return call.starts_with("Open"); }),
              2);
}

TEST(MicroLanThread, ARequestedPageIsActivatedOnceAndOneRequestedMeanwhileIsKept) {
    Rig rig;
    int ends = 0;
    rig.window.SetHook([&](const WindowCall& call) {
        // This runs during the first cycle end, so the request lands between cycles, and the page
        // values recorded at the next two ends show how it was taken up.
        if (call.op == "EndOfCycle" && ++ends == 1) rig.Worker().RequestPage(zmt2::GaugePage::Data);
    });
    rig.Start();
    const CallList calls = rig.RunUntil(Seen("EndOfCycle", 3));
    std::vector<int> pages;
    for (const auto& c : calls) {
        if (c.op == "EndOfCycle" && pages.size() < 3) pages.push_back(c.page_request);
    }
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 3}));
}

TEST(MicroLanThread, InFileModeACycleRefreshesWithoutFailureOrLinkMessage) {
    Rig rig;
    rig.state.FileViewMode = true;
    rig.Start();
    const CallList calls = rig.RunUntil(Seen("EndOfCycle", 3));
    const std::vector<std::string> cycle{"ShowStatusPanels", "LampGray", "EndOfCycle Старт"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), cycle.begin(), cycle.end());
    EXPECT_EQ(Describe(calls, 9), expected);
    // File mode keeps the one-second grid: three calls per cycle at ticks 1, 1000 and 2000, with
    // no device search (no Find in the log).
    EXPECT_EQ(Ticks(calls, "LampGray", 3), (std::vector<std::int64_t>{1, 1000, 2000}));
    EXPECT_FALSE(rig.state.DownloadRequest);
    const std::vector<std::string> log = rig.library.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Find"), 0);
}

// Viewing a file needs no adapter: neither the check nor the cycle's session keeps the
// worker from refreshing the tabs.
TEST(MicroLanThread, InFileModeWithoutAnAdapterCyclesStillEnd) {
    Rig rig;
    rig.state.FileViewMode = true;
    rig.library.SetOpenResult(platform::onewire::kSessionDriverMissing);
    rig.Start();
    const CallList calls = rig.RunUntil(Seen("EndOfCycle", 2));
    EXPECT_EQ(Describe(calls, 7),
              (std::vector<std::string>{"LampRed", "ShowStatusBar Отсутствует драйвер",  // check
                                        "LampRed", "ShowStatusBar Отсутствует драйвер",  // cycle
                                        "ShowStatusPanels", "LampGray", "EndOfCycle Старт"}));
}

// Shutdown while the worker waits in each of its waits: it ends at once.
TEST(MicroLanThread, TerminateEndsTheWorkerWhereverItWaits) {
    const struct {
        const char* where;
        std::int32_t poll_delay;
        std::vector<std::int32_t> opens;
        std::int32_t open;
        std::int16_t setup;
        const char* last_call;
    } cases[] = {
        {"tick", 1000, {}, 7, 1, ""},
        {"cycle session retry", 0, {7}, -201, 1, "ShowStatusBar Отсутствует драйвер"},
        {"adapter check, session", 1, {}, -201, 1, "ShowStatusBar Отсутствует драйвер"},
        {"adapter check, set-up", 1, {}, 7, 3, "ShowStatusBar Неверный выбор адаптера microLAN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Rig rig(VirtualClock::Mode::Manual);
        rig.state.PollDelay = c.poll_delay;
        rig.library.ScriptOpenResults(c.opens);
        rig.library.SetOpenResult(c.open);
        rig.library.SetSetupResult(c.setup);
        rig.Start();
        rig.clock.WaitForSleepers(1);
        const CallList calls = rig.window.Calls();
        EXPECT_EQ(calls.empty() ? "" : Describe(calls, calls.size()).back(), c.last_call);
        rig.thread->Terminate();
        EXPECT_TRUE(rig.thread->WaitFor(1000ms));
        // The clock never moved, so Terminate ended the wait itself rather than the wait running
        // out.
        EXPECT_EQ(rig.clock.TickMs(), 0);
    }
}

TEST(MicroLanThread, TerminateDuringABlockedSynchronisedCallMakesNoFurtherCall) {
    Rig rig;
    // The worker is held inside its first red-lamp call, and Stop must end it from there.
    rig.window.HoldWhen([](const CallList& calls) { return calls.back().op == "LampRed"; });
    rig.Start();
    ASSERT_TRUE(rig.window.WaitUntilHeld());
    EXPECT_TRUE(rig.Stop());
    const CallList calls = rig.window.Calls();
    // Nothing follows the held call, so once released the worker made no further window call after
    // Terminate.
    EXPECT_EQ(calls.back().op, "LampRed");
}

}  // namespace
