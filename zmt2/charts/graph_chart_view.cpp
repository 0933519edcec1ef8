/*
 * Turns raw mouse events on the chart view into the zoom, undo-zoom, pan and right-release
 * signals. The two optional points hold a drag in progress: they are set on press, read on move
 * and cleared on release, so a move with no matching press emits nothing. Positions are converted
 * from view to chart coordinates before they are emitted.
 */
#include "zmt2/charts/graph_chart_view.h"

#include <QMouseEvent>
#include <QRubberBand>
#include <algorithm>

namespace zmt2::charts {
namespace {

// A left-button drag shorter than this is a click.
constexpr int kClickDistance = 3;

}  // namespace

GraphChartView::GraphChartView(QChart* chart, QWidget* parent)
    : QChartView(chart, parent), band_(new QRubberBand(QRubberBand::Rectangle, viewport())) {
    // With the built-in rubber band and drag mode off, these handlers alone own the mouse.
    setRubberBand(QChartView::NoRubberBand);
    setDragMode(QGraphicsView::NoDrag);
    viewport()->setCursor(Qt::CrossCursor);
}

double GraphChartView::ChartX(QPoint view_position) const {
    // View to scene to chart item coordinates, the same frame as plotArea, which TimeAt expects.
    return chart()->mapFromScene(mapToScene(view_position)).x();
}

void GraphChartView::ShowBand(QPoint to) {
    // The band always spans the plot area's full height; only its left and right edges come from
    // the drag.
    const QRectF plot = chart()->mapToScene(chart()->plotArea()).boundingRect();
    const QRect plot_in_view = mapFromScene(plot).boundingRect();
    const int left = std::min(zoom_start_->x(), to.x());
    const int right = std::max(zoom_start_->x(), to.x());
    band_->setGeometry(
        QRect(QPoint(left, plot_in_view.top()), QPoint(right, plot_in_view.bottom())));
    band_->show();
}

void GraphChartView::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        zoom_start_ = position;
    } else if (event->button() == Qt::RightButton) {
        pan_last_ = position;
    }
    event->accept();
}

void GraphChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    if (zoom_start_ && (event->buttons() & Qt::LeftButton)) ShowBand(position);
    // pan_last_ moves with each step, so each signal carries only the distance since the previous
    // move. A move without horizontal change emits nothing.
    if (pan_last_ && (event->buttons() & Qt::RightButton) && position.x() != pan_last_->x()) {
        const double distance = ChartX(position) - ChartX(*pan_last_);
        pan_last_ = position;
        emit PanRequested(distance);
    }
    event->accept();
}

void GraphChartView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    if (event->button() == Qt::LeftButton && zoom_start_) {
        band_->hide();
        const QPoint start = *zoom_start_;
        zoom_start_.reset();
        // Only a rightward drag of at least 3 px zooms. Pressing at x 100 and releasing at 102, or
        // at 40, undoes the zoom instead.
        if (position.x() - start.x() >= kClickDistance) {
            emit ZoomRequested(ChartX(start), ChartX(position));
        } else {
            emit UndoZoomRequested();
        }
    } else if (event->button() == Qt::RightButton && pan_last_) {
        pan_last_.reset();
        emit RightButtonReleased(event->globalPosition().toPoint());
    }
    event->accept();
}

}  // namespace zmt2::charts
