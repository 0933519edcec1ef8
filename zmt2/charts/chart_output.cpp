/*
 * Renders a QChartView's chart onto a printer page, into SVG bytes, into a bitmap on white, or
 * onto the clipboard. SvgPicture and BitmapPicture each draw the whole view at its current size.
 * ChartPictures bundles both for the clipboard. PrintWithPreview draws onto the page whenever the
 * preview asks for it.
 */
#include "zmt2/charts/chart_output.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSvgGenerator>

namespace zmt2::charts {
namespace {

void RenderOntoPage(QChartView& view, QPrinter& printer) {
    QPainter painter(&printer);
    const QRect page = painter.viewport();
    QSize size = view.size();
    // The view is scaled to fit the page, keeping its proportions, and anchored at the top-left;
    // for example, an 800×500 view on an 8000×6000 page becomes 8000×5000.
    size.scale(page.size(), Qt::KeepAspectRatio);
    view.render(&painter, QRectF(page.topLeft(), size), view.rect());
}

}  // namespace

QByteArray SvgPicture(QChartView& view) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(view.size());
    generator.setViewBox(view.rect());
    generator.setTitle(view.chart()->title());
    {
        QPainter painter(&generator);
        view.render(&painter, QRectF(view.rect()), view.rect());
    }
    return buffer.data();
}

QImage BitmapPicture(QChartView& view) {
    QImage image(view.size(), QImage::Format_RGB32);
    // QImage leaves its pixels uninitialised, so the fill keeps unpainted areas white.
    image.fill(Qt::white);
    QPainter painter(&image);
    view.render(&painter, QRectF(view.rect()), view.rect());
    return image;
}

void PrintWithPreview(QChartView& view, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, parent);
    // The slot runs on every preview refresh; `view` is captured by reference, which holds only
    // because exec() is modal.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&view](QPrinter* target) { RenderOntoPage(view, *target); });
    preview.exec();
}

std::unique_ptr<QMimeData> ChartPictures(QChartView& view) {
    auto data = std::make_unique<QMimeData>();
    data->setImageData(BitmapPicture(view));
    data->setData(kSvgMimeType, SvgPicture(view));
    return data;
}

void CopyToClipboard(QChartView& view) {
    // The clipboard takes ownership of the released QMimeData.
    QGuiApplication::clipboard()->setMimeData(ChartPictures(view).release());
}

}  // namespace zmt2::charts
