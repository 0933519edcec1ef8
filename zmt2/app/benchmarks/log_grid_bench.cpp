// Filling the data tab's log grid with a full mission of 2048 samples, as the worker has
// the window do after a download: the window thread is busy for this long.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "zmt2/app/data_tab.h"
#include "zmt2/logger/text_format.h"

namespace {

void LoadFullMission(zmt2::LoggerState& state, zmt2::ChipKind kind) {
    state.ChipType = kind;
    state.SampleRate = 10;
    auto& mission = state.Mission;
    mission.SampleCount = zmt2::kMaxSamples;
    mission.FirstSampleTime = zmt2::EncodeDateTime({2017, 1, 5, 9, 5});
    mission.SampleInterval = std::chrono::minutes(10);
    for (std::size_t i = 0; i < zmt2::kMaxSamples; ++i) {
        mission.Temperatures[i] = -20.0f + static_cast<float>(i % 800) * 0.125f;
        mission.Humidities[i] = 30.0f + static_cast<float>(i % 400) * 0.125f;
    }
}

void FillLogGrid(benchmark::State& bench, zmt2::ChipKind kind) {
    zmt2::LoggerState state;
    LoadFullMission(state, kind);
    zmt2::DataTab tab(state, nullptr);
    tab.PrepareGrids();
    tab.show();
    for (auto _ : bench) {
        // From an empty log, as after a new logger's first download.
        bench.PauseTiming();
        state.Mission.SampleCount = 0;
        tab.FillLogGrid();
        state.Mission.SampleCount = zmt2::kMaxSamples;
        bench.ResumeTiming();
        tab.FillLogGrid();
        // What the user sees: the grid repainted with its new rows.
        tab.LogGrid().viewport()->repaint();
        benchmark::DoNotOptimize(tab.LogGrid().RowCount());
    }
}

void BM_FillLogGridDs1923(benchmark::State& bench) {
    FillLogGrid(bench, zmt2::ChipKind::DS1923);
}
void BM_FillLogGridFamily21(benchmark::State& bench) {
    FillLogGrid(bench, zmt2::ChipKind::Family21);
}

BENCHMARK(BM_FillLogGridDs1923)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillLogGridFamily21)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
