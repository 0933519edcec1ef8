#pragma once
// TfrmGauge, the main window of ZMT2. Its creation is the program's start-up: it reads
// the settings file into the shared record, places itself and starts the worker thread
// last; its close ends the worker first, then the adapter session, and saves its position.
//
// The window shows one logger (or one mission opened from a file) on three tabs (status,
// data, start/stop), offers every command on a toolbar and in the main menu, and talks to
// the worker only by posting requests in LoggerState. It implements the operations that
// the worker runs synchronised on the window thread (GaugeWindowSync); the worker reaches
// them only through WindowSync(), which carries each call over to the window thread.
//
// The commands whose windows and files other parts of the program own go through
// Commands(), which the program wires after creating the window.
#include <QMainWindow>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock/clock.h"
#include "platform/onewire/adapter_library.h"
#include "platform/profile/profile_file.h"
#include "zmt2/app/application.h"
#include "zmt2/app/confirmation.h"
#include "zmt2/app/gauge_commands.h"
#include "zmt2/app/gauge_window_bridge.h"
#include "zmt2/app/string_grid.h"
#include "zmt2/logger/gauge_window_sync.h"
#include "zmt2/logger/logger_state.h"
#include "zmt2/logger/micro_lan_thread.h"
#include "zmt2/settings/app_paths.h"

class QAction;
class QCloseEvent;
class QFrame;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace zmt2 {

class DataTab;
class HelpDesk;
class StartStopTab;
class StatusTab;

class TfrmGauge final : public QMainWindow, public GaugeWindowSync {
    Q_OBJECT

public:
    // Runs the start-up (FormCreate) and shows the window. `current_directory`: the
    // folder of ZMT2.ini and of the help folder (which, when missing there, is looked for
    // beside the program and in its installed data).
    TfrmGauge(LoggerState& state, platform::onewire::AdapterLibrary& library,
              platform::Clock& clock, const std::string& current_directory,
              QWidget* parent = nullptr);
    // Shuts down (FormClose) unless the window has been closed already.
    ~TfrmGauge() override;

    // The operations of the worker, here on the window thread.
    void LampRed() override;
    void LampYellow() override;
    void LampGreen() override;
    void LampGray() override;
    void ShowStatusBar(const FormCaptions& captions) override;
    void ShowStatusPanels(const FormCaptions& captions) override;
    void ShowStartTimes(const FormCaptions& captions) override;
    void EndOfCycle(FormCaptions& captions) override;
    void ShowCaption(const std::string& caption) override;
    StartTabValues ReadStartTab() override;
    DateTime SetStartDateLimits(DateTime min_date, DateTime max_date) override;
    void SetStartTime(DateTime time_of_day) override;
    StartPickers ReadStartPickers() override;
    void TableHistDiapasonFill() override;
    void FillEventMemo() override;
    void FillHistogramGrid() override;
    void FillLogGrid() override;
    std::string LogGridFirstTimeCell() override;
    void OpenGraph() override;
    void OpenHistogram() override;
    void OpenStatistics() override;
    void EnableGraphCommands() override;
    void EnableHistogramCommands() override;
    void EnableStatisticsCommand() override;

    // What the worker calls: the operations above, carried over to the window thread.
    GaugeWindowBridge& WindowSync() { return window_sync_; }

