#pragma once
// The main window's second tab, "Данные": the loaded mission's log in a grid (by date and
// time or by minutes), its out-of-range events in a memo (family-0x21 loggers) and its
// temperature histogram in a second grid. The worker refills the three views as a whole
// (FillEventMemo, FillHistogramGrid, FillLogGrid); a selection of either grid or of the
// memo copies to the clipboard as plain text with CR LF line ends.
#include <QWidget>
#include <functional>
#include <string>

#include "zmt2/app/string_grid.h"
#include "zmt2/logger/logger_state.h"

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace zmt2 {

class DataTab final : public QWidget {
public:
    DataTab(LoggerState& state, QWidget* parent);

    // Called when the user switches the log view (after the grid's columns are set up).
    std::function<void()> OnViewChange;

    // Start-up: the log grid's first columns and headings, the histogram grid's headings
    // and range labels.
    void PrepareGrids();
    // The histogram grid's range labels for the current logger type.
    void TableHistDiapasonFill();
    void FillEventMemo();
    void FillHistogramGrid();
    void FillLogGrid();
    // The log grid's columns and headings for the checked view and the logger type.
    void SetUpLogView();
    // The log of a logger whose memory is cleared: 20 rows, the data rows empty.
    void ClearLog();
    void ClearEventMemo();

    bool MinutesView() const;
    // Checks "Дата, время" without a view change (a file's mission is shown by date).
    void CheckDateTimeView();
    // The log grid's cell in column 1, row 1: the first sample's time.
    std::string LogGridFirstTimeCell() const;

    StringGrid& LogGrid() { return *StringGridLog; }
    StringGrid& HistGrid() { return *StringGridHist; }
    QPlainTextEdit& Memo() { return *MemoEvents; }
    QPushButton& GraphButton() { return *ButtonGraph; }
    QPushButton& HistButton() { return *ButtonHist; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RadioButtonViewClick();
    void AddCopyMenu(StringGrid& grid, const char* menu_name, const char* item_name);

    LoggerState& state_;

    QGroupBox* GroupBoxLog = nullptr;
    QRadioButton* RadioButtonDateTime = nullptr;
    QRadioButton* RadioButtonMinutes = nullptr;
    QPushButton* ButtonGraph = nullptr;
    StringGrid* StringGridLog = nullptr;
    QGroupBox* GroupBoxEvents = nullptr;
    QPlainTextEdit* MemoEvents = nullptr;
    QGroupBox* GroupBoxHist = nullptr;
    QPushButton* ButtonHist = nullptr;
    StringGrid* StringGridHist = nullptr;
};

}  // namespace zmt2
