/*
 * Wires the main window's command slots to the mission files and the chart windows. The
 * constructor fills each GaugeCommands entry with a lambda capturing this; the handler, a child of
 * the form, lives as long as the form that calls them. File commands go through files_, which asks
 * and tells through dialogs_. The graph, histogram and statistics windows are each kept in a
 * QPointer, which turns null once its window is destroyed, and each window's Closed signal
 * re-enables its commands on the form.
 */
#include "zmt2/app/gauge_command_handlers.h"

#include "zmt2/app/gauge_form.h"

namespace zmt2 {

GaugeCommandHandlers::GaugeCommandHandlers(TfrmGauge& form, LoggerState& state,
                                           platform::Clock& clock, std::string documents_folder,
                                           std::unique_ptr<files::FileCommandDialogs> dialogs)
    : QObject(&form),
      form_(form),
      state_(state),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<files::QtFileCommandDialogs>(&form)),
      files_(state, *dialogs_, clock,
             files::MissionFolder(form.Ini(), std::move(documents_folder))) {
    GaugeCommands& commands = form.Commands();
    commands.OpenMission = [this] { OpenMission(); };
    commands.SaveMission = [this] { files_.Save(Comments(), [this] { form_.ShowDataTab(); }); };
    commands.CopyLog = [this] {
        // The copied log follows the data tab's current view: by minutes while MinutesView is
        // true, else by date and time.
        files_.CopyLog(form_.MinutesView() ? files::LogView::Minutes : files::LogView::DateAndTime);
    };
    commands.CopyHistogram = [this] { files_.CopyHistogram(); };
    commands.PrintTable = [this] { files_.PrintTable(Comments()); };
    commands.OpenGraph = [this] { OpenGraph(); };
    commands.OpenHistogram = [this] { OpenHistogram(); };
    commands.OpenStatistics = [this] { OpenStatistics(); };
}

files::CommentTexts GaugeCommandHandlers::Comments() const {
    return {form_.CommentText(1).toStdString(), form_.CommentText(2).toStdString()};
}

// The graph and histogram read the comment edits at every redraw.
charts::ChartSettings GaugeCommandHandlers::ChartSetup() const {
    // The lambda captures this, not the texts, so every call reads the two edits as they are at
    // that moment.
    return {form_.Ini(), [this] {
                const files::CommentTexts comments = Comments();
                return charts::HeaderComments{comments.Upper, comments.Lower};
            }};
}

void GaugeCommandHandlers::OpenMission() {
    const files::OpenResult opened = files_.Open();
    // When nothing was loaded the window is left exactly as it was.
    if (!opened.Loaded) return;
    form_.ShowDataTab();
    form_.CheckDateTimeView();
    form_.TableHistDiapasonFill();
    form_.SetCommentText(1, QString::fromStdString(opened.Comments.Upper));
    form_.SetCommentText(2, QString::fromStdString(opened.Comments.Lower));
    form_.ShowStatusText(QString::fromStdString(opened.StatusText));
    form_.ShowCaption(opened.Caption);
    // Last, so the graph and histogram windows are woken only once the comments and caption they
    // show are in place.
    form_.SignalRefreshEvents();
}

// The windows' commands stay disabled while they are open, so a second request finds
// none open; should one come anyway, the open window comes to the front.
void GaugeCommandHandlers::OpenGraph() {
    // A null QPointer means either no window was ever built or the last one has been destroyed;
    // only then is a new one created.
    if (!graph_) {
        graph_ = new charts::TfrmGraphic(state_, form_.GrRefreshEvent(), ChartSetup(), &form_);
        connect(graph_, &charts::TfrmGraphic::Closed, &form_, &TfrmGauge::EnableGraphCommands);
    }
    graph_->show();
    graph_->raise();
}

void GaugeCommandHandlers::OpenHistogram() {
    if (!histogram_) {
        histogram_ = new charts::TfrmHist(state_, form_.HstRefreshEvent(), ChartSetup(), &form_);
        connect(histogram_, &charts::TfrmHist::Closed, &form_, &TfrmGauge::EnableHistogramCommands);
    }
    histogram_->show();
    histogram_->raise();
}

void GaugeCommandHandlers::OpenStatistics() {
    if (!statistics_) {
        std::optional<charts::GridRows> selection;
        // The log grid's selected rows, if any, go to the statistics window as a top and bottom
        // pair; with no selection the optional stays empty.
        if (const auto rows = form_.LogGridSelection()) selection = {{rows->Top, rows->Bottom}};
        statistics_ = new charts::TfrmStatistics(state_, form_.Ini(), selection, &form_);
        connect(statistics_, &charts::TfrmStatistics::Closed, &form_,
                &TfrmGauge::EnableStatisticsCommand);
    }
    statistics_->show();
    statistics_->raise();
}

}  // namespace zmt2
