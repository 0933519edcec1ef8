#pragma once
// TfrmHist, the histogram window: the loaded mission's temperature histogram as 64 bars,
// one per 2 °C class, coloured by where the class lies against the alarm range (blue
// below, green inside, red above). "Печать" prints it through a print preview; the
// chart's context menu copies it to the clipboard.
//
// The window redraws whenever HstRefreshEvent has been signalled: its timer polls the
// event twice a second and never waits. It keeps its geometry in the section "FormHist"
// of ZMT2.ini and says Closed() when it closes; it then deletes itself.
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "platform/sync/auto_reset_event.h"
#include "zmt2/charts/chart_settings.h"
#include "zmt2/charts/histogram_bars.h"
#include "zmt2/logger/logger_state.h"

class QChartView;
class QPushButton;
class QTimer;

namespace zmt2::charts {

class HistogramChart;

class TfrmHist final : public QWidget {
    Q_OBJECT

public:
    // Places itself, draws the loaded histogram and starts polling; the caller shows it.
    TfrmHist(LoggerState& state, platform::AutoResetEvent hst_refresh, ChartSettings settings,
             QWidget* parent = nullptr);

    // Rebuilds the title and the bars from the loaded mission.
    void HistFill();
    // The timer's work: HistFill when HstRefreshEvent has been signalled.
    void TimerTick();

    // What the window shows.
    const std::array<HistogramBar, kHistogramClasses>& Bars() const;
    const std::vector<std::string>& TitleLines() const;
    QChartView& ChartView();

signals:
    void Closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildChart();
    void BuildControls();
    void LayOut();

    LoggerState& state_;
    platform::AutoResetEvent hst_refresh_;
    const ChartSettings settings_;

    HistogramChart* Chart = nullptr;
    QChartView* ChartView_ = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnPrint = nullptr;
    QTimer* Timer = nullptr;
};

}  // namespace zmt2::charts
