#include "zmt2/charts/hist_form.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

#include "zmt2/charts/chart_colours.h"
#include "zmt2/charts/chart_look.h"
#include "zmt2/charts/chart_output.h"
#include "zmt2/charts/form_geometry.h"

namespace zmt2::charts {
namespace {

constexpr const char* kSection = "FormHist";
constexpr ExtentPx kDesignSize{550, 332};
constexpr ExtentPx kMinimumSize{550, 310};

constexpr int kFirstTimerMs = 1;
constexpr int kTimerMs = 500;

// Layout, in pixels of the client area.
constexpr int kChartLeft = 6;
constexpr int kChartWidthLess = 12;
constexpr int kChartHeightLess = 36;
constexpr int kButtonsBelowChart = 5;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

constexpr std::array<RangeColour, 3> kColours = {RangeColour::Blue, RangeColour::Green,
                                                 RangeColour::Red};

std::size_t IndexOf(RangeColour colour) {
    return static_cast<std::size_t>(colour);
}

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
    LayOut();
    // Drawn before the window shows.
    hst_refresh_.Set();
    TimerTick();
    Timer->start(kFirstTimerMs);
}

QChartView& TfrmHist::ChartView() {
    return *ChartView_;
}

void TfrmHist::BuildChart() {
    Chart = new QChart;
    SetChartLook(*Chart);
    SetTitleLines(*Chart, {kHistogramDefaultTitle});

    auto* series = new QStackedBarSeries;
    series->setBarWidth(0.8);
    for (const RangeColour colour : kColours) {
        auto* set = new QBarSet(QString());
        set->setColor(ColourOf(colour));
        set->setBorderColor(Qt::black);
        BarSets[IndexOf(colour)] = set;
        series->append(set);
    }
    Chart->addSeries(series);
    connect(Chart, &QChart::plotAreaChanged, this, [this](const QRectF& plot) {
        if (std::abs(plot.width() - labelled_width_) >= 1) ShowLabels();
    });

    // Bars stand on the values 0 to 63; labels written upwards, as many as fit.
    BottomAxis = new QCategoryAxis;
    BottomAxis->setTitleText("Диапазон, °C");
    BottomAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    BottomAxis->setLabelsAngle(-90);
    BottomAxis->setRange(-0.5, kHistogramClasses - 0.5);
    BottomAxis->setStartValue(-0.5);
    SetAxisLook(*BottomAxis);
    BottomAxis->setGridLineVisible(false);
    LeftAxis = new QValueAxis;
    LeftAxis->setTitleText("Количество попаданий");
    LeftAxis->setLabelFormat("%d");
    LeftAxis->setTickType(QValueAxis::TicksDynamic);
    LeftAxis->setTickAnchor(0);
    SetAxisLook(*LeftAxis);
    Chart->addAxis(BottomAxis, Qt::AlignBottom);
    Chart->addAxis(LeftAxis, Qt::AlignLeft);
    series->attachAxis(BottomAxis);
    series->attachAxis(LeftAxis);

    ChartView_ = new QChartView(Chart, this);
    ChartView_->setRenderHint(QPainter::Antialiasing);
    ChartView_->setContextMenuPolicy(Qt::CustomContextMenu);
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
    const ChartMission mission = TakeChartMission(state_);
    title_lines_ = HistogramTitleLines(HeaderFlagsOf(state_), settings_.CurrentComments(),
                                       mission.FirstSampleTime);
    SetTitleLines(*Chart, title_lines_);

    bars_ = HistogramBars(mission);
    std::array<QList<qreal>, 3> values;
    int largest = 0;
    for (const HistogramBar& bar : bars_) {
        for (const RangeColour colour : kColours) {
            values[IndexOf(colour)].append(colour == bar.Colour ? bar.Count : 0);
        }
        largest = std::max(largest, bar.Count);
    }
    for (const RangeColour colour : kColours) {
        QBarSet* set = BarSets[IndexOf(colour)];
        set->remove(0, set->count());
        set->append(values[IndexOf(colour)]);
    }
    ShowLabels();
    const CountAxis counts = CountAxisFor(largest);
    LeftAxis->setRange(0, counts.Maximum);
    LeftAxis->setTickInterval(counts.Step);
}

void TfrmHist::ShowLabels() {
    labelled_width_ = Chart->plotArea().width();
    const double bar_width = labelled_width_ / kHistogramClasses;
    const int line_height = QFontMetrics(BottomAxis->labelsFont()).height();
    const int every = std::max(1, static_cast<int>(std::ceil(line_height * 1.2 / bar_width)));
    for (const QString& label : BottomAxis->categoriesLabels()) BottomAxis->remove(label);
    for (int k = 0; k < kHistogramClasses; k += every) {
        BottomAxis->append(QString::fromStdString(bars_[static_cast<std::size_t>(k)].Label), k);
    }
}

void TfrmHist::LayOut() {
    const int chart_width = width() - kChartWidthLess;
    const int chart_height = height() - kChartHeightLess;
    ChartView_->setGeometry(kChartLeft, 0, chart_width, chart_height);
    const int buttons_top = chart_height + kButtonsBelowChart;
    btnPrint->setGeometry(kChartLeft, buttons_top, kButtonWidth, kButtonHeight);
    btnOK->setGeometry(kChartLeft + chart_width - 5 - kButtonWidth, buttons_top, kButtonWidth,
                       kButtonHeight);
}

void TfrmHist::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

void TfrmHist::closeEvent(QCloseEvent* event) {
    Timer->stop();
    SaveFormGeometry(*this, settings_.Ini, kSection);
    emit Closed();
    event->accept();
}

}  // namespace zmt2::charts
