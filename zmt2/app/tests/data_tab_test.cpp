// The data tab filled from a mission in LoggerState as the worker would have it: the log
// views of both logger kinds, the histogram grid, the event memo and the copies.
#include "zmt2/app/data_tab.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <numeric>
#include <vector>

#include "zmt2/logger/text_format.h"
#include "zmt2/testing/qt_test_environment.h"
#include "zmt2/testing/sample_time_table.h"

namespace {

using zmt2::ChipKind;

using zmt2::StringGrid;

// Drives DataTab over a single LoggerState with no worker. Each test writes the mission fields
// directly and calls the fill methods itself. view_changes_ counts the OnViewChange calls.
class DataTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        tab_.OnViewChange = [this] { ++view_changes_; };
        // PrepareGrids runs before any test reads a grid. The histogram headings and its 64 rows
        // are checked without any fill call.
        tab_.PrepareGrids();
    }

    // `samples` samples of `period` minutes from 5 January 2017, 9:05: 23.5 °C, 24.5 °C,
    // ... and 45.6 %.
    void LoadMission(ChipKind chip_type, int samples, int period) {
        // Both the state's start fields (with the two-digit year 17) and the mission's encoded
        // FirstSampleTime are set. Sample i reads 23.5 + i, so sample 2 gives 25.5 and the rows
        // can be told apart.
        state_.ChipType = chip_type;
        state_.SampleRate = static_cast<std::uint16_t>(period);
        state_.MissionStartYear = 17;
        state_.MissionStartMonth = 1;
        state_.MissionStartDay = 5;
        state_.MissionStartHour = 9;
        state_.MissionStartMinute = 5;
        auto& mission = state_.Mission;
        mission.SampleCount = samples;
        mission.FirstSampleTime = zmt2::EncodeDateTime({2017, 1, 5, 9, 5});
        mission.SampleInterval = std::chrono::minutes(period);
        for (int i = 0; i < samples; ++i) {
            mission.Temperatures[static_cast<std::size_t>(i)] = 23.5f + static_cast<float>(i);
            mission.Humidities[static_cast<std::size_t>(i)] = 45.6f;
        }
    }
    // Row 0 returns the headings.
    QStringList Row(const StringGrid& grid, int row) const {
        QStringList cells;
        for (int col = 0; col < grid.ColCount(); ++col) cells << grid.Cell(col, row);
        return cells;
    }
    void Select(StringGrid& grid, int top, int left, int bottom, int right) {
        // Grid rows count the header as row 0, but the view's model indexes start at the first
        // data row, hence top - 1 and bottom - 1.
        grid.selectionModel()->select(QItemSelection(grid.model()->index(top - 1, left),
                                                     grid.model()->index(bottom - 1, right)),
                                      QItemSelectionModel::ClearAndSelect);
    }
    QString Copied(const char* action) {
        // The placeholder is set first, so a copy that writes nothing can be told apart from a
        // copy of an empty text.
        QGuiApplication::clipboard()->setText(QStringLiteral("(nothing copied)"));
        tab_.findChild<QAction*>(action)->trigger();
        return QGuiApplication::clipboard()->text();
    }

    zmt2::LoggerState state_;
    zmt2::DataTab tab_{state_, nullptr};
    int view_changes_ = 0;
};

