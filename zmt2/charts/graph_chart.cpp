/*
 * Builds the graph chart's three axes and its two line series once, in the constructor. Fill then
 * loads a mission's computed data into them and hands the data's time extent to the TimeAxisView.
 * ShowTimeRange takes that view's visible range, widens it into drawn_, and relabels the time axis
 * and the title's date line. LabelTimeAxis rebuilds every time label from drawn_, label_span_ and
 * the current plot width, and it reruns whenever that width changes. TimeAt maps chart x
 * coordinates back to moments through drawn_, so it matches whatever range was last shown.
 */
#include "zmt2/charts/graph_chart.h"

#include <QFontMetrics>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <cmath>

#include "zmt2/charts/chart_colours.h"
#include "zmt2/charts/chart_look.h"
#include "zmt2/charts/chart_titles.h"
#include "zmt2/charts/coloured_curve_item.h"
#include "zmt2/charts/time_axis_labels.h"

namespace zmt2::charts {
namespace {

// Time values are counted in days, so a minute is 1/1440 of one.
constexpr double kMinuteDays = 1.0 / 1440.0;
// A time axis over a single moment shows half an hour either side.
constexpr double kSingleMomentMargin = 30 * kMinuteDays;

constexpr qreal kLineWidth = 1.5;
// As the curve's own markers: circles of radius 2.
constexpr qreal kMarkerSize = 2;

// A zero span would give an axis of no width. For a single sample at t, the drawn range becomes t
// − 30 min to t + 30 min, that is t ± 0.0208 days.
TimeRange DrawnRange(const TimeRange& visible) {
    if (visible.Span() > 0) return visible;
    return {visible.Minimum - kSingleMomentMargin, visible.Maximum + kSingleMomentMargin};
}

// The QList feeds QLineSeries::replace. Reserving the size first avoids regrowth while appending.
QList<QPointF> ToQt(const std::vector<XYPoint>& points) {
    QList<QPointF> list;
    list.reserve(static_cast<qsizetype>(points.size()));
    for (const XYPoint& point : points) list.append({point.X, point.Y});
    return list;
}

// Markers only appear once ShowPoints turns points on, because a QLineSeries starts with its
// points hidden.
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
    // The text is escaped before the newline becomes <br>, so any '<' or '&' in a label stays
    // literal. For example, "12:00" at index 0 and at index 3 becomes "12:00<!--0-->" and
    // "12:00<!--3-->".
    return QString::fromStdString(label).toHtmlEscaped().replace('\n', "<br>") +
           QStringLiteral("<!--%1-->").arg(index);
}

}  // namespace

// Each axis is added to the chart before any series attaches to it, since a series can only attach
// an axis the chart already holds.
GraphChart::GraphChart() {
    SetChartLook(*this);
    setBackgroundBrush(ColourOf(kGraphFillColour));
    SetTitleLines(*this, {kGraphDefaultTitle});

    BottomAxis = new QCategoryAxis;
    // Each label then sits at its own time value instead of between two category boundaries.
    BottomAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    BottomAxis->setTitleText("Время");
    BottomAxis->setMinorGridLineVisible(false);
    LeftAxis = new QValueAxis;
    LeftAxis->setTitleText("Температура, °C");
    // Ticks are anchored at 0 every 5 °C, so a range of −3 to 22 gets ticks at 0, 5, 10, 15 and
    // 20. The four minor ticks split each step into 1 °C.
    LeftAxis->setTickType(QValueAxis::TicksDynamic);
    LeftAxis->setTickAnchor(0);
    LeftAxis->setTickInterval(5);
    LeftAxis->setMinorTickCount(4);
    LeftAxis->setMinorGridLineVisible(false);
    LeftAxis->setLabelFormat("%d");
    RightAxis = new QValueAxis;
    RightAxis->setTitleText("Влажность, %");
    // The range is fixed at 0 to 100. The axis stays hidden until Fill puts the humidity on it.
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
    addAxis(BottomAxis, Qt::AlignBottom);
    addAxis(LeftAxis, Qt::AlignLeft);
    addAxis(RightAxis, Qt::AlignRight);

    // Both series start on the bottom and left axes. Fill moves the humidity series to the
    // right-hand axis when it is drawn.
    HumiditySeries = NewLineSeries(kColourBlack);
    DewPointSeries = NewLineSeries(kColourMaroon);
    for (QLineSeries* series : {HumiditySeries, DewPointSeries}) {
        addSeries(series);
        series->attachAxis(BottomAxis);
        series->attachAxis(LeftAxis);
    }
    TemperatureCurve = new ColouredCurveItem(*this);

    // The number of labels follows the plot area's width.
    connect(this, &QChart::plotAreaChanged, this, [this](const QRectF& plot) {
        // labelled_width_ records the width the labels were last fitted to. Labels are only
        // rebuilt when the width differs by at least a pixel, which keeps sub-pixel layout jitter
        // from relabelling again and again.
        if (std::abs(plot.width() - labelled_width_) >= 1) LabelTimeAxis();
    });
}

