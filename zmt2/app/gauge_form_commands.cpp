// TfrmGauge: the toolbar, the main menu and the commands, the main button and the tab
// change.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "zmt2/app/about_box.h"
#include "zmt2/app/app_icons.h"
#include "zmt2/app/data_tab.h"
#include "zmt2/app/form_controls.h"
#include "zmt2/app/gauge_form.h"
#include "zmt2/app/help_desk.h"
#include "zmt2/app/help_topics.h"
#include "zmt2/app/start_stop_tab.h"
#include "zmt2/app/status_tab.h"

namespace zmt2 {
namespace {

// Builds the main window's toolbar and menu bar from tables of specs, each entry tying a Qt signal
// to a TfrmGauge member function through a pointer-to-member, and carries out those commands. Most
// handlers do not act themselves: they disable the commands involved, set a request flag in state_
// (some under its lock) and call PollAtOnce so the worker takes the request up. Toolbar buttons
// and menu items share handlers, so both paths run the same code. The pointers fetched with
// findChild at the end of each build are what the handlers later enable and disable, so
// BuildToolBar and BuildMainMenu must run before any handler that uses them.
constexpr QSize kButtonSize{23, 22};
constexpr int kHelpGap = 80;

using Handler = void (TfrmGauge::*)();

// One toolbar button: object name, icon key for ToolIcon, hint text for SetHint and the member
// called on click; a value-initialized entry has a null name and is skipped.
struct ToolButtonSpec {
    const char* name;
    const char* icon;
    const char* hint;
    Handler click;
};

// One menu item; an all-null entry is a separator, and an item with a name but no click is still
// added but does nothing when chosen (MenuFileSaveAll).
struct MenuItemSpec {
    const char* name;  // nullptr: a separator
    const char* caption;
    const char* icon;  // nullptr: no picture
    Handler click;     // nullptr: no action
};

}  // namespace

// Lays the buttons out in groups, puts a stretchable gap before the help group, and ends with a
// separator and the exit button, the only button that shows text beside its icon.
void TfrmGauge::BuildToolBar(QWidget& client) {
    ToolBar = new QToolBar(&client);
    ToolBar->setObjectName("ToolBar");
    // The bar takes the client's width as it is at this moment and is 27 pixels high.
    ToolBar->setGeometry(0, 0, client.width(), 27);
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setIconSize({16, 16});
    ToolBar->setContentsMargins(0, 0, 0, 0);

    // The lambda captures the member pointer by value, so the connection stays valid after the
    // local spec table goes out of scope.
    const auto add = [this](const ToolButtonSpec& spec) {
        auto* button = new QToolButton(ToolBar);
        button->setObjectName(QString::fromUtf8(spec.name));
        button->setIcon(ToolIcon(spec.icon));
        button->setAutoRaise(true);
        button->setFixedSize(kButtonSize);
        SetHint(*button, spec.hint);
        connect(button, &QToolButton::clicked, this,
                [this, click = spec.click] { (this->*click)(); });
        ToolBar->addWidget(button);
        return button;
    };
    // Eight groups; the seventh (help) stands apart after a gap.
    const ToolButtonSpec groups[][2] = {
        {{"SpeedButtonRead", "read", "Считывание данных из прибора|Считывание данных из прибора",
          &TfrmGauge::SpeedButtonReadClick}},
        {{"SpeedButtonLogToClipboard", "log_clipboard",
          "Копирование журнала в буфер обмена|Копирование журнала в буфер обмена",
          &TfrmGauge::SpeedButtonLogToClipboardClick},
         {"SpeedButtonHistToClipboard", "hist_clipboard",
          "Копирование данных гистограммы в буфер обмена|Копирование данных гистограммы в "
          "буфер обмена",
          &TfrmGauge::SpeedButtonHistToClipboardClick}},
        {{"SpeedButtonGraph", "graph", "Построение графика|Построение графика",
          &TfrmGauge::SpeedButtonGraphClick},
         {"SpeedButtonHist", "histogram", "Построение гистограммы|Построение гистограммы",
          &TfrmGauge::SpeedButtonHistClick}},
        {{"SpeedButtonPrint", "print", "Печать таблицы данных|Печать таблицы данных",
          &TfrmGauge::SpeedButtonPrintClick}},
        {{"SpeedButtonOpen", "open", "Открыть...|Чтение файла данных",
          &TfrmGauge::SpeedButtonOpenClick},
         {"SpeedButtonSave", "save", "Сохранить как...|Сохранение текущего процесса в файле",
          &TfrmGauge::SpeedButtonSaveClick}},
        {{"SpeedButtonConfig", "settings", "Изменение параметров|Вызов окна настройки параметров",
          &TfrmGauge::SpeedButtonConfigClick}},
        {{"SpeedButtonHelp", "help", "Вызов справки|Вызов справки",
          &TfrmGauge::SpeedButtonHelpClick}},
    };
    // Group 0 gets nothing before it, group 6 (help) gets the gap instead of a separator, and each
    // other group gets a separator.
    for (std::size_t group = 0; group < std::size(groups); ++group) {
        if (group == 6) {
            // The gap takes what the exit button leaves, at most its designed width.
            auto* gap = new QWidget(ToolBar);
            gap->setObjectName("ToolBarGap");
            gap->setMaximumWidth(kHelpGap);
            // Expanding lets the gap grow into free width, and setMaximumWidth caps that growth at
            // kHelpGap.
            gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            ToolBar->addWidget(gap);
        } else if (group > 0) {
            ToolBar->addSeparator();
        }
        for (const ToolButtonSpec& spec : groups[group]) {
            // One-button groups leave their second slot value-initialized, and its null name is
            // what skips it here.
            if (spec.name != nullptr) add(spec);
        }
    }
    ToolBar->addSeparator();
    QToolButton* exit = add({"SpeedButtonExit", "exit", "Выход|Завершение работы с програмой",
                             &TfrmGauge::SpeedButtonExitClick});
    // The size limits that follow replace the fixed size set by add, so the button can widen for
    // its text while keeping the row height.
    exit->setText(QStringLiteral("Выход"));
    exit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    exit->setMinimumSize(kButtonSize);
    exit->setMaximumSize(QWIDGETSIZE_MAX, kButtonSize.height());

    // findChild looks these up by the object names in the table above, so renaming an entry there
    // makes the lookup answer null.
    SpeedButtonGraph = ToolBar->findChild<QToolButton*>("SpeedButtonGraph");
    SpeedButtonHist = ToolBar->findChild<QToolButton*>("SpeedButtonHist");
    SpeedButtonConfig = ToolBar->findChild<QToolButton*>("SpeedButtonConfig");
}

// Items reuse the toolbar's handlers and icon keys, so a toolbar command and its menu item behave
// the same.
void TfrmGauge::BuildMainMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu");
    const auto add_menu = [this, bar](const char* name, const char* caption,
                                      std::initializer_list<MenuItemSpec> items) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(caption));
        menu->setObjectName(QString::fromUtf8(name));
        menu->setFont(ProgramFont());
        for (const MenuItemSpec& item : items) {
            if (item.name == nullptr) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromUtf8(item.caption));
            action->setObjectName(QString::fromUtf8(item.name));
            if (item.icon != nullptr) action->setIcon(ToolIcon(item.icon));
            if (item.click != nullptr) {
                connect(action, &QAction::triggered, this,
                        [this, click = item.click] { (this->*click)(); });
            }
        }
    };
    const MenuItemSpec separator{nullptr, nullptr, nullptr, nullptr};
    add_menu(
        "MenuFile", "&Файл",
        {{"MenuFileOpen", "&Открыть файл...", "open", &TfrmGauge::SpeedButtonOpenClick},
         {"MenuFileSaveAs", "&Сохранить как...", "save", &TfrmGauge::SpeedButtonSaveClick},
         {"MenuFileSaveAll", "Сохранить все...", nullptr, nullptr},
         separator,
         {"MenuFilePrint", "&Печать таблицы данных", "print", &TfrmGauge::SpeedButtonPrintClick},
         separator,
         {"MenuFileExit", "&Выход", "exit", &TfrmGauge::SpeedButtonExitClick}});
    add_menu("MenuCommands", "&Команды",
             {{"MenuRead", "&Считать данные", "read", &TfrmGauge::SpeedButtonReadClick},
              {"MenuStatistics", "Статистика", nullptr, &TfrmGauge::MenuStatisticsClick},
              separator,
              {"MenuLogToClipboard", "&Журнал - в буфер обмена", "log_clipboard",
               &TfrmGauge::SpeedButtonLogToClipboardClick},
              {"MenuHistToClipboard", "&Гистограмму - в буфер обмена", "hist_clipboard",
               &TfrmGauge::SpeedButtonHistToClipboardClick},
              separator,
              {"MenuGraph", "&Построить график", "graph", &TfrmGauge::SpeedButtonGraphClick},
              {"MenuHist", "П&остроить гистограмму", "histogram", &TfrmGauge::SpeedButtonHistClick},
              separator,
              {"MenuConfig", "&Настройка", "settings", &TfrmGauge::SpeedButtonConfigClick},
              {"MenuStopClock", "Остановить часы", nullptr, &TfrmGauge::MenuStopClockClick},
              {"MenuCalibration", "Калибровка DS1923", nullptr, &TfrmGauge::MenuCalibrationClick}});
    add_menu("MenuHelp", "&Помощь",
             {{"MenuHelpHlp", "Помощь (hlp)", "help", &TfrmGauge::SpeedButtonHelpClick},
              {"MenuHelpChm", "Помощь (chm)", nullptr, &TfrmGauge::MenuHelpChmClick},
              separator,
              {"MenuAbout", "&О программе", nullptr, &TfrmGauge::MenuAboutClick}});

    // Open file and Save all are built but hidden, so the File menu shows Save as, Print and Exit.
    findChild<QAction*>("MenuFileOpen")->setVisible(false);
    findChild<QAction*>("MenuFileSaveAll")->setVisible(false);
    // Each name must match an item in the tables above, or findChild answers null here.
    MenuStatistics = findChild<QAction*>("MenuStatistics");
    MenuGraph = findChild<QAction*>("MenuGraph");
    MenuHist = findChild<QAction*>("MenuHist");
    MenuConfig = findChild<QAction*>("MenuConfig");
    MenuStopClock = findChild<QAction*>("MenuStopClock");
    MenuCalibration = findChild<QAction*>("MenuCalibration");
    MenuCalibration->setVisible(false);  // service mode only
}

