#pragma once
// The main window's first tab, "Состояние": the logger's and the computer's clocks, the
// current value with the alarm thresholds, and the mission's state, each in a read-only
// panel; the Set clock and Measure buttons; the roll-over box, which shows the mission's
// roll-over flag and cannot be changed by a click.
#include <QWidget>

#include "zmt2/logger/gauge_window_sync.h"
#include "zmt2/logger/logger_state.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace zmt2 {

class StatusTab final : public QWidget {
public:
    StatusTab(LoggerState& state, QWidget* parent);

    // The nine panels and the roll-over box := the worker's texts.
    void ShowPanels(const FormCaptions& captions);
    // The current-value panel while a measurement is on its way.
    void ShowMeasuring();

    QPushButton& SetClockButton() { return *ButtonSetClock; }
    QPushButton& MeasureButton() { return *ButtonMeasure; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CheckBoxRollOverClick();
    // The current-value panel's hint: the dew point of a DS1923's last measurement.
    QString DewPointHint() const;

    LoggerState& state_;

    QLabel* PanelGaugeTime = nullptr;
    QPushButton* ButtonSetClock = nullptr;
    QLabel* PanelPcTime = nullptr;
    QPushButton* ButtonMeasure = nullptr;
    QLabel* PanelCurrentValue = nullptr;
    QLabel* PanelHigh = nullptr;
    QLabel* PanelLow = nullptr;
    QLabel* PanelStatus = nullptr;
    QCheckBox* CheckBoxRollOver = nullptr;
    QLabel* PanelPoints = nullptr;
    QLabel* PanelPeriod = nullptr;
    QLabel* PanelTotal = nullptr;
};

}  // namespace zmt2
