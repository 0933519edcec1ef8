#pragma once
// TfrmStatistics, the statistics dialog: the minimum, average and maximum temperature over
// a range of records of the loaded mission. The range starts as the main window's log
// grid selection (or all records) and is moved with the two up-down controls; the first
// record drags the last along and the other way round. The statistics follow 100 ms after
// the last click, and while the user clicks the worker holds off polling for a second.
//
// The dialog stays on top without blocking other windows. It works on the mission as it
// was when it opened. It keeps its position in the section "FormStat" of ZMT2.ini and
// says Closed() when it closes; it then deletes itself.
#include <QWidget>
#include <optional>

#include "platform/profile/profile_file.h"
#include "zmt2/charts/chart_mission.h"
#include "zmt2/charts/record_range.h"
#include "zmt2/logger/logger_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace zmt2::charts {

class TfrmStatistics final : public QWidget {
    Q_OBJECT

public:
    // `selection`: the log grid's selected rows, if any. Computes at once; the caller
    // shows the dialog.
    TfrmStatistics(LoggerState& state, platform::profile::ProfileFile ini,
                   std::optional<GridRows> selection, QWidget* parent = nullptr);

    RecordRange Range() const { return range_; }

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void UpDownFirstClick(int value);
    void UpDownLastClick(int value);
    // After a click: the range shown, the statistics 100 ms later.
    void RangeMoved(RecordRange range);
    void ShowRange();
    void FillTimerTimer();

    LoggerState& state_;
    const platform::profile::ProfileFile ini_;
    const ChartMission mission_;
    RecordRange range_;

    QSpinBox* UpDownFirst = nullptr;
    QSpinBox* UpDownLast = nullptr;
    QLabel* PanelDateFirst = nullptr;
    QLabel* PanelTimeFirst = nullptr;
    QLabel* PanelDateLast = nullptr;
    QLabel* PanelTimeLast = nullptr;
    QLineEdit* EditMinimum = nullptr;
    QLineEdit* EditAverage = nullptr;
    QLineEdit* EditMaximum = nullptr;
    QPushButton* btnClose = nullptr;
    QTimer* FillTimer = nullptr;
};

}  // namespace zmt2::charts
