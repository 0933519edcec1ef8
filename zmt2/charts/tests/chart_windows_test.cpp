// The three windows on Qt's offscreen platform, driven as the user and the worker drive
// them: fills from LoggerState, refresh events, mouse zoom, pan and pop-up menu, the
// statistics range controls, and what they keep in ZMT2.ini.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QtCharts/QChartView>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/profile/profile_file.h"
#include "platform/sync/auto_reset_event.h"
#include "zmt2/charts/chart_output.h"
#include "zmt2/charts/graphic_form.h"
#include "zmt2/charts/hist_form.h"
#include "zmt2/charts/statistics_form.h"
#include "zmt2/logger/text_format.h"

namespace zmt2::charts {
namespace {

using zmt2::ChipKind;

namespace fs = std::filesystem;
using platform::profile::ProfileFile;

// Reduces a curve to its colour sequence, so a test can check the range colouring of a whole curve
// in one expectation.
std::vector<RangeColour> ColoursOf(const std::vector<CurvePoint>& points) {
    std::vector<RangeColour> colours;
    for (const CurvePoint& point : points) colours.push_back(point.Colour);
    return colours;
}

// Processes window events until `done` holds (timers fire meanwhile).
void ServeEventsUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

class ChartWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override {
        // A QPointer reads null once Qt has destroyed its window, and deleting a null pointer does
        // nothing, so a window already released on close is not deleted a second time.
        for (const QPointer<QWidget>& window : windows_) delete window.data();
        // Removing the directory after the windows are gone takes away whatever they wrote to
        // ZMT2.ini on destruction.
        fs::remove_all(dir_);
    }

    // A mission of one sample an hour from 5 January 2017, 9:05.
    void LoadMission(ChipKind chip_type, const std::vector<float>& temperatures, int low, int high,
                     const std::vector<float>& humidities = {}) {
        // Every field below is written while the lock object is alive, and it is released only
        // when the function returns.
        const auto lock = state_.Lock();
        state_.ChipType = chip_type;
        state_.LowAlarmT = low;
        state_.HighAlarmT = high;
        MissionData& mission = state_.Mission;
        mission.SampleCount = static_cast<int>(temperatures.size());
        // The samples go into the start of the existing arrays. An empty humidity list leaves
        // Humidities as they were.
        std::copy(temperatures.begin(), temperatures.end(), mission.Temperatures.begin());
        std::copy(humidities.begin(), humidities.end(), mission.Humidities.begin());
        mission.FirstSampleTime = kStart;
        mission.SampleInterval = std::chrono::hours(1);
        // Histogram classes are two degrees wide from -40, and the cast truncates toward zero: 20
        // goes to class (20 + 40) / 2 = 30, 0 to class 20, -15 to 25 / 2 = 12 and 4 to 22.
        for (const float t : temperatures) {
            ++mission.Histogram[static_cast<std::size_t>((static_cast<int>(t) + 40) / 2)];
        }
    }

    // The lambda reads comments_ each time it is called, so a window sees the comments as they
    // stand at that moment.
    ChartSettings Settings() {
        return {ini_, [this] { return comments_; }};
    }

    template <typename Window>
    Window* Keep(Window* window) {
        windows_.emplace_back(window);
        return window;
    }
    // The two windows share state_ but each has its own refresh event, so setting one event
    // redraws only its own window.
    TfrmGraphic* OpenGraph() { return Keep(new TfrmGraphic(state_, gr_refresh_, Settings())); }
    TfrmHist* OpenHist() { return Keep(new TfrmHist(state_, hst_refresh_, Settings())); }

    // Matches the date line the tests expect in titles, "5 января 2017, 9:05".
    static inline const DateTime kStart = EncodeDateTime({2017, 1, 5, 9, 5, 0, 0});

