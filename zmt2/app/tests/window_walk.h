/*
 * ClippedTexts walks every visible child of a window and compares each text's needed width with
 * its control's width, or checks whether it runs under a sibling. WindowWalk builds the whole
 * program in a given folder, around an emulated DS1923 on an adapter library that shares one
 * virtual clock. Run drives the program from sight to sight. Before each sight it serves events
 * until the shared LoggerState shows the work is done, then hands the windows to the caller's
 * look. Construct the walk with an empty folder and call Run once.
 */
#pragma once
// Every window of the program with what it shows in use: the main window on each tab with
// an emulated DS1923 on the line, and with missions of each logger kind opened from
// files in both log views; the settings, calibration and about dialogs; the graph,
// histogram and statistics windows; the help. The walk stops at each sight and hands the
// windows to look at to the test; `ClippedTexts` names every label, button, group and
// grid heading whose text does not fit.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/library_factory.h"
#include "test_folder.h"
#include "zmt2/app/about_box.h"
#include "zmt2/app/dialog_commands.h"
#include "zmt2/app/form_controls.h"
#include "zmt2/app/gauge_command_handlers.h"
#include "zmt2/app/gauge_form.h"
#include "zmt2/app/help_desk.h"
#include "zmt2/app/help_window.h"
#include "zmt2/app/string_grid.h"
#include "zmt2/calibration/calibr_form.h"
#include "zmt2/files/tests/scripted_dialogs.h"
#include "zmt2/testing/qt_test_environment.h"

namespace zmt2::testing {

// "Name: text (needs N pixels, has M)" for each text of `window` that is cut.
inline std::vector<std::string> ClippedTexts(const QWidget& window) {
    // Collects one line per problem, in the order the widgets are visited.
    std::vector<std::string> clipped;
    const auto report = [&](const QWidget& widget, const QString& text, int needed, int has) {
        // Only a text wider than its room is reported.
        if (needed <= has) return;
        clipped.push_back(widget.objectName().toStdString() + ": \"" + text.toStdString() +
                          "\" (needs " + std::to_string(needed) + " pixels, has " +
                          std::to_string(has) + ")");
    };
    // A text that runs under a neighbour is cut as well.
    const auto reach = [&](const QWidget& widget, const QString& text, int needed) {
        // The extent spans from the widget's left edge as far as the text needs. For example, a
        // label at x 10 that is 100 wide with a text needing 140 covers 10..150.
        const QRect extent(widget.pos(), QSize(needed, widget.height()));
        for (const QObject* object : widget.parentWidget()->children()) {
            const auto* other = qobject_cast<const QWidget*>(object);
            // Skips non-widgets, the widget itself, separate windows, hidden widgets and anything
            // outside the extent. It also skips whatever overlaps the widget's own left part,
            // which is the widget shrunk by half the needed width. In the example that part is
            // 10..40, so a sibling at 120..200 is reported and an enclosing frame is not.
            if (other == nullptr || other == &widget || other->isWindow() ||
                !other->isVisibleTo(&window) || !other->geometry().intersects(extent) ||
                other->geometry().intersects(widget.geometry().adjusted(0, 0, -needed / 2, 0))) {
                continue;  // not a neighbour the text runs into (a frame around it, say)
            }
            clipped.push_back(widget.objectName().toStdString() + ": \"" + text.toStdString() +
                              "\" runs into " + other->objectName().toStdString());
        }
    };
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // Hidden or zero-width widgets are left out.
        if (!widget->isVisibleTo(&window) || widget->width() == 0) continue;
        const QFontMetrics metrics = widget->fontMetrics();
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            // Only labels that are not empty and not word-wrapped are measured.
            if (!label->text().isEmpty() && !label->wordWrap()) {
                report(*label, label->text(), label->sizeHint().width(), label->width());
                reach(*label, label->text(), label->sizeHint().width());
            }
        } else if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
            const int margin =
                button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            // The '&' only marks the mnemonic and is not drawn, so it is dropped before measuring.
            // The button needs the text's advance plus a style margin on each side.
            const QString text = QString(button->text()).remove(QLatin1Char('&'));
            report(*button, text, metrics.horizontalAdvance(text) + 2 * margin, button->width());
        } else if (const auto* box = qobject_cast<const QAbstractButton*>(widget);
                   box && !qobject_cast<const QToolButton*>(widget)) {
            report(*box, box->text(), box->sizeHint().width(), box->width());
            reach(*box, box->text(), box->sizeHint().width());
        } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
            report(*group, group->title(), GroupTitleWidth(*group), group->width());
        } else if (const auto* grid = dynamic_cast<const StringGrid*>(widget)) {
            const QHeaderView& header = *grid->horizontalHeader();
            const int header_margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin);
            const int cell_margin =
                grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
            // For each column, row 0 is measured with the header's font and margins. Rows 1 to 49
            // are measured with the grid's font, using the focus-frame margin plus one on each
            // side. Rows after 49 are not checked.
            for (int col = 0; col < grid->ColCount(); ++col) {
                const int width = grid->ColWidth(col);
                report(
                    *grid, grid->Cell(col, 0),
                    header.fontMetrics().horizontalAdvance(grid->Cell(col, 0)) + 2 * header_margin,
                    width);
                for (int row = 1; row < std::min(grid->RowCount(), 50); ++row) {
                    report(*grid, grid->Cell(col, row),
                           metrics.horizontalAdvance(grid->Cell(col, row)) + 2 * cell_margin,
                           width);
                }
            }
        }
    }
    return clipped;
}