// In each case, widths holds the design widths. Service mode shows two decimals. The minutes view
// shows the elapsed minutes, so with a 10-minute period the third row (sample 2) shows 20 and
// 25,5, while the date view shows 9:05 + 20 min = 09:25.
TEST_F(DataTabTest, LogViewsOfBothLoggerKinds) {
    struct Case {
        ChipKind chip_type;
        bool service_mode;
        bool minutes;
        std::vector<int> widths;
        QStringList headings;
        QStringList first_row;
        QString third_row_first_cells;
    };
    const Case cases[] = {
        {ChipKind::DS1923,
         false,
         false,
         {50, 39, 36, 36},
         {" Дата", " Время", " Темп.", " Влажн."},
         {"5.01.17", "09:05", "23,5", "45,6"},
         "5.01.17 09:25"},
        {ChipKind::DS1923,
         true,
         false,
         {50, 39, 36, 36},
         {" Дата", " Время", " Темп.", " Влажн."},
         {"5.01.17", "09:05", "23,50", "45,60"},
         "5.01.17 09:25"},
        {ChipKind::DS1923,
         true,
         true,
         {80, 41, 41},
         {" Время, мин.", " Темпер.", " Влажн."},
         {"0", "23,5", "45,6"},
         "20 25,5"},
        {ChipKind::DS1922L,
         false,
         false,
         {68, 50, 43},
         {" Дата", " Время", " Темп."},
         {"5 янв 2017", "09:05", "23,5"},
         "5 янв 2017 09:25"},
        {ChipKind::DS1922L,
         true,
         true,
         {80, 82},
         {" Время, мин.", " Температура"},
         {"0", "23,5"},
         "20 25,5"},
    };
    StringGrid& grid = tab_.LogGrid();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << zmt2::ProfileOf(c.chip_type).Name << " minutes " << c.minutes);
        LoadMission(c.chip_type, 3, 10);
        state_.ServiceMode = c.service_mode;
        // The second case clicks the date-and-time button again, and the count is still expected
        // to grow by exactly one.
        const int changes = view_changes_;
        tab_.findChild<QRadioButton*>(c.minutes ? "RadioButtonMinutes" : "RadioButtonDateTime")
            ->click();
        EXPECT_EQ(view_changes_, changes + 1);
        tab_.FillLogGrid();

        ASSERT_EQ(grid.ColCount(), static_cast<int>(c.widths.size()));
        // Three samples plus the header row give 4 rows.
        EXPECT_EQ(grid.RowCount(), 4);
        EXPECT_EQ(Row(grid, 0), c.headings);
        // The designed widths, each column widened to its texts in the font in use at
        // the expense of columns with room to spare (the window walk checks every text).
        int total = 0;
        for (int col = 0; col < grid.ColCount(); ++col) {
            total += grid.ColWidth(col);
            EXPECT_GE(grid.ColWidth(col), grid.fontMetrics().horizontalAdvance(c.headings[col]));
        }
        // Widening takes width only from columns with room to spare, so the total never falls
        // below the sum of the design widths.
        EXPECT_GE(total, std::accumulate(c.widths.begin(), c.widths.end(), 0));
        EXPECT_EQ(Row(grid, 1), c.first_row);
        EXPECT_EQ(grid.Cell(0, 3) + " " + grid.Cell(1, 3), c.third_row_first_cells);
    }
}

TEST_F(DataTabTest, AnEmptyMissionLeavesOnlyTheHeadings) {
    // Refilling with zero samples after three removes the old data rows, leaving only the header
    // and an empty first time cell.
    LoadMission(ChipKind::DS1922L, 3, 10);
    tab_.FillLogGrid();
    LoadMission(ChipKind::DS1922L, 0, 10);
    tab_.FillLogGrid();
    EXPECT_EQ(tab_.LogGrid().RowCount(), 1);
    EXPECT_EQ(tab_.LogGridFirstTimeCell(), "");
}

TEST_F(DataTabTest, ALogViewThatFollowedTheEndKeepsFollowingIt) {
    StringGrid& grid = tab_.LogGrid();
    LoadMission(ChipKind::DS1922L, 10, 1);
    // With 12 rows, row 2 is ten rows from the end, so the view does not count as following the
    // end.
    tab_.FillLogGrid();
    grid.SelectRow(2);
    LoadMission(ChipKind::DS1922L, 12, 1);
    tab_.FillLogGrid();
    EXPECT_EQ(grid.Row(), 2);  // looked at the beginning: stays there

    grid.SelectRow(10);  // within the last four rows once the log has grown
    LoadMission(ChipKind::DS1922L, 13, 1);
    tab_.FillLogGrid();
    EXPECT_EQ(grid.Row(), 13);
}

// Rows 1 to 63 hold 2-degree bins, so row 63 is bin 62 and starts 124 degrees above the first bin.
// That gives 84 for the ranges starting at -40 and 124 for the range starting at 0.
TEST_F(DataTabTest, HistogramLabelsByLoggerType) {
    const struct {
        ChipKind chip_type;
        const char* first;
        const char* last;
    } cases[] = {{ChipKind::DS1922L, "-40...-38,1", "84...85,9"},
                 {ChipKind::DS1922T, "0...1,9", "124...125,9"},
                 {ChipKind::Family21, "-40...-38,1", "84...85,9"}};
    StringGrid& grid = tab_.HistGrid();
    EXPECT_EQ(Row(grid, 0), QStringList({"Диапазон", "Кол-во"}));
    ASSERT_EQ(grid.RowCount(), 64);
    for (const auto& c : cases) {
        state_.ChipType = c.chip_type;
        tab_.TableHistDiapasonFill();
        EXPECT_EQ(grid.Cell(0, 1), QString::fromUtf8(c.first));
        EXPECT_EQ(grid.Cell(0, 63), QString::fromUtf8(c.last));
    }
}

