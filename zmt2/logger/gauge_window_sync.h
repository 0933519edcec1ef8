#pragma once
// The main window as the worker thread sees it: the operations that the worker runs
// synchronised on the window thread while it waits. Nothing else of the window is
// reachable from the worker. The Qt main window implements it with blocking queued
// calls; tests use a recording fake.
#include <cstdint>
#include <string>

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
    std::uint8_t PageRequest = 0;  // 0 status, 1 data, 2 start/stop, 3 none
    std::string StatusBarText;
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
    // The nine status-tab panels and the roll-over box.
    virtual void ShowStatusPanels(const FormCaptions& captions) = 0;
    // The two clock panels of the start/stop tab.
    virtual void ShowStartTimes(const FormCaptions& captions) = 0;
    // Activates the requested tab (PageRequest := 3 afterwards), applies the main
    // button's enabled state and, when not empty, its caption (then emptied).
    virtual void EndOfCycle(FormCaptions& captions) = 0;
    // Main window caption := caption; enables the commands that depend on the logger.
    virtual void ShowCaption(const std::string& caption) = 0;
};

}  // namespace zmt2