    LoggerState state_;
    platform::AutoResetEvent gr_refresh_{"GrRefreshEvent"};
    platform::AutoResetEvent hst_refresh_{"HstRefreshEvent"};
    // The placeholder first comment and the empty second comment add no title lines, so the graph
    // title is the date line alone.
    HeaderComments comments_{"Комментарий", ""};
    fs::path dir_ = fs::temp_directory_path() /
                    ("zmt2_charts_windows_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Declared after dir_, so the path it is built from already holds this test's directory.
    ProfileFile ini_{dir_ / "ZMT2.ini"};
    std::vector<QPointer<QWidget>> windows_;
};

// Against 5..25, the samples 20, 26, 24, 4, 10 give nine points, because each threshold crossing
// adds one: 20 G, 25 G, 26 R, 25 R, 24 G, 5 G, 4 B, 5 B, 10 G.
TEST_F(ChartWindowsTest, GraphOfADs1923DrawsHumidityAndDewPointBehindCheckBoxes) {
    LoadMission(ChipKind::DS1923, {20, 26, 24, 4, 10}, 5, 25, {50, 60, 70, 80, 0});
    TfrmGraphic* graph = OpenGraph();
    const GraphData& shown = graph->Shown();
    EXPECT_EQ(ColoursOf(shown.Temperature),
              (std::vector<RangeColour>{RangeColour::Green, RangeColour::Green, RangeColour::Red,
                                        RangeColour::Red, RangeColour::Green, RangeColour::Green,
                                        RangeColour::Blue, RangeColour::Blue, RangeColour::Green}));
    EXPECT_TRUE(shown.HumidityOnRightAxis);
    EXPECT_EQ(shown.Humidity.size(), 5u);
    ASSERT_EQ(shown.DewPoint.size(), 5u);
    EXPECT_EQ(shown.DewPoint.back().Y, 0.0);  // no humidity, no dew point
    EXPECT_EQ(shown.LeftAxis, (AxisLimits{0, 30}));
    EXPECT_EQ(graph->TitleLines(), std::vector<std::string>{"5 января 2017, 9:05"});

    auto* humidity = graph->findChild<QCheckBox*>("CheckBoxHumidity");
    auto* temperature = graph->findChild<QCheckBox*>("CheckBoxTemperature");
    ASSERT_TRUE(humidity && temperature);
    EXPECT_TRUE(humidity->isVisibleTo(graph));
    // Turning both boxes off removes the humidity and temperature curves and frees the right axis,
    // but the dew point curve stays.
    humidity->click();
    temperature->click();
    EXPECT_TRUE(graph->Shown().Humidity.empty());
    EXPECT_FALSE(graph->Shown().HumidityOnRightAxis);
    EXPECT_TRUE(graph->Shown().Temperature.empty());
    EXPECT_EQ(graph->Shown().DewPoint.size(), 5u);

    // Another logger type draws its temperature whatever the boxes said.
    LoadMission(ChipKind::DS1922L, {20, 26}, 5, 25);
    // The window reloads from the state only when its event is set and the timer ticks. The two
    // samples 20 and 26 then give three points, with the crossing at 25 in between.
    gr_refresh_.Set();
    graph->TimerTick();
    EXPECT_FALSE(humidity->isVisibleTo(graph));
    EXPECT_TRUE(temperature->isChecked());
    EXPECT_EQ(graph->Shown().Temperature.size(), 3u);
    EXPECT_TRUE(graph->Shown().DewPoint.empty());
}

// In file view mode, a threshold change reaches a window only through that window's own event.
TEST_F(ChartWindowsTest, ThresholdChangeInFileModeRedrawsBothWindowsOnTheirEvents) {
    state_.FileViewMode = true;
    LoadMission(ChipKind::DS1922L, {-15, 0, 15}, -10, 30);
    TfrmGraphic* graph = OpenGraph();
    TfrmHist* hist = OpenHist();
    EXPECT_EQ(ColoursOf(graph->Shown().Temperature),
              (std::vector<RangeColour>{RangeColour::Blue, RangeColour::Blue, RangeColour::Green,
                                        RangeColour::Green}));
    EXPECT_EQ(hist->Bars()[20].Colour, RangeColour::Green);  // 0...1,9

    {
        const auto lock = state_.Lock();
        state_.LowAlarmT = 5;
        state_.HighAlarmT = 10;
    }
    // These ticks come without the events, so both windows must still show the curve coloured
    // against -10..30: -15 B, -10 B, 0 G, 15 G.
    graph->TimerTick();
    hist->TimerTick();
    EXPECT_EQ(graph->Shown().Temperature.size(), 4u) << "redrawn without the event";
    EXPECT_EQ(hist->Bars()[20].Colour, RangeColour::Green);

    gr_refresh_.Set();
    hst_refresh_.Set();
    graph->TimerTick();
    hist->TimerTick();
    // Against 5..10, the samples become -15 B, 0 B, then the crossing at 5 B, the crossing at 10 G
    // and 15 R.
    EXPECT_EQ(ColoursOf(graph->Shown().Temperature),
              (std::vector<RangeColour>{RangeColour::Blue, RangeColour::Blue, RangeColour::Blue,
                                        RangeColour::Green, RangeColour::Red}));
    // The class 0...1,9 ends below 5 and turns blue, and the class 12...13,9 lies above 10 and
    // turns red.
    EXPECT_EQ(hist->Bars()[20].Colour, RangeColour::Blue);
    EXPECT_EQ(hist->Bars()[26].Colour, RangeColour::Red);  // 12...13,9
}

TEST_F(ChartWindowsTest, MouseZoomThenScrollBarKeepsTheWidthAndAClickUndoes) {
    // 48 samples one hour apart give a data span of 47 hours.
    LoadMission(ChipKind::DS1922L, std::vector<float>(48, 20.0f), 5, 25);
    TfrmGraphic* graph = OpenGraph();
    graph->resize(800, 500);
    graph->show();
    QChartView& view = graph->ChartView();
    // Waits until layout has given the plot area its real width, because pixel positions taken
    // before that would not match the chart.
    ServeEventsUntil([&] { return view.chart()->plotArea().width() > 500; });
    // The plot area in viewport pixels, where the simulated mouse events are aimed.
    const QRect plot = view.mapFromScene(view.chart()->plotArea()).boundingRect();
    auto* scroll_bar = graph->findChild<QScrollBar*>("ScrollBarTime");
    ASSERT_TRUE(scroll_bar);
    EXPECT_FALSE(scroll_bar->isVisible());

    // Dragging from a quarter to a half of the plot width zooms into a quarter of the data span.
    const QPoint from(plot.left() + plot.width() / 4, plot.center().y());
    const QPoint to(plot.left() + plot.width() / 2, plot.center().y());
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view.viewport(), to);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
    ASSERT_TRUE(graph->TimeAxis().IsZoomed());
    const double width = graph->TimeAxis().Visible().Span();
    EXPECT_NEAR(width, graph->TimeAxis().Data()->Span() / 4, 0.01);
    EXPECT_TRUE(scroll_bar->isVisible());
    // The scroll bar shows the start of the visible window as a percentage of the data span, so a
    // start at one quarter reads about 25.
    EXPECT_NEAR(scroll_bar->value(), 25, 1);

