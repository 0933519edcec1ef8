/*
 * The graph window arranges a GraphChart, its GraphChartView, a time scroll bar, series check
 * boxes and a pop-up menu around one TimeAxisView, which holds the visible time range. Refreshes
 * arrive through TimerTick polling gr_refresh_, which calls GraphicFill. Zoom, undo, pan and
 * scroll-bar moves each change time_axis_ and then ask the chart to show it; CalcScrollBarTimePos
 * copies the range back into the scroll bar. LayOut places every child by hand from the client
 * size and from scroll_bar_visible_, which only zoom and undo change.
 */
#include "zmt2/charts/graphic_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "zmt2/charts/chart_colours.h"
#include "zmt2/charts/chart_look.h"
#include "zmt2/charts/chart_output.h"
#include "zmt2/charts/form_geometry.h"
#include "zmt2/charts/graph_chart.h"
#include "zmt2/charts/graph_chart_view.h"

namespace zmt2::charts {
namespace {

constexpr const char* kSection = "FormGraph";
constexpr ExtentPx kDesignSize{546, 332};
constexpr ExtentPx kMinimumSize{455, 220};

// The first tick comes after 10 ms. Every timeout then sets the interval to kTimerMs, so later
// ticks come every 500 ms.
constexpr int kFirstTimerMs = 10;
constexpr int kTimerMs = 500;

// Layout, in pixels of the client area.
constexpr int kChartLeft = 6;
constexpr int kChartWidthLess = 12;
// When the bar is hidden, the chart grows by the bar's height plus 3.
constexpr int kChartHeightLess = 56;  // with the scroll bar
constexpr int kScrollBarHeight = 17;
constexpr int kScrollBarNarrower = 22;
constexpr int kButtonsBelowScrollBar = 10;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kCheckBoxHeight = 17;
constexpr int kGap = 8;

}  // namespace

TfrmGraphic::TfrmGraphic(LoggerState& state, platform::AutoResetEvent gr_refresh,
                         ChartSettings settings, QWidget* parent)
    : QWidget(parent, Qt::Window),
      state_(state),
      gr_refresh_(std::move(gr_refresh)),
      settings_(std::move(settings)) {
    // Closing deletes the window, after closeEvent has saved its geometry and emitted Closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("HelpContext", kHelpContextWindow);
    setWindowTitle("График");
    BuildChart();
    BuildControls();
    BuildPopupMenu();
    RestoreFormGeometry(*this, settings_.Ini, kSection, kDesignSize, kMinimumSize);
    // Drawn before the window shows.
    gr_refresh_.Set();
    TimerTick();
    CalcScrollBarTimePos();
    Timer->start(kFirstTimerMs);
}

QChartView& TfrmGraphic::ChartView() {
    return *ChartView_;
}

const GraphData& TfrmGraphic::Shown() const {
    return Chart->Shown();
}

const std::vector<std::string>& TfrmGraphic::TitleLines() const {
    return Chart->TitleLines();
}

void TfrmGraphic::BuildChart() {
    Chart = new GraphChart;
    ChartView_ = new GraphChartView(Chart, this);
    ChartView_->setRenderHint(QPainter::Antialiasing);
    connect(ChartView_, &GraphChartView::ZoomRequested, this, &TfrmGraphic::ChartZoom);
    connect(ChartView_, &GraphChartView::UndoZoomRequested, this, &TfrmGraphic::ChartUndoZoom);
    connect(ChartView_, &GraphChartView::PanRequested, this, &TfrmGraphic::ChartScroll);
    connect(ChartView_, &GraphChartView::RightButtonReleased, this,
            &TfrmGraphic::ChartRightButtonReleased);
}

void TfrmGraphic::BuildControls() {
    ScrollBarTime = new QScrollBar(Qt::Horizontal, this);
    ScrollBarTime->setObjectName("ScrollBarTime");
    ScrollBarTime->setFocusPolicy(Qt::NoFocus);
    // The bar's range plus its page always adds up to 100. CalcScrollBarTimePos keeps that, and
    // the scroll bar stays hidden until a zoom.
    ScrollBarTime->setRange(0, 90);
    ScrollBarTime->setPageStep(10);
    ScrollBarTime->hide();
    connect(ScrollBarTime, &QScrollBar::valueChanged, this, &TfrmGraphic::ScrollBarChange);

    btnOK = new QPushButton("OK", this);
    btnPrint = new QPushButton("Печатать", this);
    btnOK->setProperty("HelpContext", kHelpContextWindow);
    btnPrint->setProperty("HelpContext", kHelpContextPrint);
    connect(btnOK, &QPushButton::clicked, this, &QWidget::close);
    connect(btnPrint, &QPushButton::clicked, this, [this] { PrintWithPreview(*ChartView_, this); });

    const auto check_box = [this](const char* name, const char* text, bool checked) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(name);
        box->setChecked(checked);
        return box;
    };
    // The three series boxes start ticked, like SeriesChoice's defaults; the points box starts
    // unticked.
    CheckBoxPoints = check_box("CheckBoxPoints", "Точки на графиках", false);
    CheckBoxHumidity = check_box("CheckBoxHumidity", "График влажности", true);
    CheckBoxTemperature = check_box("CheckBoxTemperature", "График температуры", true);
    CheckBoxDewPoint = check_box("CheckBoxDewPoint", "График точки росы", true);
    CheckBoxTemperature->setStyleSheet(
        QStringLiteral("color: %1").arg(ColourOf(kColourGreen).name()));
    CheckBoxDewPoint->setStyleSheet(
        QStringLiteral("color: %1").arg(ColourOf(kDewPointTextColour).name()));
    // This uses toggled, so a toggle coming from the pop-up menu also reaches ShowPoints.
    connect(CheckBoxPoints, &QCheckBox::toggled, this, &TfrmGraphic::ShowPoints);
    for (QCheckBox* box : {CheckBoxHumidity, CheckBoxTemperature, CheckBoxDewPoint}) {
        // This uses clicked rather than toggled, so the setChecked call in GraphicFill does not
        // re-enter GraphicFill.
        connect(box, &QCheckBox::clicked, this, &TfrmGraphic::GraphicFill);
    }