// The selected row is the first bin with the highest count, plus 1. Bins 10 and 20 both hold 7, so
// bin 10 is chosen and row 11 is selected. With zero samples every count shows 0 and row 1 is
// selected.
TEST_F(DataTabTest, HistogramScrollsToTheFirstFullestBin) {
    const struct {
        ChipKind chip_type;
        std::vector<std::pair<int, int>> counts;  // bin, count
        int samples;
        int selected_row;
    } cases[] = {
        {ChipKind::DS1922L, {{10, 7}, {20, 7}, {30, 3}}, 17, 11},  // a tie selects the lower bin
        {ChipKind::DS1922L, {{0, 5}, {1, 4}}, 9, 1},
        {ChipKind::DS1923, {{3, 9}}, 9, 4},     // the DS1923's wider context stops at the first row
        {ChipKind::DS1922L, {{62, 2}}, 2, 63},  // and at the last
        {ChipKind::DS1922L, {{40, 8}}, 0, 1},   // no samples: every count is 0
    };
    StringGrid& grid = tab_.HistGrid();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected_row);
        LoadMission(c.chip_type, c.samples, 1);
        // LoadMission leaves the histogram alone, so it is zeroed to remove the counts left over
        // from the previous case.
        state_.Mission.Histogram.fill(0);
        for (const auto& [bin, count] : c.counts) {
            state_.Mission.Histogram[static_cast<std::size_t>(bin)] =
                static_cast<std::uint16_t>(count);
        }
        tab_.FillHistogramGrid();
        EXPECT_EQ(grid.Row(), c.selected_row);
        const int first = c.counts.front().first;
        // Checks the count in the row of the first listed bin. It also checks that a row with no
        // count shows 0: row 63 when that bin is 0, and row 1 otherwise.
        EXPECT_EQ(grid.Cell(1, first + 1),
                  QString::number(c.samples > 0 ? c.counts.front().second : 0));
        EXPECT_EQ(grid.Cell(1, first == 0 ? 63 : 1), "0");
    }
}

TEST_F(DataTabTest, EventMemoOfAFamily21Mission) {
    LoadMission(ChipKind::Family21, 5, 10);
    state_.LowAlarmT = -5;
    state_.HighAlarmT = 25;
    auto& raw = state_.Mission.AlarmLogRaw;
    // Low: from sample 1, one sample long. High: from sample 3, two samples long; the
    // second high record ends the list with a start number of 0.
    raw[0] = 1;
    raw[3] = 1;
    raw[48] = 3;
    raw[51] = 2;
    raw[56] = 0;
    raw[59] = 9;
    // With a 10-minute period, start number n falls at 9:05 + (n - 1) × 10 min, and L samples stop
    // L - 1 periods later. So high start 3 gives 9:25, and length 2 gives 9:35.
    tab_.FillEventMemo();

    EXPECT_EQ(tab_.Memo().toPlainText(),
              "          <-5 °C:\n"
              "Старт 05.01.2017 9:05\n"
              "Стоп   05.01.2017 9:05\n"
              "          >25 °C:\n"
              "Старт 05.01.2017 9:25\n"
              "Стоп   05.01.2017 9:35\n");
    const auto& mission = state_.Mission;
    EXPECT_EQ(mission.LowEventCount, 1);
    EXPECT_EQ(mission.HighEventCount, 1);
    EXPECT_DOUBLE_EQ(mission.HighEventStart[0], zmt2::EncodeDateTime({2017, 1, 5, 9, 25}));
    EXPECT_DOUBLE_EQ(mission.HighEventStop[0], zmt2::EncodeDateTime({2017, 1, 5, 9, 35}));
    EXPECT_FALSE(tab_.findChild<QGroupBox*>("GroupBoxEvents")->isHidden());

    // Twelve events at most, and none without samples.
    for (int j = 0; j < 13; ++j) raw[static_cast<std::size_t>(4 * j)] = 1;
    tab_.FillEventMemo();
    EXPECT_EQ(state_.Mission.LowEventCount, 12);
    // With SampleCount 0 the memo stays empty, whatever the raw log holds.
    state_.Mission.SampleCount = 0;
    tab_.FillEventMemo();
    EXPECT_EQ(tab_.Memo().toPlainText(), "");
}

