/*
 * The histogram window shows a HistogramChart in a plain QChartView, with a one-entry context menu
 * and Print and OK buttons. It polls like the graph window: a timer checks hst_refresh_ and calls
 * HistFill, which refills the chart from the logger state and the current comments. Its geometry
 * is restored in the constructor and saved in closeEvent under "FormHist".
 */
#include "zmt2/charts/hist_form.h"

#include <QCloseEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtCharts/QChartView>

#include "zmt2/charts/chart_look.h"
#include "zmt2/charts/chart_output.h"
#include "zmt2/charts/form_geometry.h"
#include "zmt2/charts/histogram_chart.h"

namespace zmt2::charts {
namespace {

constexpr const char* kSection = "FormHist";
constexpr ExtentPx kDesignSize{550, 332};
constexpr ExtentPx kMinimumSize{550, 310};

// The first tick comes after 1 ms. The timeout handler then switches to 500 ms.
constexpr int kFirstTimerMs = 1;
constexpr int kTimerMs = 500;

// Layout, in pixels of the client area.
constexpr int kChartLeft = 6;
constexpr int kChartWidthLess = 12;
// For a height of 332, the chart is 296 high and the buttons span 301 to 326.
constexpr int kChartHeightLess = 36;
constexpr int kButtonsBelowChart = 5;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

}  // namespace

TfrmHist::TfrmHist(LoggerState& state, platform::AutoResetEvent hst_refresh, ChartSettings settings,
                   QWidget* parent)
    : QWidget(parent, Qt::Window),
      state_(state),
      hst_refresh_(std::move(hst_refresh)),
      settings_(std::move(settings)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("HelpContext", kHelpContextWindow);
    setWindowTitle("Гистограмма");
    BuildChart();
    BuildControls();
    RestoreFormGeometry(*this, settings_.Ini, kSection, kDesignSize, kMinimumSize);
    // This window lays out here, because no fill step calls LayOut for it.
    LayOut();
    // Drawn before the window shows.
    hst_refresh_.Set();
    TimerTick();
    Timer->start(kFirstTimerMs);
}

QChartView& TfrmHist::ChartView() {
    return *ChartView_;
}

const std::array<HistogramBar, kHistogramClasses>& TfrmHist::Bars() const {
    return Chart->Bars();
}

const std::vector<std::string>& TfrmHist::TitleLines() const {
    return Chart->TitleLines();
}

void TfrmHist::BuildChart() {
    Chart = new HistogramChart;
    ChartView_ = new QChartView(Chart, this);
    ChartView_->setRenderHint(QPainter::Antialiasing);
    // A right click then emits customContextMenuRequested, and the handler below opens the menu 3
    // px down and to the right of the click.
    ChartView_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is a child of the window; the lambda keeps a pointer to it.
    auto* menu = new QMenu(this);
    menu->addAction("Копировать", this, [this] { CopyToClipboard(*ChartView_); });
    connect(ChartView_, &QWidget::customContextMenuRequested, this,
            [this, menu](QPoint at) { menu->popup(ChartView_->mapToGlobal(at) + QPoint(3, 3)); });
}

void TfrmHist::BuildControls() {
    btnOK = new QPushButton("OK", this);
    btnPrint = new QPushButton("Печать", this);
    btnOK->setProperty("HelpContext", kHelpContextWindow);
    btnPrint->setProperty("HelpContext", kHelpContextPrint);
    connect(btnOK, &QPushButton::clicked, this, &QWidget::close);
    connect(btnPrint, &QPushButton::clicked, this, [this] { PrintWithPreview(*ChartView_, this); });
    Timer = new QTimer(this);
    connect(Timer, &QTimer::timeout, this, [this] {
        Timer->setInterval(kTimerMs);
        TimerTick();
    });
}

void TfrmHist::TimerTick() {
    if (hst_refresh_.TryWait()) HistFill();
}

void TfrmHist::HistFill() {
    Chart->Fill(state_, settings_.CurrentComments());
}

void TfrmHist::LayOut() {
    const int chart_width = width() - kChartWidthLess;
    const int chart_height = height() - kChartHeightLess;
    ChartView_->setGeometry(kChartLeft, 0, chart_width, chart_height);
    const int buttons_top = chart_height + kButtonsBelowChart;
    btnPrint->setGeometry(kChartLeft, buttons_top, kButtonWidth, kButtonHeight);
    // The OK button ends 5 px inside the chart's right edge, as in the graph window.
    btnOK->setGeometry(kChartLeft + chart_width - 5 - kButtonWidth, buttons_top, kButtonWidth,
                       kButtonHeight);
}

void TfrmHist::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

void TfrmHist::closeEvent(QCloseEvent* event) {
    // The timer stops before the geometry is saved and Closed is emitted, so no fill runs after
    // closing.
    Timer->stop();
    SaveFormGeometry(*this, settings_.Ini, kSection);
    emit Closed();
    event->accept();
}

}  // namespace zmt2::charts
