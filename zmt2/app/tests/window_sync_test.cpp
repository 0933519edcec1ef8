/*
 * Checks GaugeWindowBridge, which carries GaugeWindowSync calls made on another thread over to the
 * thread that owns the context object, and returns their results. RecordingWindow stands in for
 * the window: it logs each call with whether it ran on the thread that built it, and returns fixed
 * values the tests can recognise. The tests check three things. Worker calls arrive in order on
 * the window thread with their results. Calls made on the window thread run at once. CancelPending
 * releases a blocked worker and turns every later call into a no-op.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <string>
#include <thread>
#include <vector>

#include "zmt2/app/gauge_window_bridge.h"
#include "zmt2/testing/qt_test_environment.h"

namespace {

using zmt2::FormCaptions;
using zmt2::GaugeWindowBridge;

// Records each operation with whether it ran on the window (test) thread.
class RecordingWindow final : public zmt2::GaugeWindowSync {
public:
    // One logged call: its name, with the caption text appended for the Show* calls.
    struct Call {
        std::string name;
        bool on_window_thread;
    };
    // Appended to on the window thread only; the tests read it after the worker has finished.
    std::vector<Call> calls;

    void LampRed() override { Record("LampRed"); }
    void LampYellow() override { Record("LampYellow"); }
    void LampGreen() override { Record("LampGreen"); }
    void LampGray() override { Record("LampGray"); }
    void ShowStatusBar(const FormCaptions& c) override { Record("Bar:" + c.StatusBarText); }
    void ShowStatusPanels(const FormCaptions& c) override { Record("Panels:" + c.StatusText); }
    void ShowStartTimes(const FormCaptions& c) override { Record("Times:" + c.PcTimeText); }
    // Writes through the reference, so the test can see that changes made on the window thread
    // reach the worker's captions.
    void EndOfCycle(FormCaptions& c) override {
        Record("EndOfCycle");
        c.PageRequest = zmt2::GaugePage::None;
        c.ButtonCaption.clear();
    }
    void ShowCaption(const std::string& caption) override { Record("Caption:" + caption); }
    zmt2::StartTabValues ReadStartTab() override {
        Record("ReadStartTab");
        zmt2::StartTabValues values;
        values.Mission.Period = 7;
        return values;
    }
    // Returns max_date, so the test can tell which argument came back through the bridge.
    zmt2::DateTime SetStartDateLimits(zmt2::DateTime, zmt2::DateTime max_date) override {
        Record("SetStartDateLimits");
        return max_date;
    }
    void SetStartTime(zmt2::DateTime) override { Record("SetStartTime"); }
    zmt2::StartPickers ReadStartPickers() override {
        Record("ReadStartPickers");
        return {46000.0, 0.5};
    }
    void TableHistDiapasonFill() override { Record("TableHistDiapasonFill"); }
    void FillEventMemo() override { Record("FillEventMemo"); }
    void FillHistogramGrid() override { Record("FillHistogramGrid"); }
    void FillLogGrid() override { Record("FillLogGrid"); }
    std::string LogGridFirstTimeCell() override {
        Record("LogGridFirstTimeCell");
        return "12:00";
    }
    void OpenGraph() override { Record("OpenGraph"); }
    void OpenHistogram() override { Record("OpenHistogram"); }
    void OpenStatistics() override { Record("OpenStatistics"); }
    void EnableGraphCommands() override { Record("EnableGraphCommands"); }
    void EnableHistogramCommands() override { Record("EnableHistogramCommands"); }
    void EnableStatisticsCommand() override { Record("EnableStatisticsCommand"); }

private:
    void Record(std::string name) {
        calls.push_back({std::move(name), QThread::currentThread() == window_thread_});
    }
    // Captured when the fixture is built on the test thread, so "window thread" means the test
    // thread.
    QThread* const window_thread_ = QThread::currentThread();
};

class WindowSync : public ::testing::Test {
protected:
    QObject context_;
    RecordingWindow window_;
    // Declared after window_ and context_, so both exist before the bridge is built from them.
    GaugeWindowBridge bridge_{window_, context_};
};

TEST_F(WindowSync, WorkerCallsRunOnTheWindowThreadAndHandResultsBack) {
    FormCaptions captions;
    captions.StatusBarText = "Связь OK";
    captions.StatusText = "Память очищена";
    captions.PcTimeText = "Пон";
    captions.PageRequest = zmt2::GaugePage::StartStop;
    captions.ButtonCaption = "Стоп";
    zmt2::StartTabValues start_tab;
    zmt2::DateTime picker_date = 0.0;
    zmt2::StartPickers pickers;
    std::string first_time;
    // The calls run as a worker while the test thread serves the events that deliver them. Each
    // call returns only after the window side has run, so the log order matches the call order.
    zmt2::testing::RunWorkerServingEvents([&] {
        bridge_.LampGreen();
        bridge_.ShowStatusBar(captions);
        bridge_.ShowStatusPanels(captions);
        bridge_.ShowStartTimes(captions);
        bridge_.ShowCaption("ZMT-2. DS1923");
        start_tab = bridge_.ReadStartTab();
        picker_date = bridge_.SetStartDateLimits(46000.0, 46007.0);
        pickers = bridge_.ReadStartPickers();
        first_time = bridge_.LogGridFirstTimeCell();
        bridge_.FillLogGrid();
        bridge_.OpenGraph();
        bridge_.EndOfCycle(captions);
        bridge_.LampGray();
    });

    // clang-format off
    const std::vector<std::string> expected = {
        "LampGreen", "Bar:Связь OK", "Panels:Память очищена", "Times:Пон",
        "Caption:ZMT-2. DS1923", "ReadStartTab", "SetStartDateLimits", "ReadStartPickers",
        "LogGridFirstTimeCell", "FillLogGrid", "OpenGraph", "EndOfCycle", "LampGray"};
    // clang-format on
    ASSERT_EQ(window_.calls.size(), expected.size());
    // Each call must have run on the window thread, and in the order the worker made it.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(window_.calls[i].name, expected[i]);
        EXPECT_TRUE(window_.calls[i].on_window_thread) << expected[i];
    }
    EXPECT_EQ(captions.PageRequest, zmt2::GaugePage::None);
    EXPECT_EQ(captions.ButtonCaption, "");
    EXPECT_EQ(start_tab.Mission.Period, 7);
    // 46007 is the max_date that RecordingWindow returned, so the value made it back across
    // threads.
    EXPECT_EQ(picker_date, 46007.0);
    EXPECT_EQ(pickers.Time, 0.5);
    EXPECT_EQ(first_time, "12:00");
}

TEST_F(WindowSync, CallsFromTheWindowThreadRunDirectly) {
    FormCaptions captions;
    captions.PageRequest = zmt2::GaugePage::Data;
    // The call is logged without any events being served, so it ran synchronously on this thread.
    bridge_.EndOfCycle(captions);  // would wait forever if it were queued
    ASSERT_EQ(window_.calls.size(), 1u);
    EXPECT_EQ(captions.PageRequest, zmt2::GaugePage::None);
}

TEST_F(WindowSync, CancelPendingReleasesAWaitingWorkerAndDisarmsItsCall) {
    FormCaptions captions;
    captions.PageRequest = zmt2::GaugePage::Data;
    // The worker blocks inside EndOfCycle. The loop waits until the bridge counts the call as
    // pending, so CancelPending is sure to meet a waiting call.
    std::jthread worker([&] { bridge_.EndOfCycle(captions); });
    while (bridge_.PendingCalls() == 0) std::this_thread::yield();

    bridge_.CancelPending();
    worker.join();  // returns although the window thread never served the call
    // PageRequest still holds Data, so EndOfCycle never ran for this worker.
    EXPECT_EQ(captions.PageRequest, zmt2::GaugePage::Data);

    // The call still queued for the window thread finds the cancellation and does nothing;
    // so do later calls, from either thread.
    QCoreApplication::processEvents();
    // "unset" differs from both the recorded "12:00" and the empty string, so the check below
    // proves the cancelled call returned an empty string.
    std::string first_time = "unset";
    std::jthread([&] {
        bridge_.LampRed();
        first_time = bridge_.LogGridFirstTimeCell();
    }).join();
    bridge_.LampGray();
    // Nothing was logged: not the queued EndOfCycle, nor the later calls from either thread.
    EXPECT_TRUE(window_.calls.empty());
    EXPECT_EQ(first_time, "");
    EXPECT_EQ(bridge_.PendingCalls(), 0u);
}

}  // namespace
