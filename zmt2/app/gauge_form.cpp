// TfrmGauge: layout, start-up and shut-down, and the operations the worker runs on the
// window thread.
#include "zmt2/app/gauge_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "zmt2/app/app_icons.h"
#include "zmt2/app/data_tab.h"
#include "zmt2/app/form_controls.h"
#include "zmt2/app/help_desk.h"
#include "zmt2/app/help_topics.h"
#include "zmt2/app/start_stop_tab.h"
#include "zmt2/app/status_tab.h"
#include "zmt2/settings/startup_settings.h"
#include "zmt2/settings/window_placement.h"

namespace zmt2 {
namespace {

// The client area is fixed at 426 by 385 pixels; the page control fills rows 28 to 314, and the
// comment edits, main button and status bar share the rest.
constexpr int kClientWidth = 426;
constexpr int kClientHeight = 385;
constexpr int kPageTop = 28;
constexpr int kPageHeight = 286;
constexpr int kStatusBarHeight = 19;
constexpr int kLampSize = 8;
constexpr std::int32_t kPollAtOnce = 1;

const QColor kLampGray(128, 128, 128);
// How long FormClose waits for the worker to stop before ending the process.
constexpr auto kWorkerStopLimit = std::chrono::milliseconds(1000);
// Put into the upper comment at start-up; the header treats this text there as no comment.
constexpr char kNoComment[] = "Комментарий";

}  // namespace

// Members are built in declaration order: paths_ before ini_, which needs its IniPath, and
// window_sync_ before worker_, which FormCreate creates last with a reference to window_sync_.
TfrmGauge::TfrmGauge(LoggerState& state, platform::onewire::AdapterLibrary& library,
                     platform::Clock& clock, const std::string& current_directory, QWidget* parent)
    : QMainWindow(parent),
      state_(state),
      library_(library),
      clock_(clock),
      paths_(MakeAppPaths(current_directory)),
      ini_(paths_.IniPath),
      confirmation_([this](const QString& question, bool default_yes) {
          // The default way of asking: a message box owned by this window, until SetConfirmation
          // replaces it.
          return AskInMessageBox(this, question, default_yes);
      }),
      window_sync_(*this, *this) {
    setObjectName("frmGauge");
    auto* client = new QWidget(this);
    BuildControls(*client);
    FormCreate();
}

TfrmGauge::~TfrmGauge() {
    // FormClose returns at once when closeEvent has already run it, so the shutdown happens only
    // once.
    FormClose();
}

void TfrmGauge::BuildControls(QWidget& client) {
    // Single border, system menu and minimise only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(ProgramFont());
    setWindowIcon(QIcon(ProgramPicture(32)));
    client.setObjectName("ClientArea");
    client.setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(&client);
    // The window takes its size from the fixed client area and cannot be resized by the user.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    BuildToolBar(client);
    BuildMainMenu();

    PageControl = new QTabWidget(&client);
    PageControl->setObjectName("PageControl");
    PageControl->setTabPosition(QTabWidget::South);
    PageControl->setGeometry(0, kPageTop, kClientWidth, kPageHeight);
    status_tab_ = new StatusTab(state_, PageControl);
    data_tab_ = new DataTab(state_, PageControl);
    start_tab_ = new StartStopTab(state_, PageControl);
    SetHelpTopic(*this, "main.html");
    SetHelpTopic(*status_tab_, "status.html");
    SetHelpTopic(*data_tab_, "data.html");
    SetHelpTopic(*start_tab_, "startstop.html");
    // Tabs are added as Status, Data, Start/Stop, so an index is cast straight to GaugePage here,
    // in ActivatePage and in CurrentPage; the order must match GaugePage.
    PageControl->addTab(status_tab_, QStringLiteral("Состояние"));
    PageControl->addTab(data_tab_, QStringLiteral("Данные"));
    PageControl->addTab(start_tab_, QStringLiteral("Старт/стоп"));
    connect(PageControl, &QTabWidget::currentChanged, this,
            [this](int page) { PageControlChange(static_cast<GaugePage>(page)); });
    connect(&status_tab_->SetClockButton(), &QPushButton::clicked, this,
            [this] { ButtonSetClockClick(); });
    connect(&status_tab_->MeasureButton(), &QPushButton::clicked, this,
            [this] { ButtonMeasureClick(); });
    connect(&data_tab_->GraphButton(), &QPushButton::clicked, this,
            [this] { SpeedButtonGraphClick(); });
    connect(&data_tab_->HistButton(), &QPushButton::clicked, this,
            [this] { SpeedButtonHistClick(); });
    // A new data view marks the shared views stale and sets the poll delay to kPollAtOnce for the
    // worker to pick up.
    data_tab_->OnViewChange = [this] {
        state_.DataViewsStale = true;
        PollAtOnce();
    };
    start_tab_->SignalRefreshEvents = [this] { SignalRefreshEvents(); };

    // Three pixels below the page control: 28 + 286 + 3 = 317; the second edit sits 24 pixels
    // lower, each 21 high.
    const int comments_top = kPageTop + kPageHeight + 3;
    EditComment1 = new QLineEdit(&client);
    EditComment1->setObjectName("EditComment1");
    EditComment1->setGeometry(4, comments_top, 329, 21);
    EditComment2 = new QLineEdit(&client);
    EditComment2->setObjectName("EditComment2");
    EditComment2->setGeometry(4, comments_top + 24, 329, 21);
    for (QLineEdit* edit : {EditComment1, EditComment2}) {
        connect(edit, &QLineEdit::textChanged, this, [this] { EditCommentChange(); });
    }
    // At 317 + 10 = 327 and 25 high, the button stays within the span of the two edits, 317 to
    // 362.
    ButtonMain = MakeButton(&client, "ButtonMain", "Старт", {343, comments_top + 10, 75, 25});
    // As default it is the one keyPressEvent presses on Enter when no push button has the focus.
    ButtonMain->setDefault(true);
    connect(ButtonMain, &QPushButton::clicked, this, [this] { ButtonMainClick(); });

    const int bottom_y = kClientHeight - kStatusBarHeight;
    PanelLamp = new QFrame(&client);
    PanelLamp->setObjectName("PanelLamp");
    // The lamp is centred in the status bar's band: 366 + (19 − 8) / 2 = 366 + 5 = 371 with
    // integer division.
    PanelLamp->setGeometry(3, bottom_y + (kStatusBarHeight - kLampSize) / 2, kLampSize, kLampSize);
    PanelLamp->setAutoFillBackground(true);
    SetLampColour(kLampGray);

    StatusBar = new QStatusBar(&client);
    StatusBar->setObjectName("StatusBar");
    StatusBar->setSizeGripEnabled(false);
    // Starts 3 pixels right of the lamp, at 14, and is 426 − 8 − 6 = 412 wide, ending at the
    // client's right edge.
    StatusBar->setGeometry(3 + kLampSize + 3, bottom_y, kClientWidth - kLampSize - 6,
                           kStatusBarHeight);
    // The empty short part gives no tooltip, only the status bar text.
    SetHint(*StatusBar, "|Строка статуса программы");
}

void TfrmGauge::FormCreate() {
    state_.IniPath = paths_.IniPath;
    const QString program_folder = QCoreApplication::applicationDirPath();
    // Candidate help folders in order: the one from the application paths, the program's Help
    // folder, then the installed share folder.
    help_ = new HelpDesk(
        FindHelpFolder({QString::fromStdString(paths_.HelpFolder), program_folder + "/Help",
                        program_folder + "/../share/zmt2/help"}),
        this);
    setWindowTitle(QStringLiteral("ZMT-2. Регистратор не подключен"));
    // The program's own numbers come from FormatFloat, which always writes a decimal
    // comma; Qt's number fields follow the default locale, which gets one as well.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    // Placed while still hidden.
    adjustSize();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const PositionPx position = ReadWindowPosition(
        ini_.Read(), "FormMain", {screen.width(), screen.height()}, {width(), height()});
    move(position.Left, position.Top);

    LoadStartupSettings(ini_, state_);
    // Needs ServiceMode from the settings just loaded, so it must follow LoadStartupSettings.
    MenuCalibration->setVisible(state_.ServiceMode);

    data_tab_->PrepareGrids();
    EditComment1->setText(QString::fromUtf8(kNoComment));
    EditComment2->clear();

    // The worker comes last: everything it reads is in place now.
    worker_ = std::make_unique<MicroLanThread>(state_, library_, window_sync_, clock_);
    // The worker is asked for the status page before the tab is shown from code, so both start on
    // Status.
    RequestPage(GaugePage::Status);

    ActivatePage(GaugePage::Status);
    show();
}

void TfrmGauge::FormClose() {
    if (closed_) return;
    closed_ = true;

    if (worker_) {
        // Terminate asks the worker to end; CancelPending then releases any call it is waiting on,
        // which this thread would otherwise never answer while blocked in WaitFor.
        worker_->Terminate();
        window_sync_.CancelPending();  // a worker waiting for this thread must not wait on
        // False when the worker has not stopped within kWorkerStopLimit, 1000 ms.
        if (!worker_->WaitFor(kWorkerStopLimit)) {
            // Never expected. The worker still owns the adapter session and the shared
            // record, so neither is touched: keep the position and end the process now.
            SavePosition();
            std::fputs("ZMT2: the logger thread did not stop within 1000 ms; exiting.\n", stderr);
            // std::_Exit runs no destructors or exit handlers, so nothing touches the session or
            // record the worker may still be using.
            std::_Exit(EXIT_FAILURE);
        }
        // The worker is gone before the session ends, so it cannot use the handle being closed.
        worker_.reset();
    }
    // A zero handle means no adapter session is open; it is set back to zero once ended.
    if (state_.SessionHandle != 0) {
        library_.EndSession(state_.SessionHandle);
        state_.SessionHandle = 0;
    }
    SavePosition();
}

void TfrmGauge::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

// The long hint of the control under the pointer shows on the status bar; without one
// the program's own text comes back.
bool TfrmGauge::event(QEvent* event) {
    // An empty tip arrives when the pointer leaves a hinted control, and the program's own text
    // comes back.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        StatusBar->showMessage(tip.isEmpty() ? status_text_ : tip);
        return true;
    }
    return QMainWindow::event(event);
}

