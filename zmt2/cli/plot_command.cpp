// plot: the mission (downloaded, or read from a mission file) drawn by the graph window's
// chart, or the histogram window's, into an SVG or PNG picture; run by zmt2-cli-plot,
// whose context draws.
#include "zmt2/cli/cli_commands.h"
#include "zmt2/cli/json_text.h"
#include "zmt2/cli/mission_output.h"
#include "zmt2/cli/mission_source.h"

namespace zmt2::cli {

void RunPlot(const CommandContext& context) {
    const LoadedMission loaded = LoadMission(context);
    const CliArguments& arguments = context.Arguments;
    const PlotArguments& plot = arguments.Plot;
    int count = 0;
    {
        auto lock = context.State.Lock();
        count = context.State.Mission.SampleCount;
    }
    std::string file;
    if (count == 0) {
        context.Err << "The logger holds no samples; nothing drawn.\n";
    } else {
        charts::ChartPictureRequest request;
        request.Chart = plot.Histogram ? charts::ChartKind::Histogram : charts::ChartKind::Graph;
        request.Format = plot.Png ? charts::PictureFormat::Png : charts::PictureFormat::Svg;
        request.Width = plot.Width;
        request.Height = plot.Height;
        request.Comments = {loaded.Origin.Comment1, loaded.Origin.Comment2};
        WriteOutputFile(arguments.Out, context.DrawChart(context.State, request));
        file = arguments.Out.string();
        context.Err << (plot.Histogram ? "Histogram" : "Graph") << " of " << count
                    << " samples drawn into \"" << file << "\".\n";
    }
    if (arguments.Json) {
        context.Out << JsonObject()
                           .Add("file", file)
                           .Add("count", count)
                           .Add("width", plot.Width)
                           .Add("height", plot.Height)
                           .Text()
                    << '\n';
    }
}

}  // namespace zmt2::cli
