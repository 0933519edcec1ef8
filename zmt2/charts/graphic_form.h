#pragma once
// TfrmGraphic, the graph window: the loaded mission against time. The temperature curve
// is coloured by the alarm range; for a DS1923 the humidity (right-hand axis) and the dew
// point are drawn too, each behind a check box. The user zooms into a time range with a
// left-button drag (a click undoes it), pans with a right-button drag, moves a zoomed view
// with the time scroll bar, and prints or copies the chart through the buttons and the
// pop-up menu (right click).
//
// The window redraws whenever GrRefreshEvent has been signalled (after a download, a
// file open, a comment change or a threshold change in file mode): its timer polls the
// event twice a second and never waits. It reads the mission through a copy taken under
// LoggerState's lock. It keeps its geometry in the section "FormGraph" of ZMT2.ini and
// says Closed() when it closes; it then deletes itself.
#include <QWidget>
#include <string>
#include <vector>

#include "platform/sync/auto_reset_event.h"
#include "zmt2/charts/chart_settings.h"
#include "zmt2/charts/graph_data.h"
#include "zmt2/charts/time_axis_view.h"
#include "zmt2/logger/logger_state.h"

class QAction;
class QCheckBox;
class QChartView;
class QMenu;
class QPushButton;
class QScrollBar;
class QTimer;

namespace zmt2::charts {

class GraphChart;
class GraphChartView;

class TfrmGraphic final : public QWidget {
    Q_OBJECT

public:
    // Places itself, draws the loaded mission and starts polling; the caller shows it.
    TfrmGraphic(LoggerState& state, platform::AutoResetEvent gr_refresh, ChartSettings settings,
                QWidget* parent = nullptr);

    // Rebuilds the series, the title and the temperature axis from the loaded mission.
    void GraphicFill();
    // The scroll bar from the visible time range.
    void CalcScrollBarTimePos();
    // The timer's work: GraphicFill when GrRefreshEvent has been signalled.
    void TimerTick();

    // What the window shows.
    const GraphData& Shown() const;
    const TimeAxisView& TimeAxis() const { return time_axis_; }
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
    void BuildPopupMenu();
    void LayOut();

    void ChartZoom(double left, double right);
    void ChartUndoZoom();
    void ChartScroll(double distance);
    void ChartRightButtonReleased(QPoint global_position);
    void ScrollBarChange(int position);
    void ShowPoints(bool visible);

    LoggerState& state_;
    platform::AutoResetEvent gr_refresh_;
    const ChartSettings settings_;

    TimeAxisView time_axis_;
    bool scroll_bar_visible_ = false;
    bool scroll_bar_updating_ = false;  // the scroll bar's change handler does nothing
    bool popup_suppressed_ = false;     // a right-button drag panned: no pop-up menu

    GraphChart* Chart = nullptr;
    GraphChartView* ChartView_ = nullptr;
    QScrollBar* ScrollBarTime = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnPrint = nullptr;
    QCheckBox* CheckBoxPoints = nullptr;
    QCheckBox* CheckBoxHumidity = nullptr;
    QCheckBox* CheckBoxTemperature = nullptr;
    QCheckBox* CheckBoxDewPoint = nullptr;
    QTimer* Timer = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* MenuPoints = nullptr;
};

}  // namespace zmt2::charts