    // Scrolling keeps the visible width and moves only the start: 60 puts it at 60 % of the span
    // past kStart.
    scroll_bar->setValue(60);
    EXPECT_NEAR(graph->TimeAxis().Visible().Span(), width, 1e-9);
    EXPECT_NEAR(graph->TimeAxis().Visible().Minimum,
                kStart + graph->TimeAxis().Data()->Span() * 0.6, 1e-9);
    // Once scrolled, the title's last line follows the visible start instead of the first sample.
    EXPECT_NE(graph->TitleLines().back(), "5 января 2017, 9:05");

    // A press and release at the same point, with no drag in between, undoes the zoom and hides
    // the scroll bar.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, to);
    EXPECT_FALSE(graph->TimeAxis().IsZoomed());
    EXPECT_FALSE(scroll_bar->isVisible());
    EXPECT_EQ(graph->TitleLines().back(), "5 января 2017, 9:05");
}

TEST_F(ChartWindowsTest, RightClickOpensThePopupMenuButARightDragPans) {
    LoadMission(ChipKind::DS1922L, std::vector<float>(24, 20.0f), 5, 25);
    TfrmGraphic* graph = OpenGraph();
    graph->resize(800, 500);
    graph->show();
    QChartView& view = graph->ChartView();
    ServeEventsUntil([&] { return view.chart()->plotArea().width() > 500; });
    const QPoint centre = view.mapFromScene(view.chart()->plotArea().center());
    auto* menu = graph->findChild<QMenu*>("PopupMenu");
    ASSERT_TRUE(menu);

    // A right-button drag of 100 pixels pans the chart instead of opening the menu.
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, centre);
    QTest::mouseMove(view.viewport(), centre + QPoint(100, 0));
    QTest::mouseRelease(view.viewport(), Qt::RightButton, {}, centre + QPoint(100, 0));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_LT(graph->TimeAxis().Visible().Minimum, kStart) << "the content moved right";

    // A right click without movement opens the pop-up menu.
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, centre);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

