/*
 * Builds the start/stop tab's four group boxes and converts between DateTime and Qt's date and
 * time. A DateTime is days since 1899-12-30, with the fraction as the time of day. The change
 * handlers keep no values of their own: they set state_.PollDelay and state_.RefreshStartTab for
 * the worker to act on. The worker then calls Values, Pickers, SetStartDateLimits, SetStartTime
 * and ShowTimes. The date picker's value carries a separate time of day, date_time_of_day_, which
 * Pickers adds back onto the date.
 */
#include "zmt2/app/start_stop_tab.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <algorithm>
#include <cmath>
#include <optional>

#include "zmt2/app/form_controls.h"
#include "zmt2/app/log_text.h"

namespace zmt2 {
namespace {

constexpr int kMinPeriod = 1;
constexpr int kMaxPeriod = 255;
// The two values written to state_.PollDelay: kPollAtOnce asks for a poll now, and kHoldPolling
// puts polling off while spin edits change.
constexpr std::int32_t kPollAtOnce = 1;
constexpr std::int32_t kHoldPolling = 1000;  // while the user clicks through a spin edit
constexpr double kMsPerDay = 86'400'000.0;
// 1439/1440 of a day is 0.99931, the start of 23:59.
constexpr DateTime kLastMinuteOfDay = 1439.0 / 1440.0;  // 23:59
// 0.00001 day is 864 ms, so the time picker shows 0:00:00. The value only marks that "Сейчас" was
// pressed.
constexpr DateTime kNowTime = 0.00001;  // "Сейчас": moved on to the earliest start by the worker

// With this epoch, DaysOf(2001-01-01) is 36892.
const QDate kEpoch(1899, 12, 30);

DateTime DaysOf(QDate date) {
    return static_cast<DateTime>(kEpoch.daysTo(date));
}

// floor keeps the whole day even for a negative fraction, so -0.25 gives 1899-12-29.
QDate DateOf(DateTime value) {
    return kEpoch.addDays(static_cast<qint64>(std::floor(value)));
}

// 12:00 gives 43200000 / 86400000 = 0.5.
DateTime FractionOf(QTime time) {
    return time.msecsSinceStartOfDay() / kMsPerDay;
}

QTime TimeOf(DateTime fraction) {
    const double day_part = fraction - std::floor(fraction);
    // The date part is dropped first, so 36892.5 gives 43200000 ms, which is 12:00:00.
    const auto ms = static_cast<int>(std::llround(day_part * kMsPerDay));
    // A fraction that rounds to a full day would give 86400000 ms, which is not a valid QTime; it
    // is held at 23:59:59.999 instead.
    return QTime::fromMSecsSinceStartOfDay(std::min(ms, static_cast<int>(kMsPerDay) - 1));
}

}  // namespace

StartStopTab::StartStopTab(LoggerState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName("TabSheetStartStop");
    // Both pickers use the Russian locale whatever the system's, like the rest of the program's
    // texts.
    const QLocale russian(QLocale::Russian, QLocale::Russia);

    auto* clock = MakeGroupBox(this, "GroupBoxStartClock", "Текущее время", {4, 2, 224, 118});
    MakeLabel(clock, "LabelGaugeTime", "Время ZMT-2", {8, 17});
    PanelStartGaugeTime =
        MakePanel(clock, "PanelStartGaugeTime", {8, 31, 208, 21}, "|Время по часам регистратора");
    MakeLabel(clock, "LabelPcTime", "Время ПК", {8, 56});
    PanelStartPcTime =
        MakePanel(clock, "PanelStartPcTime", {8, 70, 208, 21}, "|Время по часам компьютера");
    CheckBoxSetClock = MakeCheckBox(clock, "CheckBoxSetClock", "Установить время ZMT-2 по часам ПК",
                                    {5, 96, 217, 17},
                                    "Установка часов регистратора по часам компьютера|Установка "
                                    "часов регистратора по часам компьютера");
    // The widest text of the group: where the font needs more room, the box moves left
    // towards the frame.
    const int box_width = std::max(CheckBoxSetClock->width(), CheckBoxSetClock->sizeHint().width());
    // Example: frame 224 wide with a size hint of 219 gives x = min(5, 224 - 2 - 219) = 3.
    CheckBoxSetClock->setGeometry(std::min(CheckBoxSetClock->x(), clock->width() - 2 - box_width),
                                  CheckBoxSetClock->y(), box_width, CheckBoxSetClock->height());
    CheckBoxSetClock->setChecked(true);
    // Toggling clock setting counts as a picker change: the worker refreshes the tab and polls at
    // once.
    connect(CheckBoxSetClock, &QCheckBox::clicked, this, [this] { PickerChange(); });

    auto* start = MakeGroupBox(this, "GroupBoxStartTime", "Время старта", {232, 2, 182, 118});
    SetHint(*start, "|Необходимые дата  и время старта процесса в регистраторе");
    MakeLabel(start, "LabelStartTime", "Время", {8, 29});
    DateTimePickerTime = new QTimeEdit(start);
    DateTimePickerTime->setObjectName("DateTimePickerTime");
    DateTimePickerTime->setGeometry(43, 25, 74, 21);
    DateTimePickerTime->setLocale(russian);
    DateTimePickerTime->setDisplayFormat(QStringLiteral("H:mm:ss"));
    // These start values stand until SetUp or the worker's limits replace them.
    DateTimePickerTime->setTime(QTime(0, 0, 1));
    SetHint(*DateTimePickerTime, "|Время начала регистрации процесса");
    connect(DateTimePickerTime, &QTimeEdit::timeChanged, this, [this] { PickerChange(); });
    ButtonNow = MakeButton(start, "ButtonNow", "Сейчас", {121, 24, 54, 23});
    connect(ButtonNow, &QPushButton::clicked, this, [this] { ButtonNowClick(); });
    MakeLabel(start, "LabelStartDate", "Дата", {8, 69});
    DateTimePickerDate = new QDateEdit(start);
    DateTimePickerDate->setObjectName("DateTimePickerDate");
    DateTimePickerDate->setGeometry(43, 65, 132, 21);
    DateTimePickerDate->setLocale(russian);
    DateTimePickerDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DateTimePickerDate->setCalendarPopup(true);
    DateTimePickerDate->setDateRange(QDate(2001, 1, 1), QDate(2030, 12, 1));
    DateTimePickerDate->setDate(QDate(2001, 1, 1));
    SetHint(*DateTimePickerDate, "|Дата начала регистрации процесса");
    connect(DateTimePickerDate, &QDateEdit::dateChanged, this, [this] { PickerChange(); });

    auto* period =
        MakeGroupBox(this, "GroupBoxPeriod", "Период отсчетов и длительность", {4, 124, 248, 126});
    MakeLabel(period, "LabelPeriodMinutes", "Период (минут)", {8, 26});
    // The spin edit's range is 1–255 with the value 1, as the literal arguments show.
    SpinEditPeriod = new ArrowSpinEdit(period, "SpinEditPeriod", {104, 22, 64, 21}, kMinPeriod,
                                       kMaxPeriod, 1, "|Требуемый период отсчетов в минутах");
    connect(SpinEditPeriod, &QSpinBox::valueChanged, this, [this] { SpinEditPeriodChange(); });
    MakeLabel(period, "LabelDuration", "Длительность", {8, 58});
    PanelDuration = MakePanel(period, "PanelDuration", {104, 54, 136, 21},
                              "|Максимальная длительность процесса");
    PanelDuration->setText(QStringLiteral("1 д. 10 час 07 мин"));
    CheckBoxRollOverStart =
        MakeCheckBox(period, "CheckBoxRollOverStart", "Перезапись при переполнении",
                     {8, 90, 220, 17}, "|Необходимость перезаписи данных при заполнении памяти");

    auto* range = MakeGroupBox(this, "GroupBoxRange", "Диапазон температуры", {256, 124, 158, 126});
    MakeLabel(range, "LabelMax", "Максимум", {8, 26});
    // These -40..85 limits are replaced by the logger type's profile range in SetUp and in every
    // range change.
    SpinEditHigh = new ArrowSpinEdit(range, "SpinEditHigh", {76, 22, 72, 21}, -40, 85, 85,
                                     "|Максимальная требуемая температура диапазона");
    MakeLabel(range, "LabelMin", "Минимум", {8, 58});
    SpinEditLow = new ArrowSpinEdit(range, "SpinEditLow", {76, 54, 72, 21}, -40, 85, -40,
                                    "|Минимальная требуемая температура диапазона");
    for (ArrowSpinEdit* spin : {SpinEditHigh, SpinEditLow}) {
        connect(spin, &QSpinBox::valueChanged, this, [this] { SpinEditRangeChange(); });
    }
}

void StartStopTab::SetUp() {
    ChipKind kind = ChipKind::Family21;
    int low = 0;
    int high = 0;
    bool roll_over = false;
    std::optional<DateTime> expected_start;
    {
        // The logger's values are copied under the lock and the widgets are set only after it is
        // released. setValue fires valueChanged, and SpinEditRangeChange takes the same lock.
        auto lock = state_.Lock();
        kind = state_.ChipType;
        low = state_.LowAlarmT;
        high = state_.HighAlarmT;
        roll_over = state_.RollOverEnabled();
        // A running mission with no samples yet means its start is still ahead.
        if (state_.MissionRunning() && state_.MissionSamples == 0) {
            // A delayed start is pending: show when it comes.
            const QDate date(2000 + state_.ClockYear, state_.ClockMonth, state_.ClockDay);
            if (date.isValid()) {
                // Clock time plus StartDelay + 1 minutes. For example, clock 5 Jan 2017 10:30 with
                // StartDelay 14 gives 10:45 that day. An invalid clock date leaves the pickers as
                // they are.
                expected_start = DaysOf(date) + state_.ClockHour / 24.0 +
                                 state_.ClockMinute / 1440.0 + (state_.StartDelay + 1) / 1440.0;
            }
        }
    }
    // The limits are set before the values; otherwise setValue would clamp the new thresholds into
    // the previous logger type's range.
    SetRangeLimits(kind);
    // A reversed stored range is replaced by the widest one the profile allows.
    if (high < low) {
        SpinEditHigh->setValue(SpinEditHigh->maximum());
        SpinEditLow->setValue(SpinEditLow->minimum());
    } else {
        SpinEditHigh->setValue(high);
        SpinEditLow->setValue(low);
    }
    SetPeriodFromLogger();
    CheckBoxRollOverStart->setChecked(roll_over);
    // The same moment goes to both pickers: the date picker takes its day and the fraction goes to
    // date_time_of_day_, and the time picker takes the fraction.
    if (expected_start) SetPickers(*expected_start, *expected_start);
    // Asks the worker to refresh the tab once the controls hold the logger's mission.
    state_.RefreshStartTab = true;
}

void StartStopTab::SetPeriodFromLogger() {
    int period = 0;
    {
        auto lock = state_.Lock();
        period = state_.SampleRate;
    }
    // A logger with no sample period (0) shows period 1.
    const int value = period == 0 ? 1 : period;
    // setValue emits nothing when the value is unchanged, so the handler is called directly in
    // that case.
    if (SpinEditPeriod->value() == value) {
        SpinEditPeriodChange();  // the duration text is recomputed all the same
    } else {
        SpinEditPeriod->setValue(value);
    }
}

void StartStopTab::SpinEditPeriodChange() {
    state_.PollDelay = kHoldPolling;
    const int period = std::clamp(SpinEditPeriod->value(), kMinPeriod, kMaxPeriod);
    // The corrective setValue runs this handler once more with a value already in range.
    if (period != SpinEditPeriod->value()) SpinEditPeriod->setValue(period);
    PanelDuration->setText(QString::fromStdString(LongestMissionText(period)));
}

void StartStopTab::SpinEditRangeChange() {
    state_.PollDelay = kHoldPolling;
    ChipKind kind = ChipKind::Family21;
    {
        auto lock = state_.Lock();
        kind = state_.ChipType;
        // In file mode the spin edits write straight into the loaded mission's alarm range; with a
        // logger attached they only feed Values().
        if (state_.FileViewMode) {
            // The range of a mission from a file is what its graph and histogram show.
            state_.LowAlarmT = SpinEditLow->value();
            state_.HighAlarmT = SpinEditHigh->value();
        }
    }
    // The redraw is signalled after the lock is released, and only when a receiver is set.
    if (state_.FileViewMode && SignalRefreshEvents) SignalRefreshEvents();
    // The chip type is read again on each change, so the limits follow whatever logger the state
    // now holds.
    SetRangeLimits(kind);
}

void StartStopTab::SetRangeLimits(ChipKind kind) {
    const ChipProfile& profile = ProfileOf(kind);
    for (ArrowSpinEdit* spin : {SpinEditHigh, SpinEditLow}) {
        // QSpinBox::setRange also pulls each current value into the new range.
        spin->setRange(profile.RangeLow, profile.RangeHigh);
    }
}

void StartStopTab::PickerChange() {
    state_.RefreshStartTab = true;
    PollAtOnce();
}

void StartStopTab::ButtonNowClick() {
    // The earliest allowed date and the kNowTime marker; the worker moves the start on to the
    // earliest possible moment.
    SetPickers(DaysOf(DateTimePickerDate->minimumDate()), kNowTime);
    PickerChange();
}

void StartStopTab::SetPickers(DateTime date, DateTime time_of_day) {
    // Blocking both pickers keeps PickerChange from running once per picker; callers that need it
    // call it themselves, as ButtonNowClick does.
    const QSignalBlocker date_blocker(DateTimePickerDate);
    const QSignalBlocker time_blocker(DateTimePickerTime);
    DateTimePickerDate->setDate(DateOf(date));
    // Only the fraction of `date` is kept, to be added back by Pickers.
    date_time_of_day_ = date - std::floor(date);
    DateTimePickerTime->setTime(TimeOf(time_of_day));
}

void StartStopTab::PollAtOnce() {
    state_.PollDelay = kPollAtOnce;
}

StartTabValues StartStopTab::Values() const {
    StartTabValues values;
    values.Mission.Period = SpinEditPeriod->value();
    values.Mission.LowLimit = SpinEditLow->value();
    values.Mission.HighLimit = SpinEditHigh->value();
    values.Mission.RollOver = CheckBoxRollOverStart->isChecked();
    values.SetClockFromPc = CheckBoxSetClock->isChecked();
    return values;
}

DateTime StartStopTab::SetStartDateLimits(DateTime min_date, DateTime max_date) {
    const QSignalBlocker blocker(DateTimePickerDate);
    // setDateRange pulls a date outside the new range onto its nearer limit, without dateChanged
    // reaching PickerChange.
    DateTimePickerDate->setDateRange(DateOf(min_date), DateOf(max_date));
    // From here the date picker stands for the last minute of its day. The returned Date is that
    // day plus 1439/1440.
    date_time_of_day_ = kLastMinuteOfDay;
    return Pickers().Date;
}

void StartStopTab::SetStartTime(DateTime time_of_day) {
    const QSignalBlocker blocker(DateTimePickerTime);
    DateTimePickerTime->setTime(TimeOf(time_of_day));
}

StartPickers StartStopTab::Pickers() const {
    // Example: 2001-01-01 with date_time_of_day_ at 23:59 and 12:00 in the time picker gives Date
    // 36892.99931 and Time 0.5.
    return {DaysOf(DateTimePickerDate->date()) + date_time_of_day_,
            FractionOf(DateTimePickerTime->time())};
}

void StartStopTab::ShowTimes(const FormCaptions& captions) {
    PanelStartGaugeTime->setText(QString::fromStdString(captions.GaugeTimeText));
    PanelStartPcTime->setText(QString::fromStdString(captions.PcTimeText));
}

}  // namespace zmt2