// The program's windows, one sight after another.
class WindowWalk {
public:
    // One sight: its name and the windows to look at.
    using Look = std::function<void(const std::string& sight, std::vector<QWidget*> windows)>;

    // The folder must not already hold a "Help" entry; create_directory_symlink throws if the link
    // cannot be made.
    explicit WindowWalk(const std::filesystem::path& folder) : folder_(folder) {
        std::filesystem::create_directory_symlink(ZMT2_HELP_FOLDER, folder_ / "Help");
    }

    void Run(const Look& look) {
        // The emulated logger and the form both run on clock_, so time in the program is the
        // virtual clock's.
        platform::onewire::LibraryOptions options;
        options.emulate = {"ds1923"};
        options.clock = &clock_;
        library_ = platform::onewire::MakeAdapterLibrary(options);
        form_ = std::make_unique<TfrmGauge>(state_, *library_, clock_, folder_.string());
        auto dialogs = std::make_unique<files::testing::ScriptedDialogs>();
        // A raw pointer is kept before ownership moves into the handlers, so the walk can queue
        // the file names the scripted open dialog hands out.
        dialogs_ = dialogs.get();
        handlers_ =
            new GaugeCommandHandlers(*form_, state_, clock_, folder_.string(), std::move(dialogs));
        WireDialogCommands(*form_, state_);
        // State is read under its lock, since the form's worker writes it. The wait ends once the
        // logger is present, no download is pending and the status panel has text.
        ASSERT_TRUE(ServeEventsUntil([this] {
            auto lock = state_.Lock();
            return state_.CurrentDevice.Present && !state_.DownloadRequest &&
                   !Find<QLabel>("PanelStatus").text().isEmpty();
        }));

        auto& pages = Find<QTabWidget>("PageControl");
        look("status tab, DS1923", {Main()});
        // Tab 2 is the start/stop tab; the sight waits until its pending refresh has been served.
        pages.setCurrentIndex(2);
        ASSERT_TRUE(ServeEventsUntil([this] { return !state_.RefreshStartTab; }));
        look("start/stop tab", {Main()});

        const std::filesystem::path fixtures = ZMT2_FILES_FIXTURES;
        // Each file is queued, then opened through the open button, which takes it. It is shown in
        // both log views, waiting for the data views to be rebuilt each time: six sights in all.
        for (const char* file : {"ds1923_midnight.zmt", "ds1922l_comments.zmt", "period_47.zmt"}) {
            dialogs_->Files.push_back((fixtures / file).string());
            Find<QToolButton>("SpeedButtonOpen").click();
            for (const char* view : {"RadioButtonDateTime", "RadioButtonMinutes"}) {
                Find<QRadioButton>(view).click();
                ASSERT_TRUE(ServeEventsUntil([this] { return !state_.DataViewsStale; }));
                look(std::string("data tab, ") + file + ", " + view, {Main()});
            }
        }

        form_->Commands().OpenGraph();
        form_->Commands().OpenHistogram();
        form_->Commands().OpenStatistics();
        form_->Commands().OpenSettings();
        // The about box gets the form as its parent and is deleted explicitly at the end. The
        // calibration window has no parent and deletes itself when closed.
        auto* about = new TAboutBox(BuiltInAboutContents(), true, form_.get());
        auto* calibration =
            new TfrmCalibr(state_, platform::profile::ProfileFile(folder_ / "ZMT2.ini"));
        calibration->setAttribute(Qt::WA_DeleteOnClose);
        form_->Help().Show("mission.html");
        about->show();
        calibration->show();
        // The settings window is found among the top-level widgets by its object name, frmConfig.
        QWidget* settings = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == "frmConfig") settings = window;
        }
        ASSERT_NE(settings, nullptr);
        ASSERT_NE(handlers_->Graph(), nullptr);
        ASSERT_NE(handlers_->Histogram(), nullptr);
        ASSERT_NE(handlers_->Statistics(), nullptr);
        // The condition never holds, so events are served for the whole limit of 20.
        ServeEventsUntil([] { return false; }, 20);  // the charts draw
        look("secondary windows",
             {handlers_->Graph(), handlers_->Histogram(), handlers_->Statistics(), settings, about,
              calibration, form_->Help().Window()});
        // Closing the calibration window also deletes it, because of WA_DeleteOnClose.
        for (QWidget* window : {static_cast<QWidget*>(handlers_->Graph()),
                                static_cast<QWidget*>(handlers_->Histogram()),
                                static_cast<QWidget*>(handlers_->Statistics()), settings,
                                static_cast<QWidget*>(calibration)}) {
            window->close();
        }
        delete about;
    }

    QWidget* Main() const { return form_.get(); }
    // Throws instead of returning null, so a missing control ends the walk with its name. This
    // also holds inside the wait conditions that call it.
    template <typename T>
    T& Find(const char* name) {
        T* found = form_->findChild<T*>(QString::fromUtf8(name));
        if (found == nullptr) throw std::runtime_error(std::string("no control ") + name);
        return *found;
    }

private:
    // Members are destroyed in reverse order. form_ is declared after clock_, library_ and state_,
    // which it was built from, so it goes before them.
    const std::filesystem::path folder_;
    platform::VirtualClock clock_;
    std::unique_ptr<platform::onewire::AdapterLibrary> library_;
    LoggerState state_;
    std::unique_ptr<TfrmGauge> form_;  // its worker ends before the rest goes
    files::testing::ScriptedDialogs* dialogs_ = nullptr;
    GaugeCommandHandlers* handlers_ = nullptr;
};

}  // namespace zmt2::testing
