#pragma once
// A main window with nothing to show, for running the worker without one: every call
// returns at once, the start/stop tab reads as its defaults and the earliest start date is
// taken as it is offered. Programs without windows derive from it and answer only the
// calls they care about.
#include <string>

#include "zmt2/logger/gauge_window_sync.h"

namespace zmt2 {

class HeadlessWindow : public GaugeWindowSync {
public:
    void LampRed() override {}
    void LampYellow() override {}
    void LampGreen() override {}
    void LampGray() override {}
    void ShowStatusBar(const FormCaptions&) override {}
    void ShowStatusPanels(const FormCaptions&) override {}
    void ShowStartTimes(const FormCaptions&) override {}
    void EndOfCycle(FormCaptions&) override {}
    void ShowCaption(const std::string&) override {}

    StartTabValues ReadStartTab() override { return {}; }
    DateTime SetStartDateLimits(DateTime min_date, DateTime) override { return min_date; }
    void SetStartTime(DateTime) override {}
    StartPickers ReadStartPickers() override { return {}; }

    void TableHistDiapasonFill() override {}
    void FillEventMemo() override {}
    void FillHistogramGrid() override {}
    void FillLogGrid() override {}
    std::string LogGridFirstTimeCell() override { return {}; }

    void OpenGraph() override {}
    void OpenHistogram() override {}
    void OpenStatistics() override {}
    void EnableGraphCommands() override {}
    void EnableHistogramCommands() override {}
    void EnableStatisticsCommand() override {}
};

}  // namespace zmt2
