#include "zmt2/charts/graphic_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

#include "zmt2/charts/chart_colours.h"
#include "zmt2/charts/chart_look.h"
#include "zmt2/charts/chart_output.h"
#include "zmt2/charts/coloured_curve_item.h"
#include "zmt2/charts/form_geometry.h"
#include "zmt2/charts/graph_chart_view.h"
#include "zmt2/charts/time_axis_labels.h"

namespace zmt2::charts {
namespace {

constexpr const char* kSection = "FormGraph";
constexpr ExtentPx kDesignSize{546, 332};
constexpr ExtentPx kMinimumSize{455, 220};

constexpr int kFirstTimerMs = 10;
constexpr int kTimerMs = 500;

constexpr double kMinuteDays = 1.0 / 1440.0;
// A time axis over a single moment shows half an hour either side.
constexpr double kSingleMomentMargin = 30 * kMinuteDays;

constexpr qreal kLineWidth = 1.5;
// As the curve's own markers: circles of radius 2.
constexpr qreal kMarkerSize = 2;

// Layout, in pixels of the client area.
constexpr int kChartLeft = 6;
constexpr int kChartWidthLess = 12;
constexpr int kChartHeightLess = 56;  // with the scroll bar
constexpr int kScrollBarHeight = 17;
constexpr int kScrollBarNarrower = 22;
constexpr int kButtonsBelowScrollBar = 10;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kCheckBoxHeight = 17;
constexpr int kGap = 8;

// The range the time axis draws: the visible one, widened around a single moment.
TimeRange DrawnRange(const TimeRange& visible) {
    if (visible.Span() > 0) return visible;
    return {visible.Minimum - kSingleMomentMargin, visible.Maximum + kSingleMomentMargin};
}

QList<QPointF> ToQt(const std::vector<XYPoint>& points) {
    QList<QPointF> list;
    list.reserve(static_cast<qsizetype>(points.size()));
    for (const XYPoint& point : points) list.append({point.X, point.Y});
    return list;
}

QLineSeries* NewLineSeries(std::uint32_t colour) {
    auto* series = new QLineSeries;
    QPen pen(ColourOf(colour));
    pen.setWidthF(kLineWidth);
    series->setPen(pen);
    series->setMarkerSize(kMarkerSize);
    return series;
}

// The rich text of a label; the axis keeps labels apart by their text, so a label that
// repeats (the same time of day on another day) gets an invisible mark of its own.
QString LabelHtml(const std::string& label, int index) {
    return QString::fromStdString(label).toHtmlEscaped().replace('\n', "<br>") +
           QStringLiteral("<!--%1-->").arg(index);
}

}  // namespace

TfrmGraphic::TfrmGraphic(LoggerState& state, platform::AutoResetEvent gr_refresh,
                         ChartSettings settings, QWidget* parent)
    : QWidget(parent, Qt::Window),
      state_(state),
      gr_refresh_(std::move(gr_refresh)),
      settings_(std::move(settings)) {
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

void TfrmGraphic::BuildChart() {
    Chart = new QChart;
    SetChartLook(*Chart);
    Chart->setBackgroundBrush(ColourOf(kGraphFillColour));
    SetTitleLines(*Chart, {kGraphDefaultTitle});

    BottomAxis = new QCategoryAxis;
    BottomAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    BottomAxis->setTitleText("Время");
    BottomAxis->setMinorGridLineVisible(false);
    LeftAxis = new QValueAxis;
    LeftAxis->setTitleText("Температура, °C");
    LeftAxis->setTickType(QValueAxis::TicksDynamic);
    LeftAxis->setTickAnchor(0);
    LeftAxis->setTickInterval(5);
    LeftAxis->setMinorTickCount(4);
    LeftAxis->setMinorGridLineVisible(false);
    LeftAxis->setLabelFormat("%d");
    RightAxis = new QValueAxis;
    RightAxis->setTitleText("Влажность, %");
    RightAxis->setRange(0, 100);
    RightAxis->setTickType(QValueAxis::TicksDynamic);
    RightAxis->setTickAnchor(0);
    RightAxis->setTickInterval(5);
    RightAxis->setLabelFormat("%d");
    RightAxis->setGridLineVisible(false);
    RightAxis->setVisible(false);
    for (QAbstractAxis* axis :
         std::initializer_list<QAbstractAxis*>{BottomAxis, LeftAxis, RightAxis}) {
        SetAxisLook(*axis);
    }
    Chart->addAxis(BottomAxis, Qt::AlignBottom);
    Chart->addAxis(LeftAxis, Qt::AlignLeft);
    Chart->addAxis(RightAxis, Qt::AlignRight);

    HumiditySeries = NewLineSeries(kColourBlack);
    DewPointSeries = NewLineSeries(kColourMaroon);
    for (QLineSeries* series : {HumiditySeries, DewPointSeries}) {
        Chart->addSeries(series);
        series->attachAxis(BottomAxis);
        series->attachAxis(LeftAxis);
    }
    TemperatureCurve = new ColouredCurveItem(*Chart);

    ChartView_ = new GraphChartView(Chart, this);
    ChartView_->setRenderHint(QPainter::Antialiasing);
    connect(ChartView_, &GraphChartView::ZoomRequested, this, &TfrmGraphic::ChartZoom);
    connect(ChartView_, &GraphChartView::UndoZoomRequested, this, &TfrmGraphic::ChartUndoZoom);
    connect(ChartView_, &GraphChartView::PanRequested, this, &TfrmGraphic::ChartScroll);
    connect(ChartView_, &GraphChartView::RightButtonReleased, this,
            &TfrmGraphic::ChartRightButtonReleased);
    // The number of labels follows the plot area's width.
    connect(Chart, &QChart::plotAreaChanged, this, [this](const QRectF& plot) {
        if (std::abs(plot.width() - labelled_width_) >= 1) ShowTimeAxis();
    });
}

void TfrmGraphic::BuildControls() {
    ScrollBarTime = new QScrollBar(Qt::Horizontal, this);
    ScrollBarTime->setObjectName("ScrollBarTime");
    ScrollBarTime->setFocusPolicy(Qt::NoFocus);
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
    CheckBoxPoints = check_box("CheckBoxPoints", "Точки на графиках", false);
    CheckBoxHumidity = check_box("CheckBoxHumidity", "График влажности", true);
    CheckBoxTemperature = check_box("CheckBoxTemperature", "График температуры", true);
    CheckBoxDewPoint = check_box("CheckBoxDewPoint", "График точки росы", true);
    CheckBoxTemperature->setStyleSheet(
        QStringLiteral("color: %1").arg(ColourOf(kColourGreen).name()));
    CheckBoxDewPoint->setStyleSheet(
        QStringLiteral("color: %1").arg(ColourOf(kDewPointTextColour).name()));
    connect(CheckBoxPoints, &QCheckBox::toggled, this, &TfrmGraphic::ShowPoints);
    for (QCheckBox* box : {CheckBoxHumidity, CheckBoxTemperature, CheckBoxDewPoint}) {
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
    connect(MenuPoints, &QAction::triggered, CheckBoxPoints, &QCheckBox::toggle);
}

void TfrmGraphic::TimerTick() {
    if (gr_refresh_.TryWait()) GraphicFill();
}

void TfrmGraphic::GraphicFill() {
    flags_ = HeaderFlagsOf(state_);
    title_lines_ = GraphTitleLines(flags_, settings_.CurrentComments());
    const ChartMission mission = TakeChartMission(state_);
    first_sample_time_ = mission.FirstSampleTime;

    shown_ =
        ComputeGraphData(mission, {CheckBoxTemperature->isChecked(), CheckBoxHumidity->isChecked(),
                                   CheckBoxDewPoint->isChecked()});
    if (!shown_.SeriesChoiceOffered) CheckBoxTemperature->setChecked(true);
    for (QCheckBox* box : {CheckBoxHumidity, CheckBoxTemperature, CheckBoxDewPoint}) {
        box->setVisible(shown_.SeriesChoiceOffered);
    }

    TemperatureCurve->SetPoints(shown_.Temperature);
    HumiditySeries->replace(ToQt(shown_.Humidity));
    DewPointSeries->replace(ToQt(shown_.DewPoint));
    QValueAxis* humidity_axis = shown_.HumidityOnRightAxis ? RightAxis : LeftAxis;
    if (!HumiditySeries->attachedAxes().contains(humidity_axis)) {
        HumiditySeries->detachAxis(shown_.HumidityOnRightAxis ? LeftAxis : RightAxis);
        HumiditySeries->attachAxis(humidity_axis);
    }
    RightAxis->setVisible(shown_.HumidityOnRightAxis);
    LeftAxis->setRange(shown_.LeftAxis.Minimum, shown_.LeftAxis.Maximum);

    time_axis_.SetData(shown_.TimeExtent);
    ShowTimeAxis();
    CalcScrollBarTimePos();
    LayOut();
}

void TfrmGraphic::ShowTimeAxis() {
    const TimeRange drawn = DrawnRange(time_axis_.Visible());
    TemperatureCurve->SetRanges(drawn, shown_.LeftAxis);
    for (const QString& label : BottomAxis->categoriesLabels()) BottomAxis->remove(label);
    BottomAxis->setRange(drawn.Minimum, drawn.Maximum);
    BottomAxis->setStartValue(drawn.Minimum);

    const TimeLabelFormat format = ChooseTimeLabelFormat(time_axis_.LabelSpan());
    const QFontMetrics metrics(BottomAxis->labelsFont());
    // Labels keep a fifth of their width apart.
    const int label_width = metrics.horizontalAdvance(
        format == TimeLabelFormat::HoursMinutesSeconds ? "00:00:00" : "00.000");
    labelled_width_ = Chart->plotArea().width();
    const int max_labels = static_cast<int>(labelled_width_ / (label_width * 1.2));
    const double step = TimeLabelStep(drawn.Span(), max_labels);
    int index = 0;
    for (const DateTime position : TimeLabelPositions(drawn.Minimum, drawn.Maximum, step)) {
        BottomAxis->append(LabelHtml(FormatTimeLabel(position, format), index++), position);
    }
}

void TfrmGraphic::CalcScrollBarTimePos() {
    scroll_bar_updating_ = true;
    const ScrollBarState state = time_axis_.ScrollBar();
    ScrollBarTime->setPageStep(state.PageSize);
    ScrollBarTime->setRange(0, std::max(0, 100 - state.PageSize));
    if (state.Position) ScrollBarTime->setValue(*state.Position);
    scroll_bar_updating_ = false;
    RefreshTitleDateLine();
}

void TfrmGraphic::RefreshTitleDateLine() {
    ReplaceGraphDateLine(title_lines_, flags_, time_axis_.TitleMoment(first_sample_time_));
    SetTitleLines(*Chart, title_lines_);
}

double TfrmGraphic::TimeAt(double chart_x) const {
    const QRectF plot = Chart->plotArea();
    const TimeRange drawn = DrawnRange(time_axis_.Visible());
    return drawn.Minimum + (chart_x - plot.left()) / plot.width() * drawn.Span();
}

void TfrmGraphic::ChartZoom(double left, double right) {
    time_axis_.Zoom(TimeAt(left), TimeAt(right));
    ShowTimeAxis();
    CalcScrollBarTimePos();
    scroll_bar_visible_ = true;
    LayOut();
}

void TfrmGraphic::ChartUndoZoom() {
    time_axis_.UndoZoom();
    ShowTimeAxis();
    CalcScrollBarTimePos();
    scroll_bar_visible_ = false;
    LayOut();
}

void TfrmGraphic::ChartScroll(double distance) {
    const QRectF plot = Chart->plotArea();
    if (plot.width() <= 0) return;
    time_axis_.Pan(-distance / plot.width() * DrawnRange(time_axis_.Visible()).Span());
    ShowTimeAxis();
    CalcScrollBarTimePos();
    popup_suppressed_ = true;
}

void TfrmGraphic::ChartRightButtonReleased(QPoint global_position) {
    if (!popup_suppressed_) PopupMenu->popup(global_position + QPoint(3, 3));
    popup_suppressed_ = false;
}

void TfrmGraphic::ScrollBarChange(int position) {
    if (scroll_bar_updating_) return;
    time_axis_.ScrollTo(position);
    ShowTimeAxis();
    RefreshTitleDateLine();
}

void TfrmGraphic::ShowPoints(bool visible) {
    MenuPoints->setChecked(visible);
    TemperatureCurve->SetMarkersVisible(visible);
    HumiditySeries->setPointsVisible(visible);
    DewPointSeries->setPointsVisible(visible);
}

void TfrmGraphic::LayOut() {
    const int chart_width = width() - kChartWidthLess;
    const int chart_height =
        height() - kChartHeightLess + (scroll_bar_visible_ ? 0 : kScrollBarHeight + 3);
    ChartView_->setGeometry(kChartLeft, 0, chart_width, chart_height);
    ScrollBarTime->setGeometry(kChartLeft + kScrollBarNarrower / 2, chart_height,
                               chart_width - kScrollBarNarrower, kScrollBarHeight);
    ScrollBarTime->setVisible(scroll_bar_visible_);
    const int buttons_top = chart_height + kScrollBarHeight + kButtonsBelowScrollBar -
                            (scroll_bar_visible_ ? 0 : kScrollBarHeight + 3);

    btnPrint->setGeometry(kChartLeft, buttons_top, kButtonWidth, kButtonHeight);
    btnOK->setGeometry(kChartLeft + chart_width - 5 - kButtonWidth, buttons_top, kButtonWidth,
                       kButtonHeight);
    const int first_column = kChartLeft + kButtonWidth + kGap;
    const int first_width =
        std::max(CheckBoxPoints->sizeHint().width(), CheckBoxTemperature->sizeHint().width());
    const int second_column = first_column + first_width + kGap;
    const int second_width =
        std::max(CheckBoxHumidity->sizeHint().width(), CheckBoxDewPoint->sizeHint().width());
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
    Timer->stop();
    SaveFormGeometry(*this, settings_.Ini, kSection);
    emit Closed();
    event->accept();
}

}  // namespace zmt2::charts
