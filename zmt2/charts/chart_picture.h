#pragma once
// The graph and the histogram as pictures, drawn by the chart windows' own charts
// without a window, for zmt2-cli's plot: the loaded mission as the window shows it when
// it opens (every series drawn, unzoomed), with the title the settings ask for. Needs a
// QApplication; Qt's offscreen platform serves, so no display is needed.
#include <string>

#include "zmt2/charts/chart_titles.h"
#include "zmt2/logger/logger_state.h"

namespace zmt2::charts {

enum class ChartKind { Graph, Histogram };
enum class PictureFormat { Svg, Png };

struct ChartPictureRequest {
    ChartKind Chart = ChartKind::Graph;
    PictureFormat Format = PictureFormat::Svg;
    int Width = 800;  // pixels
    int Height = 500;
    // What the main window's comment edits would hold: a mission file's comment lines.
    HeaderComments Comments;
};

// The picture of `state`'s mission (taken under its lock) as the file format's bytes.
std::string DrawChartPicture(const LoggerState& state, const ChartPictureRequest& request);

}  // namespace zmt2::charts