// Holds state_'s lock only for the read, so callers act on the answer after the lock is released.
bool TfrmGauge::MissionRunning() const {
    auto lock = state_.Lock();
    return state_.MissionRunning();
}

// default_yes is passed through as the default answer; callers pass false before stopping a
// mission and true before starting one.
bool TfrmGauge::Ask(const char* question, bool default_yes) {
    return confirmation_(QString::fromUtf8(question), default_yes);
}

// On the data tab the caption is always the read caption; on the other tabs it follows the
// mission, Стоп while it runs and Старт otherwise.
QString TfrmGauge::MainButtonCaption(GaugePage page) const {
    if (page == GaugePage::Data) return QStringLiteral("Считать");
    return MissionRunning() ? QStringLiteral("Стоп") : QStringLiteral("Старт");
}

// Requests and activates the data tab, then gives the main button the data-tab caption directly.
void TfrmGauge::ShowDataTab() {
    RequestPage(GaugePage::Data);
    ActivatePage(GaugePage::Data);
    ButtonMain->setText(QStringLiteral("Считать"));
}

// Read data: leaves file mode and has the worker identify the logger afresh and
// download its mission.
void TfrmGauge::SpeedButtonReadClick() {
    state_.FileViewMode = false;
    {
        auto lock = state_.Lock();
        state_.CurrentDevice = DefaultDevice;
        state_.CurrentRomText.clear();
    }
    // The data tab must be current before ButtonMainClick, which picks its branch by the current
    // page: there it queues a download, while on the start/stop tab it would start or stop a
    // mission.
    if (CurrentPage() != GaugePage::Data) ShowDataTab();
    ButtonMainClick();  // the main button of the data tab: download
    // Without a worker the caption is set to an empty text.
    ShowCaption(worker_ ? worker_->CaptionText() : std::string());
}

