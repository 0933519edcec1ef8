/*
 * TfrmStatistics copies the mission once, in its constructor, and computes only from that copy. A
 * click on an up-down control goes to UpDownFirstClick or UpDownLastClick, then to RangeMoved.
 * RangeMoved stores the adjusted range, shows both ends with their times, and restarts the
 * single-shot FillTimer. Its timeout calls FillTimerTimer, which computes and shows the
 * statistics. The constructor calls FillTimerTimer directly for the first values. closeEvent stops
 * the timer, saves the position and emits Closed.
 */
#include "zmt2/charts/statistics_form.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>
#include <utility>

#include "zmt2/files/mission_text_format.h"
#include "zmt2/logger/text_format.h"
#include "zmt2/settings/form_position.h"

namespace zmt2::charts {
namespace {

constexpr const char* kSection = "FormStat";
constexpr ExtentPx kClientSize{359, 195};
// Delay from the last click to the computation; every click restarts it.
constexpr int kFillDelayMs = 100;
// The worker holds off polling while the user clicks.
constexpr int kPollHoldOffMs = 1000;

// An up-down control with its read-only edit: the number changes only by the arrows.
class RecordUpDown final : public QSpinBox {
public:
    // A read-only edit leaves the arrows as the only way to change the value, so valueChanged
    // fires once per step. Record numbers are grouped by the Russian locale's rules.
    explicit RecordUpDown(QWidget* parent) : QSpinBox(parent) {
        lineEdit()->setReadOnly(true);
        setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        setGroupSeparatorShown(true);
        setAlignment(Qt::AlignRight);
    }
};

// A sunken, centred panel that shows a date or a time of a range end.
QLabel* NewPanel(QWidget* parent, const char* name) {
    auto* panel = new QLabel(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    return panel;
}

QLineEdit* NewReadOnlyEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

}  // namespace

// mission_ must be initialised before range_, which reads its sample count; the members are
// declared in that order, and reordering them would break this.
TfrmStatistics::TfrmStatistics(LoggerState& state, platform::profile::ProfileFile ini,
                               std::optional<GridRows> selection, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      state_(state),
      ini_(std::move(ini)),
      mission_(TakeChartMission(state)),
      range_(InitialRecordRange(static_cast<int>(mission_.Temperatures.size()), selection)) {
    // With WA_DeleteOnClose, Qt deletes the dialog once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("HelpContext", 10);
    setWindowTitle("Статистика");
    setFixedSize(kClientSize.Width, kClientSize.Height);
    RestoreFormPosition(*this, ini_, kSection, kClientSize);
    // BuildControls must come before ShowRange and FillTimerTimer, which use the widgets and the
    // timer it creates.
    BuildControls();
    ShowRange();
    FillTimerTimer();
}

void TfrmStatistics::BuildControls() {
    // At least 1, so the up-down range stays 1..1 when the mission has no samples.
    const int count = std::max(static_cast<int>(mission_.Temperatures.size()), 1);
    auto* range_group = new QGroupBox("Диапазон вычислений", this);
    auto* grid = new QGridLayout(range_group);
    grid->addWidget(new QLabel("Номер записи", range_group), 0, 1, Qt::AlignCenter);
    grid->addWidget(new QLabel("Дата", range_group), 0, 2, Qt::AlignCenter);
    grid->addWidget(new QLabel("Время", range_group), 0, 3, Qt::AlignCenter);
    grid->addWidget(new QLabel("начиная с", range_group), 1, 0);
    grid->addWidget(new QLabel("оканчивая", range_group), 2, 0);
    UpDownFirst = new RecordUpDown(range_group);
    UpDownLast = new RecordUpDown(range_group);
    UpDownFirst->setObjectName("UpDownFirst");
    UpDownLast->setObjectName("UpDownLast");
    PanelDateFirst = NewPanel(range_group, "PanelDateFirst");
    PanelTimeFirst = NewPanel(range_group, "PanelTimeFirst");
    PanelDateLast = NewPanel(range_group, "PanelDateLast");
    PanelTimeLast = NewPanel(range_group, "PanelTimeLast");
    UpDownFirst->setMinimumWidth(80);
    UpDownLast->setMinimumWidth(80);
    for (QLabel* date : {PanelDateFirst, PanelDateLast}) date->setMinimumWidth(90);
    for (QLabel* time : {PanelTimeFirst, PanelTimeLast}) time->setMinimumWidth(48);
    int row = 1;
    for (auto [up_down, date, time] : {std::tuple{UpDownFirst, PanelDateFirst, PanelTimeFirst},
                                       std::tuple{UpDownLast, PanelDateLast, PanelTimeLast}}) {
        // Ranges are set before the valueChanged connections are made, so any value change caused
        // by setup does not reach the click handlers.
        up_down->setRange(1, count);
        grid->addWidget(up_down, row, 1);
        grid->addWidget(date, row, 2);
        grid->addWidget(time, row, 3);
        ++row;
    }
    connect(UpDownFirst, &QSpinBox::valueChanged, this, &TfrmStatistics::UpDownFirstClick);
    connect(UpDownLast, &QSpinBox::valueChanged, this, &TfrmStatistics::UpDownLastClick);

    auto* results = new QHBoxLayout;
    EditMinimum = NewReadOnlyEdit(this, "EditMinimum");
    EditAverage = NewReadOnlyEdit(this, "EditAverage");
    EditMaximum = NewReadOnlyEdit(this, "EditMaximum");
    for (auto [caption, edit] :
         {std::pair{"Минимум", EditMinimum}, std::pair{"Среднее", EditAverage},
          std::pair{"Максимум", EditMaximum}}) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(caption, this));
        column->addWidget(edit);
        results->addLayout(column);
    }
    btnClose = new QPushButton("Закрыть", this);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    results->addWidget(btnClose, 0, Qt::AlignBottom);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(range_group);
    layout->addLayout(results);

