#pragma once
// The printed data table's template and how its bands fill A4 pages. Sizes are in
// millimetres from the paper's top left corner; the template's own sizes are in report
// units of 1/96 inch.
//
// The page has margins of 20 mm (left) and 5 mm (right, top, bottom) and three columns of
// 61.7 mm. The title band opens the first page across the page width; every column starts
// with the column header band; the records follow in order, each as a date band (only on
// the first record of a day, kept in one column with its record) and a detail band; a
// column that is full continues in the next one, the third column on the next page. The
// page footer's place is kept free on every page; the footer itself is printed from the
// second page on.
#include <vector>

#include "zmt2/files/data_table_values.h"

namespace zmt2::files {

namespace report_template {

constexpr double kUnitsPerMm = 96.0 / 25.4;
constexpr double Mm(double units) {
    return units / kUnitsPerMm;
}

constexpr double kPageWidth = 210.0;
constexpr double kPageHeight = 297.0;
constexpr double kMarginLeft = 20.0;
constexpr double kMarginTop = 5.0;
constexpr double kMarginBottom = 5.0;
constexpr double kColumnWidth = 61.7;
constexpr double kColumnPositions[] = {0.0, 61.70, 123.30};

constexpr double kTitleWidth = Mm(699.21305);
constexpr double kTitleHeight = Mm(56.69);
constexpr double kTitleFontPixels = 19;
constexpr double kHeaderHeight = Mm(18.89765);
constexpr double kHeaderFontPixels = 13;
constexpr double kDateHeight = Mm(37.7953);
constexpr double kDateWidth = Mm(226.7718);
constexpr double kDetailHeight = Mm(18.89765);
constexpr double kFooterHeight = Mm(18.89765);
constexpr double kFooterFontPixels = 16;
// The cells of the column header and detail bands: "№", "Время", temperature.
constexpr double kCellPositions[] = {0.0, Mm(41.57483), Mm(105.82684)};
constexpr double kCellWidths[] = {Mm(41.57483), Mm(64.25201), Mm(120.94496)};

}  // namespace report_template

struct RectMm {
    double X = 0.0;
    double Y = 0.0;
    double Width = 0.0;
    double Height = 0.0;
};

enum class BandKind { Title, ColumnHeader, Date, Detail, PageFooter };

struct PlacedBand {
    BandKind Kind = BandKind::Detail;
    RectMm Area;
    int Row = -1;  // the record of a date or detail band
};

struct DataTablePage {
    int Number = 1;  // from 1
    std::vector<PlacedBand> Bands;
};

// `title_height`: the height the title's text needs, in mm; the title band is never lower
// than the template's.
std::vector<DataTablePage> LayOutDataTable(const DataTableDocument& document, double title_height);

}  // namespace zmt2::files