void TfrmGauge::SpeedButtonLogToClipboardClick() {
    // These commands each run an optional callback in commands_ and do nothing when it is unset.
    if (commands_.CopyLog) commands_.CopyLog();
}

void TfrmGauge::SpeedButtonHistToClipboardClick() {
    if (commands_.CopyHistogram) commands_.CopyHistogram();
}

void TfrmGauge::SpeedButtonPrintClick() {
    if (commands_.PrintTable) commands_.PrintTable();
}

void TfrmGauge::SpeedButtonOpenClick() {
    if (commands_.OpenMission) commands_.OpenMission();
}

void TfrmGauge::SpeedButtonSaveClick() {
    if (commands_.SaveMission) commands_.SaveMission();
}

// Keeps the toolbar button, the menu item and the data tab's button in step.
void TfrmGauge::SetGraphCommandsEnabled(bool enabled) {
    SpeedButtonGraph->setEnabled(enabled);
    MenuGraph->setEnabled(enabled);
    data_tab_->GraphButton().setEnabled(enabled);
}

void TfrmGauge::SetHistogramCommandsEnabled(bool enabled) {
    SpeedButtonHist->setEnabled(enabled);
    MenuHist->setEnabled(enabled);
    data_tab_->HistButton().setEnabled(enabled);
}

