/*
 * Builds a graph or histogram chart from the state, lays it out in a view that is never shown on
 * screen, and returns its SVG or PNG bytes. The chart is filled before the view exists. The view
 * then owns the chart and deletes it on return.
 */
#include "zmt2/charts/chart_picture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QtCharts/QChartView>
#include <memory>

#include "zmt2/charts/chart_output.h"
#include "zmt2/charts/graph_chart.h"
#include "zmt2/charts/histogram_chart.h"

namespace zmt2::charts {

std::string DrawChartPicture(const LoggerState& state, const ChartPictureRequest& request) {
    QChart* chart = nullptr;
    if (request.Chart == ChartKind::Graph) {
        auto* graph = new GraphChart;
        // As the graph window opens: every series drawn, unzoomed.
        TimeAxisView time_axis;
        graph->Fill(state, request.Comments, SeriesChoice{}, time_axis);
        chart = graph;
    } else {
        auto* histogram = new HistogramChart;
        histogram->Fill(state, request.Comments);
        chart = histogram;
    }
    QChartView view(chart);  // owns the chart
    view.setFrameShape(QFrame::NoFrame);
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(request.Width, request.Height);
    // Laid out as on the screen, without one.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    // Pending resize and layout events are processed before rendering, so the picture matches the
    // requested size.
    for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();

    QByteArray bytes;
    // Any format other than Svg gives PNG.
    if (request.Format == PictureFormat::Svg) {
        bytes = SvgPicture(view);
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        BitmapPicture(view).save(&buffer, "PNG");
    }
    // The std::string keeps the full byte count, including the zero bytes a PNG contains.
    return bytes.toStdString();
}

}  // namespace zmt2::charts
