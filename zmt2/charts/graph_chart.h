#pragma once
// The graph's chart, as the graph window shows it and zmt2-cli draws it into a picture:
// the time axis at the bottom, the temperature axis on the left and, while the humidity
// is drawn, the humidity axis (0 to 100 %) on the right; the temperature curve coloured
// by the alarm range, the humidity in black and the dew point in maroon on the pale
// yellow ground. The title holds the comment lines and the date line that the settings
// ask for; the date line and the time labels follow the visible range, the number of
// labels the plot area's width.
#include <QtCharts/QChart>
#include <string>
#include <vector>

#include "zmt2/charts/chart_titles.h"
#include "zmt2/charts/graph_data.h"
#include "zmt2/charts/time_axis_view.h"

class QCategoryAxis;
class QLineSeries;
class QValueAxis;

namespace zmt2::charts {

class ColouredCurveItem;

class GraphChart final : public QChart {
    Q_OBJECT

public:
    GraphChart();

    // Draws `state`'s mission (copied under its lock) with the series `choice` allows:
    // the title from the settings and `comments` (the main window's comment edits), the
    // series and the temperature axis. `time_axis` gets the data's extent; the time axis
    // shows its visible range.
    void Fill(const LoggerState& state, const HeaderComments& comments, const SeriesChoice& choice,
              TimeAxisView& time_axis);
    // The time axis, the curve and the title's date line for `time_axis`'s visible range.
    void ShowTimeRange(const TimeAxisView& time_axis);
    void ShowPoints(bool visible);

    const GraphData& Shown() const { return data_; }
    const std::vector<std::string>& TitleLines() const { return title_lines_; }

    // The range the time axis draws: the visible one, widened around a single moment.
    const TimeRange& Drawn() const { return drawn_; }
    // The moment at `chart_x` (chart coordinates) on the time axis.
    DateTime TimeAt(double chart_x) const;

private:
    void LabelTimeAxis();

    GraphData data_;
    HeaderFlags flags_;
    std::vector<std::string> title_lines_;
    DateTime first_sample_time_ = 0.0;
    TimeRange drawn_;
    double label_span_ = 0.0;
    double labelled_width_ = 0.0;  // the plot area's width that the time labels fit

    ColouredCurveItem* TemperatureCurve = nullptr;
    QLineSeries* HumiditySeries = nullptr;
    QLineSeries* DewPointSeries = nullptr;
    QValueAxis* LeftAxis = nullptr;
    QValueAxis* RightAxis = nullptr;
    QCategoryAxis* BottomAxis = nullptr;
};

}  // namespace zmt2::charts