// The graph window opens once the worker has no download pending; its commands stay
// disabled while the request waits and while the window is open.
void TfrmGauge::SpeedButtonGraphClick() {
    {
        auto lock = state_.Lock();
        // With no samples nothing is requested and the commands stay enabled.
        if (state_.Mission.SampleCount == 0) return;
    }
    // Disabling comes before setting the flag, so a second click cannot queue the same request
    // again.
    SetGraphCommandsEnabled(false);
    state_.GraphRequest = true;
    PollAtOnce();
}

void TfrmGauge::SpeedButtonHistClick() {
    {
        auto lock = state_.Lock();
        if (state_.Mission.SampleCount == 0) return;
    }
    SetHistogramCommandsEnabled(false);
    state_.HistogramRequest = true;
    PollAtOnce();
}

void TfrmGauge::MenuStatisticsClick() {
    // Outside file view mode the data tab is brought forward first; in file view mode the current
    // tab stays.
    if (!state_.FileViewMode && CurrentPage() != GaugePage::Data) ShowDataTab();
    MenuStatistics->setEnabled(false);
    state_.StatisticsRequest = true;
    PollAtOnce();
}

void TfrmGauge::SpeedButtonConfigClick() {
    // Both entries stay disabled while settings are open; with no OpenSettings callback they are
    // enabled again at once, otherwise only when EnableSettingsCommands is called.
    SpeedButtonConfig->setEnabled(false);
    MenuConfig->setEnabled(false);
    if (commands_.OpenSettings) {
        commands_.OpenSettings();
    } else {
        EnableSettingsCommands();
    }
}

void TfrmGauge::EnableSettingsCommands() {
    SpeedButtonConfig->setEnabled(true);
    MenuConfig->setEnabled(true);
}

void TfrmGauge::MenuCalibrationClick() {
    // calibration_open_ stays true until EnableCalibrationCommand, which also enables the item
    // again; without an OpenCalibration callback that happens at once.
    MenuCalibration->setEnabled(false);
    calibration_open_ = true;
    if (commands_.OpenCalibration) {
        commands_.OpenCalibration();
    } else {
        EnableCalibrationCommand();
    }
}

void TfrmGauge::EnableCalibrationCommand() {
    calibration_open_ = false;
    MenuCalibration->setEnabled(true);
}

void TfrmGauge::MenuStopClockClick() {
    // Ignored while a mission runs; no question is asked.
    if (MissionRunning()) return;
    state_.StopClockRequest = true;
    PollAtOnce();
}

