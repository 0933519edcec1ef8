/*
 * Lays the data table's bands out on pages. A paginator walks the records once, in order, and
 * keeps a cursor of page, column and height, appending each band with its rectangle to the current
 * page. A new page resets the column to the first and its top to the top margin, so the title's
 * offset applies to the first page only.
 */
#include "zmt2/files/data_table_layout.h"

#include <algorithm>
#include <iterator>

namespace zmt2::files {
namespace {

using namespace report_template;

// Absorbs rounding in the millimetre sums, so a record that ends exactly at the column bottom
// still fits.
constexpr double kTolerance = 1e-6;
constexpr int kColumns = static_cast<int>(std::size(kColumnPositions));

class Paginator {
public:
    // Clamped to the template's title height of about 15 mm, so a short title never shortens the
    // band.
    explicit Paginator(double title_height) : title_height_(std::max(title_height, kTitleHeight)) {}

    std::vector<DataTablePage> Run(const DataTableDocument& document) {
        NewPage();
        pages_.back().Bands.push_back(
            {BandKind::Title, {kMarginLeft, kMarginTop, kTitleWidth, title_height_}});
        column_top_ = kMarginTop + title_height_;
        StartColumn();
        for (int row = 0; row < static_cast<int>(document.Rows.size()); ++row) {
            const bool dated = !document.Rows[static_cast<std::size_t>(row)].Date.empty();
            const double needed = (dated ? kDateHeight : 0.0) + kDetailHeight;
            // The first record of a column is placed even if it overflows, so no column stays
            // empty. Example: on page one the header ends at 5 + 15 + 5 = 25 mm and the bottom is
            // 297 − 5 − 5 = 287 mm, so 52 undated 5 mm records fit in a column.
            if (rows_in_column_ > 0 && y_ + needed > ColumnBottom() + kTolerance) NextColumn();
            if (dated) Place(BandKind::Date, kDateWidth, kDateHeight, row);
            Place(BandKind::Detail, kColumnWidth, kDetailHeight, row);
            ++rows_in_column_;
        }
        return std::move(pages_);
    }

private:
    static double ColumnBottom() { return kPageHeight - kMarginBottom - kFooterHeight; }

    void NewPage() {
        DataTablePage page;
        page.Number = static_cast<int>(pages_.size()) + 1;
        if (page.Number > 1) {
            page.Bands.push_back(
                {BandKind::PageFooter, {kMarginLeft, ColumnBottom(), kTitleWidth, kFooterHeight}});
        }
        pages_.push_back(std::move(page));
        column_ = 0;
        column_top_ = kMarginTop;
    }

    void NextColumn() {
        if (++column_ == kColumns) NewPage();
        StartColumn();
    }

    void StartColumn() {
        y_ = column_top_;
        rows_in_column_ = 0;
        Place(BandKind::ColumnHeader, kColumnWidth, kHeaderHeight, -1);
    }

    void Place(BandKind kind, double width, double height, int row) {
        const double x = kMarginLeft + kColumnPositions[column_];
        pages_.back().Bands.push_back({kind, {x, y_, width, height}, row});
        y_ += height;
    }

    const double title_height_;
    std::vector<DataTablePage> pages_;
    int column_ = 0;
    double column_top_ = kMarginTop;
    double y_ = kMarginTop;
    int rows_in_column_ = 0;
};

}  // namespace

std::vector<DataTablePage> LayOutDataTable(const DataTableDocument& document, double title_height) {
    return Paginator(title_height).Run(document);
}

}  // namespace zmt2::files
