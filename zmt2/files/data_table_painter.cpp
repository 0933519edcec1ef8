/*
 * Draws the laid-out table on a paged device with QPainter. The render function fixes A4 with no
 * margins, starts the painter, measures the title's wrapped height, has the layout place the
 * bands, then paints page by page. A page painter turns each band's millimetre rectangle into
 * device dots by one scale factor and draws it by kind. It reads titles and row texts from the
 * document it holds by reference, so the document must outlive it. Frames use the pen set once in
 * its constructor, and each text sets its font first.
 */
#include "zmt2/files/data_table_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPen>
#include <array>

#include "zmt2/files/data_table_layout.h"

namespace zmt2::files {
namespace {

using namespace report_template;

// Converts the template's pixel heights to points: 13 px gives 9.75 pt.
constexpr double kPointsPerPixel = 72.0 / 96.0;  // report font heights are 1/96 inch
constexpr double kDetailFontPixels = 13;
constexpr double kFrameWidthMm = 0.25;
constexpr double kCellPaddingMm = 0.5;

// The families are tried in order, so the second serves where the first is not installed.
QFont ReportFont(const QStringList& families, double pixels) {
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(pixels * kPointsPerPixel);
    return font;
}

// The report's serif font, and the plain font of the data cells.
QFont SerifFont(double pixels) {
    return ReportFont({"Times New Roman", "DejaVu Serif"}, pixels);
}
QFont PlainFont() {
    return ReportFont({"Arial", "DejaVu Sans"}, kDetailFontPixels);
}

class PagePainter {
public:
    PagePainter(QPainter& painter, const DataTableDocument& document, double dots_per_mm)
        : painter_(painter), document_(document), scale_(dots_per_mm) {
        QPen pen(Qt::black);
        // The 0.25 mm frame width is converted to dots, so frames look the same at any resolution.
        pen.setWidthF(kFrameWidthMm * scale_);
        painter_.setPen(pen);
    }

    double TitleHeightMm() const {
        const QFontMetricsF metrics(SerifFont(kTitleFontPixels), painter_.device());
        // The width is the title band's and the height practically unbounded, so the rectangle
        // reports the full height of the word-wrapped title. Metrics on the painter's device use
        // that device's resolution, matching the drawing.
        const QRectF needed =
            metrics.boundingRect(QRectF(0, 0, kTitleWidth * scale_, 1e6),
                                 Qt::AlignCenter | Qt::TextWordWrap, Text(document_.Title));
        return needed.height() / scale_;
    }

    void Paint(const DataTablePage& page) {
        for (const PlacedBand& band : page.Bands) PaintBand(band, page.Number);
    }

private:
    static QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

    QRectF Device(const RectMm& area) const {
        return {area.X * scale_, area.Y * scale_, area.Width * scale_, area.Height * scale_};
    }

    void PaintBand(const PlacedBand& band, int page_number) {
        switch (band.Kind) {
            case BandKind::Title:
                DrawText(band.Area, SerifFont(kTitleFontPixels), document_.Title);
                break;
            case BandKind::ColumnHeader:
                DrawCells(band.Area, SerifFont(kHeaderFontPixels),
                          {"№", "Время", document_.TemperatureHeading});
                break;
            case BandKind::Date:
                PaintDate(band);
                break;
            case BandKind::Detail: {
                // Detail bands always carry their record's index from the layout; only header
                // bands carry −1, and they are never indexed.
                const DataTableRow& row = document_.Rows[static_cast<std::size_t>(band.Row)];
                DrawCells(band.Area, PlainFont(), {row.Number, row.Time, row.Temperature});
                break;
            }
            case BandKind::PageFooter:
                DrawText(band.Area, SerifFont(kFooterFontPixels),
                         "- " + std::to_string(page_number) + " -");
                break;
        }
    }

    // Framed left and right only, so that the days' blocks read as one column.
    void PaintDate(const PlacedBand& band) {
        const QRectF area = Device(band.Area);
        painter_.drawLine(area.topLeft(), area.bottomLeft());
        painter_.drawLine(area.topRight(), area.bottomRight());
        DrawText(band.Area, PlainFont(), document_.Rows[static_cast<std::size_t>(band.Row)].Date);
    }

    // Framed cells of one line each; a text wider than its cell is drawn smaller.
    void DrawCells(const RectMm& band, const QFont& font, const std::array<std::string, 3>& texts) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const RectMm cell{band.X + kCellPositions[i], band.Y, kCellWidths[i], band.Height};
            const QRectF area = Device(cell);
            painter_.drawRect(area);
            const QString text = Text(texts[i]);
            QFont fitted = font;
            // Worked example: the first cell is 11 mm wide, leaving 10 mm inside the 0.5 mm
            // paddings. A number 12.5 mm wide at 9.75 pt is drawn at 9.75 × 10 / 12.5 = 7.8 pt.
            const double needed = QFontMetricsF(font, painter_.device()).horizontalAdvance(text);
            const double room = area.width() - 2 * kCellPaddingMm * scale_;
            if (needed > room) fitted.setPointSizeF(font.pointSizeF() * room / needed);
            painter_.setFont(fitted);
            painter_.drawText(area, Qt::AlignCenter, text);
        }
    }

    void DrawText(const RectMm& area, const QFont& font, const std::string& text) {
        painter_.setFont(font);
        painter_.drawText(Device(area), Qt::AlignCenter | Qt::TextWordWrap, Text(text));
    }

    QPainter& painter_;
    const DataTableDocument& document_;
    const double scale_;
};

}  // namespace

bool RenderDataTable(QPagedPaintDevice& device, const DataTableDocument& document) {
    QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                   QPageLayout::Millimeter);
    a4.setMode(QPageLayout::FullPageMode);  // coordinates from the paper's corner
    device.setPageLayout(a4);
    QPainter painter;
    if (!painter.begin(&device)) return false;
    // Dots per millimetre come from the device's logical resolution. The title is measured only
    // after begin(), because its metrics use the painter's device.
    PagePainter page_painter(painter, document, device.logicalDpiX() / 25.4);
    const std::vector<DataTablePage> layout =
        LayOutDataTable(document, page_painter.TitleHeightMm());
    for (const DataTablePage& page : layout) {
        // The device already holds the first page, so a new page is requested only from the second
        // page on. A refused page ends rendering with false.
        if (page.Number > 1 && !device.newPage()) return false;
        page_painter.Paint(page);
    }
    // The result also reports whether the device accepted the finished output.
    return painter.end();
}

}  // namespace zmt2::files
