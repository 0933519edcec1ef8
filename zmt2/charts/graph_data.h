#pragma once
// What the graph window draws of a mission: the temperature curve coloured by the alarm
// range (series 1), for a DS1923 the humidity (series 2, on the right-hand axis) and the
// dew point (series 3), the temperature axis's limits and the time extent of it all.
#include <optional>
#include <vector>

#include "zmt2/charts/chart_mission.h"
#include "zmt2/charts/left_axis_rule.h"
#include "zmt2/charts/range_colouring.h"
#include "zmt2/charts/time_axis_view.h"

namespace zmt2::charts {

// The series check boxes "График температуры", "График влажности", "График точки росы".
// They choose only for a DS1923; every other logger draws its temperature alone.
struct SeriesChoice {
    bool Temperature = true;
    bool Humidity = true;
    bool DewPoint = true;
};

struct XYPoint {
    double X = 0.0;
    double Y = 0.0;
    bool operator==(const XYPoint&) const = default;
};

struct GraphData {
    std::vector<CurvePoint> Temperature;
    std::vector<XYPoint> Humidity;
    std::vector<XYPoint> DewPoint;
    // The humidity has the right-hand axis (0 to 100 %) only while it is drawn; otherwise
    // its empty series sits on the temperature axis.
    bool HumidityOnRightAxis = false;
    // The series check boxes are offered for a DS1923 only.
    bool SeriesChoiceOffered = false;
    AxisLimits LeftAxis;
    std::optional<TimeRange> TimeExtent;  // none when nothing is drawn
};

// Each sample stands at its SampleTime.
GraphData ComputeGraphData(const ChartMission& mission, const SeriesChoice& choice);

}  // namespace zmt2::charts
