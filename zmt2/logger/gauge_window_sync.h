#pragma once
// The main window as the worker thread sees it: the operations that the worker runs
// synchronised on the window thread while it waits. Nothing else of the window is
// reachable from the worker. Values travel as arguments and results; the data-tab fills
// and the histogram labels read LoggerState themselves (the worker waits meanwhile). The
// Qt main window implements it with blocking queued calls; tests use a recording fake.
#include <cstdint>
#include <string>

#include "zmt2/logger/gauge_page.h"
#include "zmt2/logger/logger_state.h"
#include "zmt2/logger/mission_settings.h"

namespace zmt2 {

// What the worker prepares for the main window in a cycle.
struct FormCaptions {
    std::string GaugeTimeText;
    std::string PcTimeText;
    std::string CurrentValueText;
    std::string LowText;
    std::string HighText;
    std::string PointsText;
    std::string TotalText;
    std::string PeriodText;
    std::string StatusText;
    bool RollOverFlag = false;
    std::string ButtonCaption = "Старт";  // applied only when not empty, then emptied
    bool ButtonEnabled = true;
    GaugePage PageRequest = GaugePage::Status;
    std::string StatusBarText;
};

// The start/stop tab's controls that a mission start and the start-time logic read.
struct StartTabValues {
    MissionSettings Mission;     // period, range and roll-over spin edits and check box
    bool SetClockFromPc = true;  // "Установить время ZMT-2 по часам ПК"
};

// The start pickers: the date picker's full value and the time picker's time of day (a
// fraction of a day).
struct StartPickers {
    DateTime Date = 0.0;
    DateTime Time = 0.0;
};

class GaugeWindowSync {
public:
    virtual ~GaugeWindowSync() = default;

    virtual void LampRed() = 0;
    virtual void LampYellow() = 0;
    virtual void LampGreen() = 0;
    virtual void LampGray() = 0;
    // Status bar text := captions.StatusBarText.
    virtual void ShowStatusBar(const FormCaptions& captions) = 0;
    // The nine status-tab panels and the roll-over box (with RollOverGuard set while the
    // box is written).
    virtual void ShowStatusPanels(const FormCaptions& captions) = 0;
    // The two clock panels of the start/stop tab.
    virtual void ShowStartTimes(const FormCaptions& captions) = 0;
    // Activates the requested tab (PageRequest := None afterwards), applies the main
    // button's enabled state and, when not empty, its caption (then emptied).
    virtual void EndOfCycle(FormCaptions& captions) = 0;
    // Main window caption := caption; enables the commands that depend on the logger.
    virtual void ShowCaption(const std::string& caption) = 0;

    // --- Start/stop tab ---
    // The values of its spin edits and check boxes.
    virtual StartTabValues ReadStartTab() = 0;
    // The date picker's limits := [min_date, max_date], its time of day := 23:59; returns
    // the picker's full value afterwards (the picker keeps its date within the limits).
    virtual DateTime SetStartDateLimits(DateTime min_date, DateTime max_date) = 0;
    // The time picker := time_of_day.
    virtual void SetStartTime(DateTime time_of_day) = 0;
    virtual StartPickers ReadStartPickers() = 0;

    // --- Data tab ---
    // The range labels of the histogram grid for the current ChipType.
    virtual void TableHistDiapasonFill() = 0;
    // The refills from the mission data of LoggerState.
    virtual void FillEventMemo() = 0;
    virtual void FillHistogramGrid() = 0;
    virtual void FillLogGrid() = 0;
    // The log grid's cell in column 1, row 1 (empty when there is none).
    virtual std::string LogGridFirstTimeCell() = 0;

    // --- Secondary windows ---
    // Create and show the window (of each only one exists).
    virtual void OpenGraph() = 0;
    virtual void OpenHistogram() = 0;
    virtual void OpenStatistics() = 0;
    // Enable the window's commands again (toolbar button, data-tab button, menu item;
    // "Статистика" has only the menu item).
    virtual void EnableGraphCommands() = 0;
    virtual void EnableHistogramCommands() = 0;
    virtual void EnableStatisticsCommand() = 0;
};

}  // namespace zmt2
