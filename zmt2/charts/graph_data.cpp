/*
 * Turns a ChartMission into the graph's series. Sample times are computed once per index. The
 * temperature curve is always computed, and for a chip whose profile has humidity the humidity and
 * dew-point series are computed as the choice asks. A final scan of the produced points gives the
 * temperature axis's limits and the time extent.
 */
#include "zmt2/charts/graph_data.h"

#include <algorithm>
#include <span>

#include "zmt2/logger/ds1923.h"
#include "zmt2/logger/sample_time.h"

namespace zmt2::charts {
namespace {

// Smallest and largest value seen so far.
class Extremes {
public:
    void Add(double value) {
        // value_or(value) makes the first Add seed both ends with that value.
        smallest_ = std::min(smallest_.value_or(value), value);
        largest_ = std::max(largest_.value_or(value), value);
    }
    // 0 and 0 when nothing was added.
    double Smallest() const { return smallest_.value_or(0.0); }
    double Largest() const { return largest_.value_or(0.0); }
    bool Empty() const { return !smallest_; }

private:
    std::optional<double> smallest_;
    std::optional<double> largest_;
};

}  // namespace

GraphData ComputeGraphData(const ChartMission& mission, const SeriesChoice& choice) {
    const auto count = static_cast<int>(mission.Temperatures.size());
    std::vector<DateTime> times;
    times.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        times.push_back(SampleTime(mission.FirstSampleTime, mission.SampleInterval, i));
    }
    const bool humidity = ProfileOf(mission.ChipType).Humidity;

    GraphData data;
    data.SeriesChoiceOffered = humidity;
    // Without humidity, the temperature curve is computed whatever the choice says.
    if (!humidity || choice.Temperature) {
        data.Temperature = ColourTemperatureCurve(times, mission.Temperatures, mission.LowAlarmT,
                                                  mission.HighAlarmT);
    }
    if (humidity) {
        // Taking the shorter count keeps a short humidity list from being read past its end. The
        // dew point also reads Temperatures[i], and those are as many as the times.
        const std::size_t humidities = std::min(times.size(), mission.Humidities.size());
        data.HumidityOnRightAxis = choice.Humidity;
        if (choice.Humidity) {
            data.Humidity.reserve(humidities);
            for (std::size_t i = 0; i < humidities; ++i) {
                data.Humidity.push_back({times[i], mission.Humidities[i]});
            }
        }
        if (choice.DewPoint) {
            data.DewPoint.reserve(humidities);
            for (std::size_t i = 0; i < humidities; ++i) {
                data.DewPoint.push_back(
                    {times[i], DewPoint(mission.Humidities[i], mission.Temperatures[i])});
            }
        }
    }

    Extremes left;
    Extremes time;
    for (const CurvePoint& point : data.Temperature) {
        left.Add(point.Y);
        time.Add(point.X);
    }
    // Humidity widens only the time extent. It has its own 0 to 100 % axis, so it does not affect
    // the temperature limits.
    for (const XYPoint& point : data.Humidity) time.Add(point.X);  // right-hand axis
    for (const XYPoint& point : data.DewPoint) {
        left.Add(point.Y);
        time.Add(point.X);
    }
    // With nothing drawn, the limits come from 0 and 0.
    data.LeftAxis = LeftAxisLimits(left.Smallest(), left.Largest());
    // With no point at all, TimeExtent stays empty.
    if (!time.Empty()) data.TimeExtent = TimeRange{time.Smallest(), time.Largest()};
    return data;
}

}  // namespace zmt2::charts
