#pragma once
// The temperature curve drawn onto a chart's plot area, each segment in the colour of the
// point it ends in and each point marker in its own colour. A line series of the chart
// component has one colour, and one series per colour change becomes unusably slow for a
// curve that changes colour at every sample; this item draws any number of changes at
// the cost of one polyline per run of one colour.
//
// The item maps values onto the plot area by the ranges it is given, which must be the
// ranges of the chart's axes; it follows the plot area as the chart is resized.
#include <QGraphicsObject>
#include <QtCharts/QChart>
#include <vector>

#include "zmt2/charts/left_axis_rule.h"
#include "zmt2/charts/range_colouring.h"
#include "zmt2/charts/time_axis_view.h"

namespace zmt2::charts {

class ColouredCurveItem final : public QGraphicsObject {
    Q_OBJECT

public:
    // Becomes a child of `chart`, drawn with the chart's line series.
    explicit ColouredCurveItem(QChart& chart);

    void SetPoints(std::vector<CurvePoint> points);
    const std::vector<CurvePoint>& Points() const { return points_; }
    void SetMarkersVisible(bool visible);
    void SetRanges(TimeRange time, AxisLimits values);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPointF ToPlot(const CurvePoint& point, const QRectF& plot) const;
    void FollowPlotArea();

    QChart& chart_;
    std::vector<CurvePoint> points_;
    bool markers_visible_ = false;
    TimeRange time_;
    AxisLimits values_;
    QRectF plot_;
};

}  // namespace zmt2::charts