TEST_F(ChartWindowsTest, ChartCopyCarriesABitmapAndSvg) {
    LoadMission(ChipKind::DS1922L, {20, 26, 24}, 5, 25);
    TfrmGraphic* graph = OpenGraph();
    // The copied data holds a bitmap image and SVG text under kSvgMimeType.
    const auto pictures = ChartPictures(graph->ChartView());
    EXPECT_TRUE(pictures->hasImage());
    EXPECT_TRUE(pictures->data(kSvgMimeType).contains("<svg"));
}

TEST_F(ChartWindowsTest, ClosingKeepsTheGeometryAndSaysSo) {
    LoadMission(ChipKind::DS1922L, {20}, 5, 25);
    TfrmGraphic* graph = OpenGraph();
    int closed = 0;
    // Counts emissions of Closed, which must fire exactly once per close.
    QObject::connect(graph, &TfrmGraphic::Closed, [&] { ++closed; });
    graph->resize(600, 400);
    graph->move(30, 40);
    graph->close();
    EXPECT_EQ(closed, 1);
    // The geometry is stored under the FormGraph section, with the flag written as "N" for a
    // window that is not maximized.
    EXPECT_EQ(ini_.GetString("FormGraph", "Maximized", ""), "N");
    EXPECT_EQ(ini_.GetString("FormGraph", "Width", ""), "600");
    EXPECT_EQ(ini_.GetString("FormGraph", "Left", ""), "30");
    // Delivers pending deferred deletions, so a window released on close is destroyed now and its
    // QPointer reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windows_.front().isNull()) << "released on close";

    // A new window reads the size that the closed one stored.
    TfrmGraphic* reopened = OpenGraph();
    EXPECT_EQ(reopened->size(), QSize(600, 400));
}

TEST_F(ChartWindowsTest, StatisticsOverTheGridSelectionFollowTheRangeControls) {
    // The temperatures run from 0 to 14.5 in steps of 0.5, so record n holds 0.5 * (n - 1).
    std::vector<float> temperatures(30);
    for (int i = 0; i < 30; ++i) temperatures[static_cast<std::size_t>(i)] = 0.5f * i;
    LoadMission(ChipKind::DS1922L, temperatures, 5, 25);
    auto* statistics = Keep(new TfrmStatistics(state_, ini_, GridRows{10, 20}));
    const auto text = [statistics](const char* name) {
        if (auto* edit = statistics->findChild<QLineEdit*>(name)) return edit->text();
        return statistics->findChild<QLabel*>(name)->text();
    };
    // The grid rows 10..20 become records 10..20, which hold 4.5 to 9.5 with an average of 7.0.
    // Record 10 was taken 9 hours after 9:05, at 18:05, and record 20 was taken 19 hours after it,
    // at 4:05 the next day.
    EXPECT_EQ(statistics->Range(), (RecordRange{10, 20}));
    // Numbers are shown with a decimal comma.
    EXPECT_EQ(text("EditMinimum"), "4,5");
    EXPECT_EQ(text("EditAverage"), "7,0");
    EXPECT_EQ(text("EditMaximum"), "9,5");
    EXPECT_EQ(text("PanelDateFirst"), "5 янв 2017");
    EXPECT_EQ(text("PanelTimeFirst"), "18:05");
    EXPECT_EQ(text("PanelTimeLast"), "4:05");

    // Moving the last record below the first drags the first along; the statistics follow
    // once the clicks have stopped.
    state_.PollDelay = 1;
    // Moving the last record to 5 pulls the first record down to 5 as well. The change sets
    // PollDelay to 1000, while the figures still show the old range.
    statistics->findChild<QSpinBox*>("UpDownLast")->setValue(5);
    EXPECT_EQ(statistics->Range(), (RecordRange{5, 5}));
    EXPECT_EQ(statistics->findChild<QSpinBox*>("UpDownFirst")->value(), 5);
    EXPECT_EQ(state_.PollDelay, 1000);
    EXPECT_EQ(text("EditMinimum"), "4,5");
    // The figures catch up only through later events. They then show record 5 alone, whose value
    // is 2.0.
    ServeEventsUntil([&] { return text("EditMinimum") == "2,0"; });
    EXPECT_EQ(text("EditMaximum"), "2,0");

    // Closing the dialog stores its geometry under FormStat.
    statistics->close();
    EXPECT_FALSE(ini_.GetString("FormStat", "Left", "").empty());
}

}  // namespace
}  // namespace zmt2::charts
