#pragma once
// Printing and copying a chart. The print preview lets the user choose the printer and
// print; the chart is scaled onto the page. The clipboard gets the chart as a picture in
// two forms at once: a bitmap and SVG, the vector form that drawing and office programs
// paste.
#include <QByteArray>
#include <QImage>
#include <QMimeData>
#include <QtCharts/QChartView>
#include <memory>

class QWidget;

namespace zmt2::charts {

inline constexpr const char* kSvgMimeType = "image/svg+xml";

// Opens the print preview of `view`'s chart, modally.
void PrintWithPreview(QChartView& view, QWidget* parent);

// The chart of `view` as SVG, and as a bitmap of the view's size on white.
QByteArray SvgPicture(QChartView& view);
QImage BitmapPicture(QChartView& view);

// The chart as the clipboard takes it.
std::unique_ptr<QMimeData> ChartPictures(QChartView& view);
void CopyToClipboard(QChartView& view);

}  // namespace zmt2::charts
