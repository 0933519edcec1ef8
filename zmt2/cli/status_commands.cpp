// status and measure: a conversion started by the worker (unless a mission runs, which
// measures on its own) and the cycle after it, which reads the new value.
#include <iomanip>

#include "zmt2/cli/cli_commands.h"
#include "zmt2/cli/json_text.h"
#include "zmt2/cli/logger_facts.h"
#include "zmt2/cli/logger_session.h"
#include "zmt2/logger/ds1923.h"
#include "zmt2/logger/text_format.h"

namespace zmt2::cli {
namespace {

// A copy of one completed cycle's state, taken under the lock, so that printing happens after the
// session without holding it.
struct StatusFacts {
    FormCaptions Panels;
    std::string Type;
    std::string Rom;
    std::string ClockIso;
    bool MeasuresHumidity = false;
    std::int32_t Low = 0;
    std::int32_t High = 0;
    std::int32_t Period = 0;
    std::int32_t Samples = 0;
    std::int32_t TotalSamples = 0;
    bool Running = false;
    bool RollOver = false;
    std::int32_t StartDelay = 0;
    float Temperature = 0.0f;
    float Humidity = 0.0f;
};

StatusFacts Measure(const CommandContext& context) {
    LoggerState& state = context.State;
    // Asks the worker for a new conversion, so the reading is fresh rather than the last one held.
    state.ConvertRequest = true;
    state.DownloadRequest = false;
    StatusFacts facts;
    RunLoggerSession(state, context.Library, context.Clock, context.Err,
                     [&](LoggerState& s, const CycleView& cycle) {
                         // The worker clears ConvertRequest once it has converted; the first
                         // completed cycle after that supplies the facts.
                         if (!cycle.Completed || s.ConvertRequest || s.DownloadRequest) {
                             return false;
                         }
                         auto lock = s.Lock();
                         // The panel captions feed the text output, and the raw numbers feed the
                         // JSON.
                         facts.Panels = cycle.Panels;
                         facts.MeasuresHumidity = ProfileOf(s.ChipType).Humidity;
                         facts.Type = ProfileOf(s.ChipType).Name;
                         facts.Rom = s.CurrentRomText;
                         facts.ClockIso = LoggerClockIso(s);
                         facts.Low = s.LowAlarmT;
                         facts.High = s.HighAlarmT;
                         facts.Period = s.SampleRate;
                         facts.Samples = s.MissionSamples;
                         facts.TotalSamples = s.DeviceSamples;
                         facts.Running = s.MissionRunning();
                         facts.RollOver = s.RollOverEnabled();
                         facts.StartDelay = s.StartDelay;
                         facts.Temperature = s.CurrentT;
                         facts.Humidity = s.CurrentH;
                         return true;
                     });
    return facts;
}

// JSON numbers carry two decimals. Humidity and dew point appear only for kinds that measure
// humidity.
void AddMeasurement(JsonObject& json, const StatusFacts& facts) {
    json.Add("temperature", facts.Temperature, 2);
    if (facts.MeasuresHumidity) {
        json.Add("humidity", facts.Humidity, 2);
        json.Add("dew_point", DewPoint(facts.Humidity, facts.Temperature), 2);
    }
}

void PrintLine(std::ostream& out, const char* label, const std::string& value) {
    // Labels are padded to 16 columns so the values line up: "Logger:" (7 characters) gets 9
    // spaces.
    out << std::left << std::setw(16) << label << value << '\n';
}

void PrintMeasurement(std::ostream& out, const StatusFacts& facts) {
    PrintLine(out, "Current value:", facts.Panels.CurrentValueText);
    if (facts.MeasuresHumidity) {
        PrintLine(
            out, "Dew point:", FormatFloat(DewPoint(facts.Humidity, facts.Temperature), 1) + " °C");
    }
}

}  // namespace

void RunStatus(const CommandContext& context) {
    const StatusFacts facts = Measure(context);
    // JSON gives the raw values. Only "state" uses a panel caption.
    if (context.Arguments.Json) {
        JsonObject json;
        json.Add("logger", facts.Type)
            .Add("rom", facts.Rom)
            .Add("clock", facts.ClockIso)
            .Add("low", facts.Low)
            .Add("high", facts.High)
            .Add("period", facts.Period)
            .Add("samples", facts.Samples)
            .Add("total_samples", facts.TotalSamples)
            .Add("running", facts.Running)
            .Add("rollover", facts.RollOver)
            .Add("start_delay", facts.StartDelay)
            .Add("state", facts.Panels.StatusText);
        AddMeasurement(json, facts);
        context.Out << json.Text() << '\n';
        return;
    }
    std::ostream& out = context.Out;
    PrintLine(out, "Logger:", facts.Type);
    PrintLine(out, "ROM:", facts.Rom);
    // The text output shows the window's captions, not the raw numbers gathered for JSON.
    PrintLine(out, "Clock:", facts.Panels.GaugeTimeText);
    PrintLine(out, "Low threshold:", facts.Panels.LowText);
    PrintLine(out, "High threshold:", facts.Panels.HighText);
    PrintLine(out, "Period:", facts.Panels.PeriodText + " min");
    PrintLine(out, "Samples:", facts.Panels.PointsText);
    PrintLine(out, "Total samples:", facts.Panels.TotalText);
    PrintLine(out, "Roll-over:", facts.RollOver ? "yes" : "no");
    PrintLine(out, "Mission:", facts.Panels.StatusText);
    PrintMeasurement(out, facts);
}

void RunMeasure(const CommandContext& context) {
    const StatusFacts facts = Measure(context);
    if (context.Arguments.Json) {
        JsonObject json;
        json.Add("logger", facts.Type).Add("rom", facts.Rom).Add("running", facts.Running);
        AddMeasurement(json, facts);
        context.Out << json.Text() << '\n';
        return;
    }
    // The note goes to stderr, so stdout holds only the measurement.
    if (facts.Running) {
        context.Err
            << "A mission is running: it measures on its own; this is its latest reading.\n";
    }
    PrintMeasurement(context.Out, facts);
}

}  // namespace zmt2::cli