    Timer = new QTimer(this);
    connect(Timer, &QTimer::timeout, this, [this] {
        Timer->setInterval(kTimerMs);
        TimerTick();
    });
}

void TfrmGraphic::BuildPopupMenu() {
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    PopupMenu->addAction("Копировать график в буфер обмена", this,
                         [this] { CopyToClipboard(*ChartView_); });
    PopupMenu->addAction("Печатать график", this, [this] { PrintWithPreview(*ChartView_, this); });
    MenuPoints = PopupMenu->addAction("Показывать точки на графике");
    MenuPoints->setCheckable(true);
    // The menu toggles the box, and the box's toggled signal calls ShowPoints, which sets the
    // menu's check mark. The two stay in step whichever one is used.
    connect(MenuPoints, &QAction::triggered, CheckBoxPoints, &QCheckBox::toggle);
}

void TfrmGraphic::TimerTick() {
    // TryWait never blocks. A true result consumes the signal, so one refresh request leads to one
    // fill.
    if (gr_refresh_.TryWait()) GraphicFill();
}

void TfrmGraphic::GraphicFill() {
    // The braces follow SeriesChoice's field order: temperature, humidity, dew point.
    Chart->Fill(state_, settings_.CurrentComments(),
                {CheckBoxTemperature->isChecked(), CheckBoxHumidity->isChecked(),
                 CheckBoxDewPoint->isChecked()},
                time_axis_);
    const bool offered = Chart->Shown().SeriesChoiceOffered;
    // The boxes are hidden when no choice is offered, so a hidden temperature box is ticked again.
    // A later mission that offers the choice then starts with temperature shown.
    if (!offered) CheckBoxTemperature->setChecked(true);
    for (QCheckBox* box : {CheckBoxHumidity, CheckBoxTemperature, CheckBoxDewPoint}) {
        box->setVisible(offered);
    }
    CalcScrollBarTimePos();
    LayOut();
}

void TfrmGraphic::CalcScrollBarTimePos() {
    // setRange and setValue emit valueChanged. This flag makes ScrollBarChange ignore those
    // signals instead of moving the time axis.
    scroll_bar_updating_ = true;
    const ScrollBarState state = time_axis_.ScrollBar();
    ScrollBarTime->setPageStep(state.PageSize);
    // For a page of 20, the range becomes 0 to 80.
    ScrollBarTime->setRange(0, std::max(0, 100 - state.PageSize));
    if (state.Position) ScrollBarTime->setValue(*state.Position);
    scroll_bar_updating_ = false;
}