    // --- For the other parts of the program, on the window thread ---
    GaugeCommands& Commands() { return commands_; }
    // How start, stop and clock-setting questions are asked; by default in a message box.
    void SetConfirmation(Confirmation confirmation) { confirmation_ = std::move(confirmation); }
    // The comment lines (1 upper, 2 lower); "Комментарий" in the upper one means none.
    QString CommentText(int line) const;
    void SetCommentText(int line, const QString& text);
    // The log view: by minutes, or by date and time.
    bool MinutesView() const;
    // Checks "Дата, время" without refilling the log (a file's mission is shown by date).
    void CheckDateTimeView();
    void ClearEventMemo();
    // Asks the worker for the data tab and shows it, with the main button's "Считать".
    void ShowDataTab();
    // The status bar's text until the worker's next one.
    void ShowStatusText(const QString& text);
    // Wakes the graph and histogram windows (their titles or data changed).
    void SignalRefreshEvents();
    // Handles to the two refresh events, for the graph and the histogram window.
    platform::AutoResetEvent GrRefreshEvent() const;
    platform::AutoResetEvent HstRefreshEvent() const;
    // The help, opened by F1 in any window and by the help commands.
    HelpDesk& Help() { return *help_; }
    // ZMT2.ini, where the secondary windows keep their positions.
    const platform::profile::ProfileFile& Ini() const { return ini_; }
    // The log grid's selected rows, if any.
    std::optional<StringGrid::RowSpan> LogGridSelection() const;
    // The settings and calibration dialogs give their commands back when they close.
    void EnableSettingsCommands();
    void EnableCalibrationCommand();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // --- Layout (gauge_form.cpp) ---
    void BuildControls(QWidget& client);
    void FormCreate();
    void FormClose();
    void SetLampColour(const QColor& colour);
    void SavePosition();
    // Activates a tab from code: the page-change handler does not run, ActivePage follows.
    void ActivatePage(GaugePage page);
    GaugePage CurrentPage() const;
    void RequestPage(GaugePage page);
    void PollAtOnce();

    // --- Toolbar, menus and commands (gauge_form_commands.cpp) ---
    void BuildToolBar(QWidget& client);
    void BuildMainMenu();
    void SpeedButtonReadClick();
    void SpeedButtonLogToClipboardClick();
    void SpeedButtonHistToClipboardClick();
    void SpeedButtonGraphClick();
    void SpeedButtonHistClick();
    void SpeedButtonPrintClick();
    void SpeedButtonOpenClick();
    void SpeedButtonSaveClick();
    void SpeedButtonConfigClick();
    void SpeedButtonHelpClick();
    void SpeedButtonExitClick();
    void MenuStatisticsClick();
    void MenuStopClockClick();
    void MenuCalibrationClick();
    void MenuHelpChmClick();
    void MenuAboutClick();
    void ButtonSetClockClick();
    void ButtonMeasureClick();
    void ButtonMainClick();
    void PageControlChange(GaugePage page);
    void EditCommentChange();
    // The main button's caption on a tab: "Считать" on the data tab, else by the mission.
    QString MainButtonCaption(GaugePage page) const;
    bool MissionRunning() const;
    bool Ask(const char* question, bool default_yes);
    void SetGraphCommandsEnabled(bool enabled);
    void SetHistogramCommandsEnabled(bool enabled);

    LoggerState& state_;
    platform::onewire::AdapterLibrary& library_;
    platform::Clock& clock_;
    const AppPaths paths_;
    const platform::profile::ProfileFile ini_;
    GaugeCommands commands_;
    Confirmation confirmation_;
    HelpDesk* help_ = nullptr;
    QString status_text_;  // the program's own status bar text, under passing hints
    bool activating_page_ = false;
    bool calibration_open_ = false;

    QToolBar* ToolBar = nullptr;
    QToolButton* SpeedButtonGraph = nullptr;
    QToolButton* SpeedButtonHist = nullptr;
    QToolButton* SpeedButtonConfig = nullptr;
    QAction* MenuStatistics = nullptr;
    QAction* MenuGraph = nullptr;
    QAction* MenuHist = nullptr;
    QAction* MenuConfig = nullptr;
    QAction* MenuStopClock = nullptr;
    QAction* MenuCalibration = nullptr;
    QTabWidget* PageControl = nullptr;
    StatusTab* status_tab_ = nullptr;
    DataTab* data_tab_ = nullptr;
    StartStopTab* start_tab_ = nullptr;
    QLineEdit* EditComment1 = nullptr;
    QLineEdit* EditComment2 = nullptr;
    QPushButton* ButtonMain = nullptr;
    QFrame* PanelLamp = nullptr;
    QStatusBar* StatusBar = nullptr;

    GaugeWindowBridge window_sync_;
    std::unique_ptr<MicroLanThread> worker_;  // after window_sync_: it calls into it
    bool closed_ = false;
};

}  // namespace zmt2
