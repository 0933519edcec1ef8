#pragma once
// The histogram's chart, as the histogram window shows it and zmt2-cli draws it into a
// picture: 64 bars, one per 2 °C class, blue, green or red by where the class lies
// against the alarm range; the class labels written upwards, as many as the plot area's
// width has room for; the count axis from 0 in whole steps.
#include <QtCharts/QChart>
#include <array>
#include <string>
#include <vector>

#include "zmt2/charts/chart_titles.h"
#include "zmt2/charts/histogram_bars.h"

class QBarSet;
class QCategoryAxis;
class QValueAxis;

namespace zmt2::charts {

class HistogramChart final : public QChart {
    Q_OBJECT

public:
    HistogramChart();

    // Draws `state`'s mission (copied under its lock): the title from the settings and
    // `comments` (the main window's comment edits), and the bars.
    void Fill(const LoggerState& state, const HeaderComments& comments);

    const std::array<HistogramBar, kHistogramClasses>& Bars() const { return bars_; }
    const std::vector<std::string>& TitleLines() const { return title_lines_; }

private:
    // The class labels that fit the plot area's width.
    void ShowLabels();

    std::array<HistogramBar, kHistogramClasses> bars_;
    std::vector<std::string> title_lines_;
    double labelled_width_ = 0.0;  // the plot area's width that the labels fit

    std::array<QBarSet*, 3> BarSets{};  // by RangeColour
    QCategoryAxis* BottomAxis = nullptr;
    QValueAxis* LeftAxis = nullptr;
};

}  // namespace zmt2::charts
