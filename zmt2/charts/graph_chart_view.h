#pragma once
// The graph's chart view and its mouse: dragging with the left button from left to right
// marks a time range to zoom into (a band across the plot area shows it); a click, or a
// drag from right to left, undoes the zoom; dragging with the right button pans the time
// axis; releasing the right button reports where, for the pop-up menu. Positions and
// distances are reported in the chart's coordinates.
#include <QPoint>
#include <QtCharts/QChartView>
#include <optional>

class QRubberBand;

namespace zmt2::charts {

class GraphChartView final : public QChartView {
    Q_OBJECT

public:
    GraphChartView(QChart* chart, QWidget* parent);

signals:
    // From `left` to `right` (left < right) along the plot area.
    void ZoomRequested(double left, double right);
    void UndoZoomRequested();
    // The content is to move right by `distance` (negative: left).
    void PanRequested(double distance);
    void RightButtonReleased(QPoint global_position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double ChartX(QPoint view_position) const;
    void ShowBand(QPoint to);

    QRubberBand* band_ = nullptr;
    std::optional<QPoint> zoom_start_;
    std::optional<QPoint> pan_last_;
};

}  // namespace zmt2::charts