// Enter presses the focused button, or else the main button, the window's default.
void TfrmGauge::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // qobject_cast yields null when the focused widget is not a push button, and the main
        // button is used instead.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        QPushButton* button = focused != nullptr ? focused : ButtonMain;
        // Enter is consumed even when the chosen button is disabled; the base class never sees it.
        if (button->isEnabled()) button->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TfrmGauge::SavePosition() {
    WriteWindowPosition(ini_, "FormMain", {x(), y()});
}

void TfrmGauge::SetLampColour(const QColor& colour) {
    // The lamp shows its colour through the Window role, painted because auto-fill was enabled in
    // BuildControls.
    QPalette palette = PanelLamp->palette();
    palette.setColor(QPalette::Window, colour);
    PanelLamp->setPalette(palette);
}

void TfrmGauge::ActivatePage(GaugePage page) {
    activating_page_ = true;
    PageControl->setCurrentIndex(static_cast<int>(page));
    activating_page_ = false;
    // ActivePage follows only after the tab has changed, with the handler kept out by the flag.
    state_.ActivePage = page;
}

GaugePage TfrmGauge::CurrentPage() const {
    return static_cast<GaugePage>(PageControl->currentIndex());
}

void TfrmGauge::RequestPage(GaugePage page) {
    // Before the worker exists a page request is dropped.
    if (worker_) worker_->RequestPage(page);
}

