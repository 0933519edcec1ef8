#pragma once
// What the main window's file, clipboard, print, graph, histogram and statistics commands
// do: the mission files, exports and printed table of zmt2/files and the windows of
// zmt2/charts. Created right after the main window, it wires TfrmGauge::Commands() and
// belongs to the window from then on (a child object, gone with it).
//
//   new GaugeCommandHandlers(form, state, clock, documents_folder);
//
// The graph, histogram and statistics windows are created by the worker's synchronised
// calls once no download is pending (TfrmGauge::OpenGraph and the others); of each only
// one exists, and its command is enabled again when it closes.
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "platform/clock/clock.h"
#include "zmt2/charts/chart_settings.h"
#include "zmt2/charts/graphic_form.h"
#include "zmt2/charts/hist_form.h"
#include "zmt2/charts/statistics_form.h"
#include "zmt2/files/file_command_dialogs.h"
#include "zmt2/files/file_commands.h"
#include "zmt2/logger/logger_state.h"

namespace zmt2 {

class TfrmGauge;

class GaugeCommandHandlers final : public QObject {
public:
    // `documents_folder`: where the file dialogs open while ZMT2.ini keeps no folder of
    // a mission file. `dialogs`: how the file commands ask and tell; by default Qt's
    // dialogs, modal to the main window.
    GaugeCommandHandlers(TfrmGauge& form, LoggerState& state, platform::Clock& clock,
                         std::string documents_folder,
                         std::unique_ptr<files::FileCommandDialogs> dialogs = {});

    // The open windows (null when closed).
    charts::TfrmGraphic* Graph() const { return graph_; }
    charts::TfrmHist* Histogram() const { return histogram_; }
    charts::TfrmStatistics* Statistics() const { return statistics_; }

private:
    files::CommentTexts Comments() const;
    charts::ChartSettings ChartSetup() const;
    void OpenMission();
    void OpenGraph();
    void OpenHistogram();
    void OpenStatistics();

    TfrmGauge& form_;
    LoggerState& state_;
    const std::unique_ptr<files::FileCommandDialogs> dialogs_;
    files::FileCommands files_;
    QPointer<charts::TfrmGraphic> graph_;
    QPointer<charts::TfrmHist> histogram_;
    QPointer<charts::TfrmStatistics> statistics_;
};

}  // namespace zmt2
