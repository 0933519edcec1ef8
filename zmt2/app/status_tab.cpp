/*
 * Builds the status tab's read-only panels and its two buttons. ShowPanels pours the worker's
 * caption texts into them. The roll-over box shows the logger's flag: a user click is undone at
 * once, and state_.RollOverGuard is raised around each change made in code. The current-value
 * panel's tooltip is rebuilt on hover through the event filter, from the last measurement in the
 * shared state.
 */
#include "zmt2/app/status_tab.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <cmath>

#include "zmt2/app/form_controls.h"
#include "zmt2/logger/ds1923.h"
#include "zmt2/logger/text_format.h"

namespace zmt2 {

StatusTab::StatusTab(LoggerState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName("TabSheetStatus");

    auto* time = MakeGroupBox(this, "GroupBoxTime", "Текущее время", {4, 2, 201, 112});
    PanelGaugeTime =
        MakePanel(time, "PanelGaugeTime", {8, 18, 185, 21}, "|Время по часам регистратора");
    ButtonSetClock = MakeButton(time, "ButtonSetClock", "Установить по часам ПК", {8, 47, 185, 25},
                                "Установка времени регистратора по часам компьютера|Установка "
                                "времени регистратора по часам компьютера");
    PanelPcTime = MakePanel(time, "PanelPcTime", {8, 80, 185, 21}, "|Время по часам компьютера");

    auto* temperature =
        MakeGroupBox(this, "GroupBoxTemperature", "Температура", {211, 2, 203, 112});
    ButtonMeasure = MakeButton(temperature, "ButtonMeasure", "Измерить", {8, 17, 75, 23},
                               "Измерение температуры|Измерение температуры (при остановленном "
                               "регистраторе)");
    PanelCurrentValue = MakePanel(temperature, "PanelCurrentValue", {89, 18, 106, 21});
    // This tooltip stands only until the first hover; from then on DewPointHint replaces it.
    PanelCurrentValue->setToolTip(QStringLiteral("Точка росы"));
    // Mouse tracking lets MouseMove reach the event filter with no button pressed, so the hint
    // follows new measurements while the pointer rests on the panel.
    PanelCurrentValue->setMouseTracking(true);
    PanelCurrentValue->installEventFilter(this);
    MakeLabel(temperature, "LabelHigh", "Верхняя граница", {8, 54});
    PanelHigh = MakePanel(temperature, "PanelHigh", {109, 50, 86, 21},
                          "|Максимальная температура диапазона");
    MakeLabel(temperature, "LabelLow", "Нижняя граница", {8, 84});
    PanelLow =
        MakePanel(temperature, "PanelLow", {109, 80, 86, 21}, "|Минимальная температура диапазона");

    auto* process = MakeGroupBox(this, "GroupBoxProcess", "Процесс", {4, 118, 410, 132});
    MakeLabel(process, "LabelStatus", "Состояние", {8, 22});
    PanelStatus =
        MakePanel(process, "PanelStatus", {112, 18, 290, 21}, "|Состояние процесса в регистраторе");
    MakeLabel(process, "LabelPoints", "Записано отсчетов", {8, 50});
    PanelPoints = MakePanel(process, "PanelPoints", {112, 46, 290, 21},
                            "|Количество записанных отсчетов и длительность процесса");
    MakeLabel(process, "LabelPeriod", "Период, минут", {8, 78});
    PanelPeriod =
        MakePanel(process, "PanelPeriod", {112, 74, 60, 21}, "|Период отсчетов в минутах");
    MakeLabel(process, "LabelTotal", "Всего измерений", {216, 78});
    PanelTotal = MakePanel(process, "PanelTotal", {312, 74, 90, 21},
                           "Количество записей за время жизни регистратора");
    CheckBoxRollOver = MakeCheckBox(process, "CheckBoxRollOver", "Перезапись", {8, 104, 120, 17},
                                    "Состояние признака перезаписи данных|Состояние признака "
                                    "перезаписи данных");
    connect(CheckBoxRollOver, &QCheckBox::clicked, this, [this] { CheckBoxRollOverClick(); });
}

void StatusTab::ShowPanels(const FormCaptions& captions) {
    PanelGaugeTime->setText(QString::fromStdString(captions.GaugeTimeText));
    PanelPcTime->setText(QString::fromStdString(captions.PcTimeText));
    PanelCurrentValue->setText(QString::fromStdString(captions.CurrentValueText));
    PanelLow->setText(QString::fromStdString(captions.LowText));
    PanelHigh->setText(QString::fromStdString(captions.HighText));
    PanelPoints->setText(QString::fromStdString(captions.PointsText));
    PanelTotal->setText(QString::fromStdString(captions.TotalText));
    PanelPeriod->setText(QString::fromStdString(captions.PeriodText));
    PanelStatus->setText(QString::fromStdString(captions.StatusText));
    // The guard is up while the box takes the logger's flag, so the click handler does nothing
    // during that change.
    state_.RollOverGuard = true;
    CheckBoxRollOver->setChecked(captions.RollOverFlag);
    state_.RollOverGuard = false;
}

void StatusTab::ShowMeasuring() {
    PanelCurrentValue->setText(QStringLiteral("???"));
}

// The box shows the logger's flag: a click puts it back at once.
void StatusTab::CheckBoxRollOverClick() {
    // The check runs before the guard is raised, so the handler's own setChecked does not undo
    // itself.
    if (state_.RollOverGuard) return;
    state_.RollOverGuard = true;
    // By now the click has already toggled the box; toggling it back restores the flag ShowPanels
    // last showed.
    CheckBoxRollOver->setChecked(!CheckBoxRollOver->isChecked());
    state_.RollOverGuard = false;
}

bool StatusTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PanelCurrentValue &&
        (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)) {
        // An empty text, as DewPointHint gives outside a DS1923 or for a non-finite result, shows
        // no tooltip.
        PanelCurrentValue->setToolTip(DewPointHint());
    }
    // The event goes on to the base class, so the panel still gets its enter and move events.
    return QWidget::eventFilter(watched, event);
}

QString StatusTab::DewPointHint() const {
    float celsius = 0.0f;
    float humidity = 0.0f;
    {
        auto lock = state_.Lock();
        // File mode and logger types without humidity get no hint. The values are copied under the
        // lock and the dew point is computed after it is released.
        if (state_.FileViewMode || !ProfileOf(state_.ChipType).Humidity) return {};
        celsius = state_.CurrentT;
        humidity = state_.CurrentH;
    }
    const float dew_point = DewPoint(humidity, celsius);
    // A dew point that is NaN or infinite gives an empty hint instead of a number.
    if (!std::isfinite(dew_point)) return {};
    return QStringLiteral("Точка росы ") + QString::fromStdString(FormatFloat(dew_point, 1)) +
           QStringLiteral(" °C");
}

}  // namespace zmt2
