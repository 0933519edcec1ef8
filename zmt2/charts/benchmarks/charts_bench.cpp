// The graph window's fill for a full DS1923 mission (2048 samples of temperature and
// humidity with excursions on both sides of the alarm range) and one repaint of its
// chart. Runs on Qt's offscreen platform unless another is chosen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QtCharts/QChartView>
#include <cmath>
#include <filesystem>

#include "platform/sync/auto_reset_event.h"
#include "zmt2/charts/graph_data.h"
#include "zmt2/charts/graphic_form.h"
#include "zmt2/logger/text_format.h"

namespace {

using namespace zmt2;
using namespace zmt2::charts;

// Five days of 3-minute samples against the range 10..30: a swing between 0 and 40 °C,
// or (the worst case for the coloured curve) a jump across the whole range at every sample.
enum class Temperatures { Swing, Alternating };

void LoadDs1923Mission(LoggerState& state, Temperatures kind = Temperatures::Swing) {
    const auto lock = state.Lock();
    state.ChipType = ChipKind::DS1923;
    state.LowAlarmT = 10;
    state.HighAlarmT = 30;
    MissionData& mission = state.Mission;
    mission.SampleCount = kMaxSamples;
    mission.FirstSampleTime = EncodeDateTime({2017, 1, 5, 9, 5, 0, 0});
    mission.SampleInterval = std::chrono::minutes(3);
    for (int i = 0; i < kMaxSamples; ++i) {
        const auto k = static_cast<std::size_t>(i);
        mission.Temperatures[k] = kind == Temperatures::Swing
                                      ? 20.0f + 20.0f * static_cast<float>(std::sin(i * 0.05))
                                      : (i % 2 == 0 ? 0.0f : 40.0f);
        mission.Humidities[k] = 50.0f + 30.0f * static_cast<float>(std::cos(i * 0.03));
    }
}

struct GraphWindow {
    explicit GraphWindow(Temperatures kind = Temperatures::Swing)
        : settings{platform::profile::ProfileFile(ini_path), {}} {
        LoadDs1923Mission(state, kind);
        window = new TfrmGraphic(state, refresh, settings);
        window->resize(800, 500);
        window->show();
        QCoreApplication::processEvents();
    }
    ~GraphWindow() { delete window; }

    std::filesystem::path ini_path = std::filesystem::temp_directory_path() / "zmt2_bench.ini";
    LoggerState state;
    platform::AutoResetEvent refresh{"GrRefreshEvent"};
    ChartSettings settings;
    TfrmGraphic* window = nullptr;
};

void BM_GraphDataFor2048Ds1923Samples(benchmark::State& bench) {
    LoggerState state;
    LoadDs1923Mission(state);
    for (auto _ : bench) {
        const GraphData data = ComputeGraphData(TakeChartMission(state), {});
        benchmark::DoNotOptimize(data.Temperature.data());
    }
}
BENCHMARK(BM_GraphDataFor2048Ds1923Samples)->Unit(benchmark::kMicrosecond);

void BM_GraphicFillFor2048Ds1923Samples(benchmark::State& bench) {
    GraphWindow graph;
    for (auto _ : bench) graph.window->GraphicFill();
    bench.counters["points"] = static_cast<double>(graph.window->Shown().Temperature.size());
}
BENCHMARK(BM_GraphicFillFor2048Ds1923Samples)->Unit(benchmark::kMillisecond);

void BM_RepaintOfTheGraph(benchmark::State& bench) {
    GraphWindow graph(static_cast<Temperatures>(bench.range(0)));
    QChartView& view = graph.window->ChartView();
    QImage image(view.size(), QImage::Format_RGB32);
    for (auto _ : bench) {
        QPainter painter(&image);
        view.render(&painter);
    }
    bench.counters["points"] = static_cast<double>(graph.window->Shown().Temperature.size());
}
BENCHMARK(BM_RepaintOfTheGraph)
    ->Arg(static_cast<int>(Temperatures::Swing))
    ->Arg(static_cast<int>(Temperatures::Alternating))
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