// The help of the tab shown.
void TfrmGauge::SpeedButtonHelpClick() {
    // HelpTopicOf walks up from the current page's widget to the first one with a HelpTopic or
    // non-zero HelpContext property, else gives the contents page.
    help_->Show(HelpTopicOf(PageControl->currentWidget()));
}

void TfrmGauge::MenuHelpChmClick() {
    // Always the contents page, whatever tab is shown.
    help_->Show(QString::fromUtf8(kHelpContents));
}

void TfrmGauge::MenuAboutClick() {
    // Modal: exec returns only when the box closes, and the box lives on the stack until then.
    TAboutBox about(BuiltInAboutContents(), state_.ServiceMode, this);
    about.exec();
}

void TfrmGauge::SpeedButtonExitClick() {
    // close() goes through the window's normal close handling, as a close from the title bar does.
    close();
}

// Setting the clock of a running logger ends its mission: the user is always asked.
void TfrmGauge::ButtonSetClockClick() {
    // The question is put only when MissionRunning() is true, with No as the default; declining
    // queues nothing.
    if (MissionRunning() &&
        !Ask("Запись нового значения времени приведет к остановке процесса регистрации\n"
             "Вы действительно хотите остановить процесс?",
             false)) {
        return;
    }
    state_.SetClockRequest = true;
    PollAtOnce();
}

void TfrmGauge::ButtonMeasureClick() {
    // Ignored while a mission runs; the status tab shows its measuring state before the worker is
    // asked to convert.
    if (MissionRunning()) return;
    status_tab_->ShowMeasuring();
    state_.ConvertRequest = true;
    PollAtOnce();
}

// Picks one action from the tab and the mission state: status tab while idle opens start/stop;
// data tab always downloads; start/stop tab while idle asks whether to start (default Yes); any
// tab but data with a running mission asks whether to stop (default No).
void TfrmGauge::ButtonMainClick() {
    const GaugePage page = CurrentPage();
    const bool running = MissionRunning();
    if (page == GaugePage::Status && !running) {
        // Only leads to the start/stop tab.
        RequestPage(GaugePage::StartStop);
        ActivatePage(GaugePage::StartStop);
        start_tab_->SetPeriodFromLogger();
        state_.RefreshStartTab = true;
        PollAtOnce();
        return;
    }
    if (page == GaugePage::Data) {
        state_.DownloadRequest = true;
        PollAtOnce();
        return;
    }
    if (running) {
        // The questions are asked only when FlagAskNeed is set; otherwise the command acts at
        // once.
        if (state_.FlagAskNeed && !Ask("Вы действительно хотите остановить процесс?", false)) {
            return;
        }
        auto lock = state_.Lock();
        state_.StopMissionRequest = true;
        // The main button stays disabled once the request is queued, so repeated clicks cannot
        // queue it again.
        ButtonMain->setEnabled(false);
    } else {
        if (state_.FlagAskNeed && !Ask("Начать новый процесс регистрации?", true)) return;
        auto lock = state_.Lock();
        state_.StartMissionRequest = true;
        ButtonMain->setEnabled(false);
    }
    PollAtOnce();
}

void TfrmGauge::PageControlChange(GaugePage page) {
    // ActivePage is stored before the early return, so it follows every tab change, including
    // those the program makes.
    state_.ActivePage = page;
    if (activating_page_) return;  // a tab activated by the program itself
    state_.RefreshStartTab = true;
    ButtonMain->setText(MainButtonCaption(page));
    RequestPage(page);
    // Entering the data tab clears its log when the logger's memory reads as cleared under the
    // lock; entering the start/stop tab sets that tab up.
    if (page == GaugePage::Data) {
        bool cleared = false;
        {
            auto lock = state_.Lock();
            cleared = state_.MemoryCleared();
        }
        if (cleared) data_tab_->ClearLog();
    } else if (page == GaugePage::StartStop) {
        start_tab_->SetUp();
    }
    PollAtOnce();
}

void TfrmGauge::EditCommentChange() {
    // Each edit of the comment text signals a refresh.
    SignalRefreshEvents();
}

}  // namespace zmt2