// Hiding the events group moves the histogram box up from y 80 to y 2 and makes it 80 pixels
// taller, 145 to 225. In both layouts the grid is 57 less than its box: 145 - 57 = 88.
TEST_F(DataTabTest, ADs1923HasNoEventsGroupAndATallerHistogram) {
    LoadMission(ChipKind::DS1923, 5, 10);
    tab_.FillEventMemo();
    EXPECT_TRUE(tab_.findChild<QGroupBox*>("GroupBoxEvents")->isHidden());
    EXPECT_EQ(tab_.findChild<QGroupBox*>("GroupBoxHist")->geometry(), QRect(211, 2, 185, 225));
    EXPECT_EQ(tab_.HistGrid().height(), 225 - 57);

    LoadMission(ChipKind::DS1922L, 5, 10);
    tab_.FillEventMemo();
    EXPECT_FALSE(tab_.findChild<QGroupBox*>("GroupBoxEvents")->isHidden());
    EXPECT_EQ(tab_.findChild<QGroupBox*>("GroupBoxHist")->geometry(), QRect(211, 80, 185, 145));
    EXPECT_EQ(tab_.HistGrid().height(), 88);
}

TEST_F(DataTabTest, CopiesGridSelectionsAndTheMemoSelection) {
    LoadMission(ChipKind::DS1922L, 3, 10);
    tab_.FillLogGrid();
    StringGrid& log = tab_.LogGrid();
    // Each row ends in CR LF, even when a single cell is copied.
    Select(log, 2, 1, 2, 1);
    EXPECT_EQ(Copied("MenuItemCopyLog"), "09:15\r\n");
    Select(log, 1, 0, 2, 1);
    EXPECT_EQ(Copied("MenuItemCopyLog"), "5 янв 2017\t09:05\r\n5 янв 2017\t09:15\r\n");
    EXPECT_EQ(tab_.findChild<QAction*>("MenuItemCopyLog")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_C));

    tab_.FillHistogramGrid();
    Select(tab_.HistGrid(), 1, 0, 1, 1);
    // The first histogram row holds a count of 0, because FillHistogramGrid ran on this mission's
    // untouched counts.
    EXPECT_EQ(Copied("MenuItemCopyHist"), "-40...-38,1\t0\r\n");

    QPlainTextEdit& memo = tab_.Memo();
    memo.setPlainText(QStringLiteral("first line\nsecond line"));
    const auto press_ctrl_c = [&memo] {
        QGuiApplication::clipboard()->setText(QStringLiteral("(nothing copied)"));
        QKeyEvent key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
        QCoreApplication::sendEvent(&memo, &key);
        return QGuiApplication::clipboard()->text();
    };
    // With no selection, Ctrl+C still replaces the placeholder, with an empty text.
    EXPECT_EQ(press_ctrl_c(), "");
    memo.selectAll();
    // Line breaks are copied as CR LF, with none after the last line.
    EXPECT_EQ(press_ctrl_c(), "first line\r\nsecond line");
}

// Every period of the loggers over a full mission, in both views: sample i shows the
// first sample's minute plus i periods.
class LogGridTimes : public DataTabTest, public ::testing::WithParamInterface<int> {};

TEST_P(LogGridTimes, EverySampleOnItsMinute) {
    namespace table = zmt2::testing;
    StringGrid& grid = tab_.LogGrid();
    int wrong = 0;
    // GetParam() is the first period of a block, and every period up to BlockEnd is checked over a
    // full mission in both views.
    for (int period = GetParam(); period < table::BlockEnd(GetParam()); ++period) {
        LoadMission(ChipKind::DS1922L, zmt2::kMaxSamples, period);
        ASSERT_EQ(state_.Mission.FirstSampleTime, table::ToDateTime(table::kFirstSample));
        for (const bool minutes : {false, true}) {
            tab_.findChild<QRadioButton*>(minutes ? "RadioButtonMinutes" : "RadioButtonDateTime")
                ->click();
            tab_.FillLogGrid();
            for (int i = 0; i < zmt2::kMaxSamples; ++i) {
                const auto expected = table::ExpectedTime(period, i);
                const QString shown = minutes ? grid.Cell(0, i + 1)
                                              : grid.Cell(0, i + 1) + "\t" + grid.Cell(1, i + 1);
                const QString want = minutes
                                         ? QString::number(i * period)
                                         : QString::fromStdString(table::DayMonthYear(expected) +
                                                                  "\t" + table::HhMm(expected));
                // Only the first three mismatches are reported, to keep the output short. The
                // total is checked once all periods are done.
                if (shown != want && ++wrong <= 3) {
                    ADD_FAILURE() << "period " << period << ", sample " << i << ": "
                                  << shown.toStdString() << ", expected " << want.toStdString();
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Makes one test instance per block of periods, each named by PeriodBlockName.
INSTANTIATE_TEST_SUITE_P(Periods, LogGridTimes, zmt2::testing::kPeriodBlocks,
                         zmt2::testing::PeriodBlockName);

}  // namespace