void TfrmGauge::PollAtOnce() {
    state_.PollDelay = kPollAtOnce;
}

void TfrmGauge::LampRed() {
    SetLampColour(QColor(255, 0, 0));
}
void TfrmGauge::LampYellow() {
    SetLampColour(QColor(255, 255, 0));
}
void TfrmGauge::LampGreen() {
    SetLampColour(QColor(0, 255, 0));
}
void TfrmGauge::LampGray() {
    SetLampColour(kLampGray);
}

void TfrmGauge::ShowStatusBar(const FormCaptions& captions) {
    ShowStatusText(QString::fromStdString(captions.StatusBarText));
}

void TfrmGauge::ShowStatusPanels(const FormCaptions& captions) {
    status_tab_->ShowPanels(captions);
}

void TfrmGauge::ShowStartTimes(const FormCaptions& captions) {
    start_tab_->ShowTimes(captions);
}

void TfrmGauge::EndOfCycle(FormCaptions& captions) {
    // A page request from the worker is applied once and then cleared in the captions.
    if (captions.PageRequest != GaugePage::None) {
        ActivatePage(captions.PageRequest);
        captions.PageRequest = GaugePage::None;
    }
    // The window disables the main button when it posts a start or a stop; it stays so
    // until the worker has carried the request out.
    bool pending = false;
    {
        // The request flags are shared with the worker and read under the record's lock.
        auto lock = state_.Lock();
        pending = state_.StartMissionRequest || state_.StopMissionRequest;
    }
    // For example, with ButtonEnabled true but a stop still posted, the button stays disabled
    // until the worker clears the request.
    ButtonMain->setEnabled(captions.ButtonEnabled && !pending);
    // An empty caption leaves the button's text unchanged; a new one is applied once and then
    // cleared.
    if (!captions.ButtonCaption.empty()) {
        ButtonMain->setText(QString::fromStdString(captions.ButtonCaption));
        captions.ButtonCaption.clear();
    }
}

