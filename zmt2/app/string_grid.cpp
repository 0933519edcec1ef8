/*
 * Provides a string grid: the model keeps every cell, headings included, as rows of QString, and
 * the table view shows it. Grid row 0 holds the column headings, and grid row r appears as the
 * model's row r - 1. Every public row number here counts the heading row as 0. BeginUpdate and
 * EndUpdate bracket many SetCell calls, so the view gets one change signal for the lot instead of
 * one per cell. The view fixes section sizes, so column widths change only through SetColWidth and
 * FitColumnsToTexts.
 */
#include "zmt2/app/string_grid.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QProxyStyle>
#include <QStyle>
#include <algorithm>

namespace zmt2 {
namespace {

// Rows are this many pixels high, and the heading row two more.
constexpr int kRowHeight = 14;
constexpr int kDefaultColWidth = 50;

// Texts two pixels in from the cell's edges and headings as close, as the grids are
// designed, so that narrow columns show them whole.
class CompactGridStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        // A margin of 1 per side. FitColumnsToTexts adds 2 × (1 + 1) = 4 pixels to a cell's text
        // and 2 × 1 = 2 to a heading.
        if (metric == PM_HeaderMargin || metric == PM_FocusFrameHMargin) return 1;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

int StringGridModel::rowCount(const QModelIndex& parent) const {
    // The heading row is not a model row; Resize keeps at least that one row, so the count is
    // never negative.
    return parent.isValid() ? 0 : RowCount() - 1;
}

int StringGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_;
}

QVariant StringGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    // Model row 0 shows grid row 1, the first row under the headings.
    return Cell(index.column(), index.row() + 1);
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return Cell(section, 0);
}

// Rows and columns are inserted and removed, not reset, so that the view keeps its
// column widths and scroll position.
void StringGridModel::Resize(int cols, int rows) {
    cols = std::max(cols, 0);
    // Grid row 0, the headings, always remains.
    rows = std::max(rows, 1);
    const auto width = static_cast<std::size_t>(cols);
    // Columns are resized before rows, so rows added below already get the new width.
    if (cols < cols_) {
        beginRemoveColumns({}, cols, cols_ - 1);
        for (auto& row : cells_) row.resize(width);
        cols_ = cols;
        endRemoveColumns();
    } else if (cols > cols_) {
        beginInsertColumns({}, cols_, cols - 1);
        for (auto& row : cells_) row.resize(width);
        cols_ = cols;
        endInsertColumns();
    }
    if (rows < RowCount()) {
        // Grid rows rows..RowCount-1 are model rows rows-1..RowCount-2. For example, going from 10
        // rows to 4 removes model rows 3..8.
        beginRemoveRows({}, rows - 1, RowCount() - 2);
        cells_.resize(static_cast<std::size_t>(rows));
        endRemoveRows();
    } else if (rows > RowCount()) {
        // Going from 4 rows to 10 inserts model rows 3..8, that is grid rows 4..9.
        beginInsertRows({}, RowCount() - 1, rows - 2);
        cells_.resize(static_cast<std::size_t>(rows), std::vector<QString>(width));
        endInsertRows();
    }
}