    FillTimer = new QTimer(this);
    // Single-shot: with the restart in RangeMoved, only the last of a quick series of clicks leads
    // to a computation.
    FillTimer->setSingleShot(true);
    FillTimer->setInterval(kFillDelayMs);
    connect(FillTimer, &QTimer::timeout, this, &TfrmStatistics::FillTimerTimer);
}

void TfrmStatistics::UpDownFirstClick(int value) {
    RangeMoved(MoveFirstRecord(range_, value, static_cast<int>(mission_.Temperatures.size())));
}

void TfrmStatistics::UpDownLastClick(int value) {
    RangeMoved(MoveLastRecord(range_, value, static_cast<int>(mission_.Temperatures.size())));
}

void TfrmStatistics::RangeMoved(RecordRange range) {
    // Stopping and starting restarts the countdown. For clicks at 0, 60 and 120 ms, the statistics
    // are computed once, at 220 ms.
    FillTimer->stop();
    range_ = range;
    // The move may have shifted the other end too, and that end's up-down control and panels must
    // show it.
    ShowRange();
    FillTimer->start();
    state_.PollDelay = kPollHoldOffMs;
}

void TfrmStatistics::ShowRange() {
    // The blockers keep the programmatic setValue calls from re-entering the click handlers, which
    // would restart the timer again. They are released at the end of the scope.
    const QSignalBlocker block_first(UpDownFirst);
    const QSignalBlocker block_last(UpDownLast);
    UpDownFirst->setValue(range_.First);
    UpDownLast->setValue(range_.Last);
    // Each end's time is derived from the first sample's time and the sample interval.
    const RecordTimes times = TimesOf(range_, mission_.FirstSampleTime, mission_.SampleInterval);
    PanelDateFirst->setText(QString::fromStdString(files::FormatDMmmYyyy(times.First)));
    PanelTimeFirst->setText(QString::fromStdString(files::FormatHMm(times.First)));
    PanelDateLast->setText(QString::fromStdString(files::FormatDMmmYyyy(times.Last)));
    PanelTimeLast->setText(QString::fromStdString(files::FormatHMm(times.Last)));
}

void TfrmStatistics::FillTimerTimer() {
    // A direct call, as from the constructor, also cancels any pending timeout.
    FillTimer->stop();
    const SampleStatistics statistics = StatisticsOf(mission_.Temperatures, range_);
    // Shown with one decimal place.
    EditMinimum->setText(QString::fromStdString(FormatFloat(statistics.Minimum, 1)));
    EditAverage->setText(QString::fromStdString(FormatFloat(statistics.Average, 1)));
    EditMaximum->setText(QString::fromStdString(FormatFloat(statistics.Maximum, 1)));
}

void TfrmStatistics::closeEvent(QCloseEvent* event) {
    // Stopped so that no pending timeout fills the edits after closing has begun.
    FillTimer->stop();
    SaveFormPosition(*this, ini_, kSection);
    emit Closed();
    event->accept();
}

}  // namespace zmt2::charts