void TfrmGauge::ShowCaption(const std::string& caption) {
    // Before the worker has named a logger there is no caption to show yet.
    if (!caption.empty()) setWindowTitle(QString::fromStdString(caption));
    bool family41 = false;
    {
        auto lock = state_.Lock();
        // ChipType is shared with the worker, so it is read under the lock.
        family41 = IsFamily41(state_.ChipType);
    }
    // While a mission from a file is viewed, both logger menus are disabled.
    const bool logger = !state_.FileViewMode;
    MenuStopClock->setEnabled(logger && !family41);
    // Stop-clock is offered only for chips outside family 41, calibration only for family 41 and
    // not while its dialog is already open.
    MenuCalibration->setEnabled(logger && family41 && !calibration_open_);
}

StartTabValues TfrmGauge::ReadStartTab() {
    return start_tab_->Values();
}

DateTime TfrmGauge::SetStartDateLimits(DateTime min_date, DateTime max_date) {
    return start_tab_->SetStartDateLimits(min_date, max_date);
}

void TfrmGauge::SetStartTime(DateTime time_of_day) {
    start_tab_->SetStartTime(time_of_day);
}

StartPickers TfrmGauge::ReadStartPickers() {
    return start_tab_->Pickers();
}

void TfrmGauge::TableHistDiapasonFill() {
    data_tab_->TableHistDiapasonFill();
}

void TfrmGauge::FillEventMemo() {
    data_tab_->FillEventMemo();
}

void TfrmGauge::FillHistogramGrid() {
    data_tab_->FillHistogramGrid();
}

void TfrmGauge::FillLogGrid() {
    data_tab_->FillLogGrid();
}

std::string TfrmGauge::LogGridFirstTimeCell() {
    return data_tab_->LogGridFirstTimeCell();
}

void TfrmGauge::OpenGraph() {
    // An unwired command re-enables the graph commands at once, as if the window had closed.
    if (commands_.OpenGraph) {
        commands_.OpenGraph();
    } else {
        EnableGraphCommands();
    }
}

void TfrmGauge::OpenHistogram() {
    if (commands_.OpenHistogram) {
        commands_.OpenHistogram();
    } else {
        EnableHistogramCommands();
    }
}

void TfrmGauge::OpenStatistics() {
    if (commands_.OpenStatistics) {
        commands_.OpenStatistics();
    } else {
        EnableStatisticsCommand();
    }
}

void TfrmGauge::EnableGraphCommands() {
    SetGraphCommandsEnabled(true);
}

void TfrmGauge::EnableHistogramCommands() {
    SetHistogramCommandsEnabled(true);
}

void TfrmGauge::EnableStatisticsCommand() {
    MenuStatistics->setEnabled(true);
}

QString TfrmGauge::CommentText(int line) const {
    // Any line number other than 1 selects the lower edit.
    return (line == 1 ? EditComment1 : EditComment2)->text();
}

void TfrmGauge::SetCommentText(int line, const QString& text) {
    (line == 1 ? EditComment1 : EditComment2)->setText(text);
}

bool TfrmGauge::MinutesView() const {
    return data_tab_->MinutesView();
}

void TfrmGauge::CheckDateTimeView() {
    data_tab_->CheckDateTimeView();
}

void TfrmGauge::ClearEventMemo() {
    data_tab_->ClearEventMemo();
}

void TfrmGauge::ShowStatusText(const QString& text) {
    // Kept so that a passing hint can give way to it again in event().
    status_text_ = text;
    StatusBar->showMessage(text);
}

void TfrmGauge::SignalRefreshEvents() {
    // Before the worker exists there are no events to set.
    if (!worker_) return;
    worker_->GrRefreshEvent().Set();
    worker_->HstRefreshEvent().Set();
}

platform::AutoResetEvent TfrmGauge::GrRefreshEvent() const {
    // Dereferences worker_, so it is valid only between FormCreate and FormClose.
    return worker_->GrRefreshEvent();
}

platform::AutoResetEvent TfrmGauge::HstRefreshEvent() const {
    return worker_->HstRefreshEvent();
}

std::optional<StringGrid::RowSpan> TfrmGauge::LogGridSelection() const {
    return data_tab_->LogGrid().SelectedRows();
}

}  // namespace zmt2