// data_ must be replaced before ShowTimeRange runs, because ShowTimeRange passes data_.LeftAxis to
// the curve.
void GraphChart::Fill(const LoggerState& state, const HeaderComments& comments,
                      const SeriesChoice& choice, TimeAxisView& time_axis) {
    flags_ = HeaderFlagsOf(state);
    title_lines_ = GraphTitleLines(flags_, comments);
    const ChartMission mission = TakeChartMission(state);
    first_sample_time_ = mission.FirstSampleTime;
    data_ = ComputeGraphData(mission, choice);

    TemperatureCurve->SetPoints(data_.Temperature);
    HumiditySeries->replace(ToQt(data_.Humidity));
    DewPointSeries->replace(ToQt(data_.DewPoint));
    // The humidity series moves only when it sits on the wrong axis. The other axis is detached
    // first, so the series never holds both vertical axes. With humidity unticked, it moves back
    // to LeftAxis as an empty series.
    QValueAxis* humidity_axis = data_.HumidityOnRightAxis ? RightAxis : LeftAxis;
    if (!HumiditySeries->attachedAxes().contains(humidity_axis)) {
        HumiditySeries->detachAxis(data_.HumidityOnRightAxis ? LeftAxis : RightAxis);
        HumiditySeries->attachAxis(humidity_axis);
    }
    RightAxis->setVisible(data_.HumidityOnRightAxis);
    LeftAxis->setRange(data_.LeftAxis.Minimum, data_.LeftAxis.Maximum);
    // The extent is handed over before ShowTimeRange, so the visible range it reads reflects the
    // new data.
    time_axis.SetData(data_.TimeExtent);
    ShowTimeRange(time_axis);
}

void GraphChart::ShowTimeRange(const TimeAxisView& time_axis) {
    // drawn_ and label_span_ are set before LabelTimeAxis, which reads both.
    drawn_ = DrawnRange(time_axis.Visible());
    label_span_ = time_axis.LabelSpan();
    TemperatureCurve->SetRanges(drawn_, data_.LeftAxis);
    LabelTimeAxis();
    // title_lines_ keeps the comment lines that Fill built; only its date line is swapped for the
    // new moment.
    ReplaceGraphDateLine(title_lines_, flags_, time_axis.TitleMoment(first_sample_time_));
    SetTitleLines(*this, title_lines_);
}

void GraphChart::LabelTimeAxis() {
    // Every label from the previous range is removed before the new ones are appended.
    for (const QString& label : BottomAxis->categoriesLabels()) BottomAxis->remove(label);
    BottomAxis->setRange(drawn_.Minimum, drawn_.Maximum);
    BottomAxis->setStartValue(drawn_.Minimum);

    const TimeLabelFormat format = ChooseTimeLabelFormat(label_span_);
    const QFontMetrics metrics(BottomAxis->labelsFont());
    // Labels keep a fifth of their width apart.
    const int label_width = metrics.horizontalAdvance(
        format == TimeLabelFormat::HoursMinutesSeconds ? "00:00:00" : "00.000");
    labelled_width_ = plotArea().width();
    const int max_labels = static_cast<int>(labelled_width_ / (label_width * 1.2));
    const double step = TimeLabelStep(drawn_.Span(), max_labels);
    int index = 0;
    for (const DateTime position : TimeLabelPositions(drawn_.Minimum, drawn_.Maximum, step)) {
        // The index grows with each label, so no two labels share the same HTML.
        BottomAxis->append(LabelHtml(FormatTimeLabel(position, format), index++), position);
    }
}

void GraphChart::ShowPoints(bool visible) {
    TemperatureCurve->SetMarkersVisible(visible);
    HumiditySeries->setPointsVisible(visible);
    DewPointSeries->setPointsVisible(visible);
}

// The mapping is linear. With plot left 50 and width 500, x = 300 lies halfway, giving
// drawn_.Minimum + 0.5 × Span.
DateTime GraphChart::TimeAt(double chart_x) const {
    const QRectF plot = plotArea();
    return drawn_.Minimum + (chart_x - plot.left()) / plot.width() * drawn_.Span();
}

}  // namespace zmt2::charts
