#pragma once
// The main window's third tab, "Старт/стоп": the new mission's sample period, alarm
// range, roll-over, whether the logger's clock is set from the computer's at start, and
// the start date and time. The tab keeps no copy of these values: the worker reads them
// from the controls when it starts a mission, and keeps the pickers in step with the
// clock while the tab is shown.
#include <QWidget>
#include <functional>

#include "zmt2/logger/gauge_window_sync.h"
#include "zmt2/logger/logger_state.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;

namespace zmt2 {

class ArrowSpinEdit;

class StartStopTab final : public QWidget {
public:
    StartStopTab(LoggerState& state, QWidget* parent);

    // Signals the graph and histogram windows to redraw (the range changed in file mode).
    std::function<void()> SignalRefreshEvents;

    // Entering the tab: the controls take the logger's mission.
    void SetUp();
    // The period spin edit := the logger's sample period (1 when it has none).
    void SetPeriodFromLogger();

    // What the worker reads and writes, on the window thread.
    StartTabValues Values() const;
    DateTime SetStartDateLimits(DateTime min_date, DateTime max_date);
    void SetStartTime(DateTime time_of_day);
    StartPickers Pickers() const;
    void ShowTimes(const FormCaptions& captions);

private:
    void SpinEditPeriodChange();
    void SpinEditRangeChange();
    void PickerChange();
    void ButtonNowClick();
    // The range spin edits' limits by logger type.
    void SetRangeLimits(ChipKind kind);
    // The pickers := a moment, without running their change handlers.
    void SetPickers(DateTime date, DateTime time_of_day);
    void PollAtOnce();

    LoggerState& state_;
    DateTime date_time_of_day_ = 0.0;  // the date picker's time of day

    QLabel* PanelStartGaugeTime = nullptr;
    QLabel* PanelStartPcTime = nullptr;
    QCheckBox* CheckBoxSetClock = nullptr;
    QTimeEdit* DateTimePickerTime = nullptr;
    QPushButton* ButtonNow = nullptr;
    QDateEdit* DateTimePickerDate = nullptr;
    ArrowSpinEdit* SpinEditPeriod = nullptr;
    QLabel* PanelDuration = nullptr;
    QCheckBox* CheckBoxRollOverStart = nullptr;
    ArrowSpinEdit* SpinEditHigh = nullptr;
    ArrowSpinEdit* SpinEditLow = nullptr;
};

}  // namespace zmt2
