/*
 * Draws the temperature curve as a QGraphicsObject child of the chart. SetPoints,
 * SetMarkersVisible and SetRanges store their values and request a repaint. plotAreaChanged keeps
 * the cached plot rectangle current, and that rectangle is also the bounding rectangle. paint maps
 * each point through the stored ranges into that rectangle, draws each run of one colour as a
 * polyline, and then draws markers when they are visible.
 */
#include "zmt2/charts/coloured_curve_item.h"

#include <QPainter>
#include <QPolygonF>

#include "zmt2/charts/chart_colours.h"

namespace zmt2::charts {
namespace {

// Above the plot area's grid, with the chart's line series.
constexpr qreal kLineSeriesZValue = 4;
constexpr qreal kMarkerRadius = 2.0;

}  // namespace

// FollowPlotArea is called once here because the connection only catches later changes.
ColouredCurveItem::ColouredCurveItem(QChart& chart) : QGraphicsObject(&chart), chart_(chart) {
    setZValue(kLineSeriesZValue);
    connect(&chart, &QChart::plotAreaChanged, this, &ColouredCurveItem::FollowPlotArea);
    FollowPlotArea();
}

void ColouredCurveItem::SetPoints(std::vector<CurvePoint> points) {
    points_ = std::move(points);
    update();
}

void ColouredCurveItem::SetMarkersVisible(bool visible) {
    markers_visible_ = visible;
    update();
}

void ColouredCurveItem::SetRanges(TimeRange time, AxisLimits values) {
    time_ = time;
    values_ = values;
    update();
}

QRectF ColouredCurveItem::boundingRect() const {
    return plot_;
}

void ColouredCurveItem::FollowPlotArea() {
    // This must come before plot_ changes, because boundingRect returns plot_ and the scene must
    // learn of the change first.
    prepareGeometryChange();
    plot_ = chart_.plotArea();
}

QPointF ColouredCurveItem::ToPlot(const CurvePoint& point, const QRectF& plot) const {
    const double time_span = time_.Span();
    const double value_span = values_.Maximum - values_.Minimum;
    // A span of zero or less puts the point in the middle instead of dividing by zero; for
    // example, time 0..100, X 25, plot left 10 and width 400 give 10 + 0.25 × 400 = 110, and Y is
    // subtracted from the bottom because screen Y grows downward.
    const double x = time_span > 0 ? (point.X - time_.Minimum) / time_span : 0.5;
    const double y = value_span > 0 ? (point.Y - values_.Minimum) / value_span : 0.5;
    return {plot.left() + x * plot.width(), plot.bottom() - y * plot.height()};
}

void ColouredCurveItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    // With one point no line is drawn, since the loop never runs; only its marker is drawn, and
    // only if markers are visible.
    if (points_.empty()) return;
    painter->save();
    painter->setClipRect(plot_);
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen;
    pen.setWidthF(1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // One polyline per run of segments of one colour; a run starts at the point before it.
    QPolygonF run{ToPlot(points_.front(), plot_)};
    for (std::size_t i = 1; i < points_.size(); ++i) {
        const QPointF point = ToPlot(points_[i], plot_);
        run.append(point);
        const bool last = i + 1 == points_.size();
        // A run closes at the last point or where the next point's colour differs, and it is drawn
        // in the colour of its closing point; for example, colours B, B, R draw segment 0–1 blue,
        // then 1–2 red.
        if (last || points_[i + 1].Colour != points_[i].Colour) {
            pen.setColor(ColourOf(points_[i].Colour));
            painter->setPen(pen);
            painter->drawPolyline(run);
            run = QPolygonF{point};
        }
    }
    if (markers_visible_) {
        painter->setPen(Qt::NoPen);
        for (const CurvePoint& point : points_) {
            painter->setBrush(ColourOf(point.Colour));
            painter->drawEllipse(ToPlot(point, plot_), kMarkerRadius, kMarkerRadius);
        }
    }
    painter->restore();
}

}  // namespace zmt2::charts