QString StringGridModel::Cell(int col, int row) const {
    // Out-of-range cells read as an empty string, and SetCell below ignores them.
    if (col < 0 || col >= cols_ || row < 0 || row >= RowCount()) return {};
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void StringGridModel::SetCell(int col, int row, QString text) {
    if (col < 0 || col >= cols_ || row < 0 || row >= RowCount()) return;
    cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = std::move(text);
    // Inside BeginUpdate/EndUpdate the text is stored but announced only by the outermost
    // EndUpdate.
    if (updating_ > 0) return;
    // Grid row 0 has no model row, so its change is announced as a change of heading data.
    if (row == 0) {
        emit headerDataChanged(Qt::Horizontal, col, col);
    } else {
        const QModelIndex cell = index(row - 1, col);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

void StringGridModel::BeginUpdate() {
    ++updating_;
}

void StringGridModel::EndUpdate() {
    // Nested brackets are counted, and only the closing of the outermost one announces the
    // changes.
    if (--updating_ > 0) return;
    // With no columns there is no section or index to announce.
    if (cols_ == 0) return;
    emit headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
    // Every heading and every data cell is announced at once, since the changed cells were not
    // recorded.
    if (RowCount() > 1) {
        emit dataChanged(index(0, 0), index(RowCount() - 2, cols_ - 1), {Qt::DisplayRole});
    }
}

StringGrid::StringGrid(QWidget* parent) : QTableView(parent) {
    setModel(&model_);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    // Fixed sections hold every row at kRowHeight and every column at the width set in code; the
    // user cannot drag them.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = horizontalHeader();
    header->setMinimumSectionSize(1);
    header->setDefaultSectionSize(kDefaultColWidth);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setFixedHeight(kRowHeight + 2);
    // The grid owns the style through its parent. The header is a widget of its own and needs the
    // style set on it too.
    auto* grid_style = new CompactGridStyle;
    grid_style->setParent(this);
    setStyle(grid_style);
    header->setStyle(grid_style);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // The grid is read-only; its texts change only through SetCell.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view scrolls by whole rows vertically, so the top row is never cut; horizontally it
    // scrolls by pixels for wide columns.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

void StringGrid::SetColCount(int cols) {
    const int row = Row();
    const int col = currentIndex().column();
    model_.Resize(cols, model_.RowCount());
    // The current column is kept but pulled into the new count. With no columns the column becomes
    // -1, and SetCurrentCell then does nothing.
    SetCurrentCell(std::min(std::max(col, 0), cols - 1), std::max(row, 1), false);
}

void StringGrid::SetRowCount(int rows) {
    // The current cell stays where it still exists, else moves to the last row; a grid
    // with data rows always has one, in row 1 to begin with. The view does not scroll.
    const int row = std::max(Row(), 1);
    const int col = std::max(currentIndex().column(), 0);
    model_.Resize(model_.ColCount(), rows);
    // For example, current row 8 and a resize to 5 rows puts it on row 4. A resize to 1 row gives
    // row 0, which SetCurrentCell ignores.
    SetCurrentCell(col, std::min(row, model_.RowCount() - 1), false);
}

void StringGrid::SetColWidth(int col, int width) {
    setColumnWidth(col, width);
}

int StringGrid::ColWidth(int col) const {
    return columnWidth(col);
}

void StringGrid::FitColumnsToTexts() {
    const QFontMetrics cells(font());
    const QFontMetrics headings(horizontalHeader()->font());
    const int cell_margin =
        2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const int heading_margin = 2 * horizontalHeader()->style()->pixelMetric(
                                       QStyle::PM_HeaderMargin, nullptr, horizontalHeader());
    const int cols = ColCount();
    std::vector<int> needed(static_cast<std::size_t>(cols));
    std::vector<int> widths(static_cast<std::size_t>(cols));
    int missing = 0;
    for (int col = 0; col < cols; ++col) {
        const auto c = static_cast<std::size_t>(col);
        // Each column needs room for its widest text, heading and cells alike, plus the style's
        // margins.
        int need = headings.horizontalAdvance(Cell(col, 0)) + heading_margin;
        for (int row = 1; row < RowCount(); ++row) {
            need = std::max(need, cells.horizontalAdvance(Cell(col, row)) + cell_margin);
        }
        needed[c] = need;
        // Columns only grow here. missing is the total growth, to be taken back from columns wider
        // than their texts.
        widths[c] = std::max(ColWidth(col), need);
        missing += widths[c] - ColWidth(col);
    }
    // The room to spare goes to the cut columns, from the roomiest column first.
    while (missing > 0) {
        int roomiest = -1;
        for (int col = 0; col < cols; ++col) {
            const auto c = static_cast<std::size_t>(col);
            // On a tie in spare room, the leftmost such column is chosen, because the comparison
            // is strict.
            if (widths[c] > needed[c] &&
                (roomiest < 0 ||
                 widths[c] - needed[c] > widths[static_cast<std::size_t>(roomiest)] -
                                             needed[static_cast<std::size_t>(roomiest)])) {
                roomiest = col;
            }
        }
        // When no column has room to spare, the grid stays wider than before.
        if (roomiest < 0) break;
        const auto r = static_cast<std::size_t>(roomiest);
        --widths[r];
        --missing;
    }
    for (int col = 0; col < cols; ++col) SetColWidth(col, widths[static_cast<std::size_t>(col)]);
}

int StringGrid::Row() const {
    const QModelIndex current = currentIndex();
    // The grid row of the current cell, or 0 when there is none; the heading row can never be
    // current.
    return current.isValid() ? current.row() + 1 : 0;
}

void StringGrid::SelectRow(int row) {
    SetCurrentCell(std::max(currentIndex().column(), 0), row, true);
}

void StringGrid::SetCurrentCell(int col, int row, bool scroll) {
    // The heading row and cells outside the grid are refused without any change.
    if (row < 1 || row >= model_.RowCount() || col < 0 || col >= model_.ColCount()) return;
    const QModelIndex cell = model_.index(row - 1, col);
    // ClearAndSelect leaves this cell as the only selection.
    selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    if (scroll) scrollTo(cell, QAbstractItemView::EnsureVisible);
}

std::optional<QRect> StringGrid::SelectionBounds() const {
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty()) return std::nullopt;
    int top = selection.first().top();
    int bottom = selection.first().bottom();
    int left = selection.first().left();
    int right = selection.first().right();
    // One bounding box over every range: cells in gaps between ranges fall inside it too. Its rows
    // are model rows, so data row 1 is 0.
    for (const QItemSelectionRange& range : selection) {
        top = std::min(top, range.top());
        bottom = std::max(bottom, range.bottom());
        left = std::min(left, range.left());
        right = std::max(right, range.right());
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QString StringGrid::SelectionText() const {
    const std::optional<QRect> bounds = SelectionBounds();
    if (!bounds) return {};
    QString text;
    for (int row = bounds->top(); row <= bounds->bottom(); ++row) {
        for (int col = bounds->left(); col <= bounds->right(); ++col) {
            // The +1 turns model rows back into grid rows.
            text += model_.Cell(col, row + 1);
            if (col < bounds->right()) text += QLatin1Char('\t');
        }
        // Cells are joined by tabs and each row ends in CRLF, including the last.
        text += QStringLiteral("\r\n");
    }
    return text;
}

std::optional<StringGrid::RowSpan> StringGrid::SelectedRows() const {
    const std::optional<QRect> bounds = SelectionBounds();
    if (!bounds) return std::nullopt;
    // The first and last selected rows as grid row numbers, counting the heading row as 0.
    return RowSpan{bounds->top() + 1, bounds->bottom() + 1};
}

int StringGrid::VisibleRowCount() const {
    // A row only partly shown is not counted: a 150-pixel viewport gives 10.
    return viewport()->height() / kRowHeight;
}

}  // namespace zmt2
