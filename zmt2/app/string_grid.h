#pragma once
// A grid of text cells addressed by (column, row) with one fixed header row: row 0 holds
// the column headings, rows 1 and on the data. Cells are plain text; the grid draws
// rows of a fixed height with grid lines, lets the user select a rectangle of cells and
// scrolls with the thumb.
//
// Filling many cells at once: SetRowCount() and the SetCell() calls between
// BeginUpdate() and EndUpdate() reach the view as one change.
#include <QAbstractTableModel>
#include <QRect>
#include <QString>
#include <QTableView>
#include <optional>
#include <vector>

namespace zmt2 {

class StringGridModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int ColCount() const { return cols_; }
    int RowCount() const { return static_cast<int>(cells_.size()); }
    // Both counts include the header row. Cells that stay keep their texts.
    void Resize(int cols, int rows);
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, QString text);
    void BeginUpdate();
    void EndUpdate();

private:
    int cols_ = 0;
    std::vector<std::vector<QString>> cells_ = std::vector<std::vector<QString>>(1);  // by row
    int updating_ = 0;
};

class StringGrid final : public QTableView {
public:
    explicit StringGrid(QWidget* parent = nullptr);

    int ColCount() const { return model_.ColCount(); }
    void SetColCount(int cols);
    // Including the header row; at least 1.
    int RowCount() const { return model_.RowCount(); }
    void SetRowCount(int rows);
    void SetColWidth(int col, int width);
    int ColWidth(int col) const;
    // Widens each column whose heading or cells would be cut, in the grid's font, to its
    // widest text, taking the width from columns with room to spare: the columns keep
    // their total width where the texts allow.
    void FitColumnsToTexts();

    QString Cell(int col, int row) const { return model_.Cell(col, row); }
    void SetCell(int col, int row, QString text) { model_.SetCell(col, row, std::move(text)); }
    void BeginUpdate() { model_.BeginUpdate(); }
    void EndUpdate() { model_.EndUpdate(); }

    // The row of the current cell (1 and on; 0 when there is no data row).
    int Row() const;
    // Makes `row` the current row (the column stays) and scrolls it into view.
    void SelectRow(int row);
    // The selected rectangle as text: per row, the cells joined by tabs, each row ended
    // by CR LF. Empty when nothing is selected.
    QString SelectionText() const;
    // The number of data rows that fit into the view.
    int VisibleRowCount() const;
    // The first and the last row (1 and on) of the selected rectangle, if any.
    struct RowSpan {
        int Top = 1;
        int Bottom = 1;
    };
    std::optional<RowSpan> SelectedRows() const;

private:
    // The selected rectangle in the view's rows and columns (row 0 is grid row 1).
    std::optional<QRect> SelectionBounds() const;
    void SetCurrentCell(int col, int row, bool scroll);

    StringGridModel model_;
};

}  // namespace zmt2
