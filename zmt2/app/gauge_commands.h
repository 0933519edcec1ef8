#pragma once
// The main window's commands that other parts of ZMT2 carry out: the mission files, the
// clipboard exports and the printed table (zmt2/files), the graph, histogram and
// statistics windows (zmt2/charts), the settings dialog and the calibration dialog. The
// program wires each of them once, right after it has created the main window; all run
// on the window thread.
#include <functional>

namespace zmt2 {

struct GaugeCommands {
    // Toolbar Open and the hidden "&Открыть файл...". Unwired: nothing happens.
    std::function<void()> OpenMission;
    // Toolbar Save and "&Сохранить как...". Unwired: nothing happens.
    std::function<void()> SaveMission;
    // The log and the histogram to the clipboard. Unwired: nothing happens.
    std::function<void()> CopyLog;
    std::function<void()> CopyHistogram;
    // "&Печать таблицы данных". Unwired: nothing happens.
    std::function<void()> PrintTable;

    // Create and show the window; it enables its commands again when it closes
    // (TfrmGauge::EnableGraphCommands, EnableHistogramCommands, EnableStatisticsCommand).
    // Unwired: the commands are enabled again at once, as when there is nothing to show.
    std::function<void()> OpenGraph;
    std::function<void()> OpenHistogram;
    std::function<void()> OpenStatistics;

    // Create and show the dialog without waiting; it enables its commands again when it
    // closes (TfrmGauge::EnableSettingsCommands, EnableCalibrationCommand). Unwired: the
    // commands are enabled again at once.
    std::function<void()> OpenSettings;
    std::function<void()> OpenCalibration;
};

}  // namespace zmt2
