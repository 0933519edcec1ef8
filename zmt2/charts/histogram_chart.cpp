/*
 * Three stacked bar sets, one per colour, make each class show in a single colour: Fill puts a
 * bar's count into the set of its colour and 0 into the other two. Fill sets the title, the bars
 * and the count axis. ShowLabels rebuilds the bottom-axis labels on every Fill, and again whenever
 * the plot area's width changes by a pixel or more.
 */
#include "zmt2/charts/histogram_chart.h"

#include <QFontMetrics>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

#include "zmt2/charts/chart_colours.h"
#include "zmt2/charts/chart_look.h"
#include "zmt2/charts/chart_titles.h"

namespace zmt2::charts {
namespace {

// Listed in the enum's order, so IndexOf maps them to 0, 1 and 2 for indexing BarSets.
constexpr std::array<RangeColour, 3> kColours = {RangeColour::Blue, RangeColour::Green,
                                                 RangeColour::Red};

// Relies on the enumerators keeping their declared order Blue, Green, Red, with underlying values
// 0, 1 and 2.
std::size_t IndexOf(RangeColour colour) {
    return static_cast<std::size_t>(colour);
}

}  // namespace

HistogramChart::HistogramChart() {
    SetChartLook(*this);
    SetTitleLines(*this, {kHistogramDefaultTitle});

    // Stacked, so the two zero sets of each category add no height and the bar shows only its own
    // colour.
    auto* series = new QStackedBarSeries;
    series->setBarWidth(0.8);
    for (const RangeColour colour : kColours) {
        auto* set = new QBarSet(QString());
        set->setColor(ColourOf(colour));
        set->setBorderColor(Qt::black);
        BarSets[IndexOf(colour)] = set;
        series->append(set);
    }
    addSeries(series);
    // Label density depends on the plot width, so the labels are refitted on a resize. ShowLabels
    // records the width it used, and the 1-pixel threshold keeps sub-pixel layout changes from
    // relabelling.
    connect(this, &QChart::plotAreaChanged, this, [this](const QRectF& plot) {
        if (std::abs(plot.width() - labelled_width_) >= 1) ShowLabels();
    });

    // Bars stand on the values 0 to 63; labels written upwards, as many as fit.
    BottomAxis = new QCategoryAxis;
    BottomAxis->setTitleText("Диапазон, °C");
    BottomAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    BottomAxis->setLabelsAngle(-90);
    // The range -0.5 to 63.5 puts bar k at value k with half a class of margin at each end;
    // category labels then stand on those values.
    BottomAxis->setRange(-0.5, kHistogramClasses - 0.5);
    BottomAxis->setStartValue(-0.5);
    SetAxisLook(*BottomAxis);
    BottomAxis->setGridLineVisible(false);
    LeftAxis = new QValueAxis;
    LeftAxis->setTitleText("Количество попаданий");
    LeftAxis->setLabelFormat("%d");
    // Ticks at multiples of the interval counted from 0; Fill sets the interval from CountAxisFor.
    LeftAxis->setTickType(QValueAxis::TicksDynamic);
    LeftAxis->setTickAnchor(0);
    SetAxisLook(*LeftAxis);
    addAxis(BottomAxis, Qt::AlignBottom);
    addAxis(LeftAxis, Qt::AlignLeft);
    series->attachAxis(BottomAxis);
    series->attachAxis(LeftAxis);
}

void HistogramChart::Fill(const LoggerState& state, const HeaderComments& comments) {
    // Works on a copy of the mission, so the state can change while the chart is being drawn.
    const ChartMission mission = TakeChartMission(state);
    title_lines_ = HistogramTitleLines(HeaderFlagsOf(state), comments, mission.FirstSampleTime);
    SetTitleLines(*this, title_lines_);

    bars_ = HistogramBars(mission);
    std::array<QList<qreal>, 3> values;
    int largest = 0;
    for (const HistogramBar& bar : bars_) {
        for (const RangeColour colour : kColours) {
            // A red bar with a count of 7 adds 0 to the blue set, 0 to the green set and 7 to the
            // red set.
            values[IndexOf(colour)].append(colour == bar.Colour ? bar.Count : 0);
        }
        largest = std::max(largest, bar.Count);
    }
    for (const RangeColour colour : kColours) {
        QBarSet* set = BarSets[IndexOf(colour)];
        // The old values are cleared first; otherwise each Fill would append another 64
        // categories.
        set->remove(0, set->count());
        set->append(values[IndexOf(colour)]);
    }
    // Must run after bars_ is refilled, because the labels are taken from bars_.
    ShowLabels();
    const CountAxis counts = CountAxisFor(largest);
    LeftAxis->setRange(0, counts.Maximum);
    LeftAxis->setTickInterval(counts.Step);
}

void HistogramChart::ShowLabels() {
    labelled_width_ = plotArea().width();
    const double bar_width = labelled_width_ / kHistogramClasses;
    const int line_height = QFontMetrics(BottomAxis->labelsFont()).height();
    // Before the first layout the plot area has no width: every label then.
    const int every =
        bar_width > 0 ? std::max(1, static_cast<int>(std::ceil(line_height * 1.2 / bar_width))) : 1;
    // Every existing category is removed before the labels are appended again, so stale labels do
    // not remain.
    for (const QString& label : BottomAxis->categoriesLabels()) BottomAxis->remove(label);
    for (int k = 0; k < kHistogramClasses; k += every) {
        BottomAxis->append(QString::fromStdString(bars_[static_cast<std::size_t>(k)].Label), k);
    }
}

}  // namespace zmt2::charts