void TfrmGraphic::ChartZoom(double left, double right) {
    // Both ends are converted through the chart's current drawn range, before ShowTimeRange
    // replaces it.
    time_axis_.Zoom(Chart->TimeAt(left), Chart->TimeAt(right));
    Chart->ShowTimeRange(time_axis_);
    CalcScrollBarTimePos();
    scroll_bar_visible_ = true;
    LayOut();
}

void TfrmGraphic::ChartUndoZoom() {
    time_axis_.UndoZoom();
    Chart->ShowTimeRange(time_axis_);
    CalcScrollBarTimePos();
    scroll_bar_visible_ = false;
    LayOut();
}

void TfrmGraphic::ChartScroll(double distance) {
    const QRectF plot = Chart->plotArea();
    if (plot.width() <= 0) return;
    // Pixels become days through the drawn span, with the sign flipped. A 50 px drag to the right
    // on a plot 500 px wide showing 2 days gives Pan(−0.2).
    time_axis_.Pan(-distance / plot.width() * Chart->Drawn().Span());
    Chart->ShowTimeRange(time_axis_);
    CalcScrollBarTimePos();
    // The release that ends this drag must not open the menu. A right click without horizontal
    // movement never pans, so it does open the menu.
    popup_suppressed_ = true;
}

void TfrmGraphic::ChartRightButtonReleased(QPoint global_position) {
    if (!popup_suppressed_) PopupMenu->popup(global_position + QPoint(3, 3));
    popup_suppressed_ = false;
}

void TfrmGraphic::ScrollBarChange(int position) {
    if (scroll_bar_updating_) return;
    time_axis_.ScrollTo(position);
    // The bar already shows this position, so it is not recalculated.
    Chart->ShowTimeRange(time_axis_);
}

void TfrmGraphic::ShowPoints(bool visible) {
    MenuPoints->setChecked(visible);
    Chart->ShowPoints(visible);
}

void TfrmGraphic::LayOut() {
    const int chart_width = width() - kChartWidthLess;
    // For a height of 332 with the bar hidden, the chart is 332 − 56 + 20 = 296 high and the
    // buttons sit at 296 + 17 + 10 − 20 = 303. With the bar shown, the chart is 276 high and the
    // buttons again sit at 303, so they do not move.
    const int chart_height =
        height() - kChartHeightLess + (scroll_bar_visible_ ? 0 : kScrollBarHeight + 3);
    ChartView_->setGeometry(kChartLeft, 0, chart_width, chart_height);
    ScrollBarTime->setGeometry(kChartLeft + kScrollBarNarrower / 2, chart_height,
                               chart_width - kScrollBarNarrower, kScrollBarHeight);
    ScrollBarTime->setVisible(scroll_bar_visible_);
    const int buttons_top = chart_height + kScrollBarHeight + kButtonsBelowScrollBar -
                            (scroll_bar_visible_ ? 0 : kScrollBarHeight + 3);

    btnPrint->setGeometry(kChartLeft, buttons_top, kButtonWidth, kButtonHeight);
    // The OK button ends 5 px inside the chart's right edge.
    btnOK->setGeometry(kChartLeft + chart_width - 5 - kButtonWidth, buttons_top, kButtonWidth,
                       kButtonHeight);
    const int first_column = kChartLeft + kButtonWidth + kGap;
    const int first_width =
        std::max(CheckBoxPoints->sizeHint().width(), CheckBoxTemperature->sizeHint().width());
    const int second_column = first_column + first_width + kGap;
    const int second_width =
        std::max(CheckBoxHumidity->sizeHint().width(), CheckBoxDewPoint->sizeHint().width());
    // The check boxes form two columns beside the Print button, one row 4 px above the buttons'
    // top and one 12 px below. Each column is as wide as its wider box.
    CheckBoxPoints->setGeometry(first_column, buttons_top - 4, first_width, kCheckBoxHeight);
    CheckBoxTemperature->setGeometry(first_column, buttons_top + 12, first_width, kCheckBoxHeight);
    CheckBoxHumidity->setGeometry(second_column, buttons_top - 4, second_width, kCheckBoxHeight);
    CheckBoxDewPoint->setGeometry(second_column, buttons_top + 12, second_width, kCheckBoxHeight);
}

void TfrmGraphic::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

void TfrmGraphic::closeEvent(QCloseEvent* event) {
    // The timer stops before the geometry is saved, so no refresh runs while the window closes.
    Timer->stop();
    SaveFormGeometry(*this, settings_.Ini, kSection);
    emit Closed();
    event->accept();
}

}  // namespace zmt2::charts
