// start, stop and set-clock: requests posted to the worker as the main button and the
// status tab's commands post them, after the checks the window makes (or, where the
// window asks the user, refusals), and confirmed by the cycles that follow.
#include "zmt2/cli/cli_commands.h"
#include "zmt2/cli/console_mission.h"
#include "zmt2/cli/download_record.h"
#include "zmt2/cli/exit_status.h"
#include "zmt2/cli/json_text.h"
#include "zmt2/cli/logger_facts.h"
#include "zmt2/cli/logger_session.h"
#include "zmt2/cli/mission_output.h"
#include "zmt2/cli/sample_export.h"
#include "zmt2/cli/start_limits.h"
#include "zmt2/logger/text_format.h"

namespace zmt2::cli {
namespace {

// The PollDelay each command sets right after posting a request to the worker.
constexpr std::int32_t kPollAtOnce = 1;

// Both callers hold the state's lock here. `what` ends the message, as in "stop it before setting
// the clock".
void RefuseWhileRunning(const LoggerState& state, const char* what) {
    if (state.MissionRunning()) {
        throw CliError(ExitStatus::Refused,
                       std::string("a mission is running; stop it before ") + what);
    }
}

// Samples that no download has saved are lost by a start, unless the command saves them
// now or the user has said they may go.
void KeepSamples(const CommandContext& context, LoggerState& state) {
    // The identity and count are copied under the lock. The lock is released at the block's end,
    // so the checks and the file writing below run without it.
    MissionIdentity identity;
    std::int32_t samples = 0;
    {
        auto lock = state.Lock();
        identity = IdentityOf(state);
        samples = state.MissionSamples;
    }
    const StartArguments& start = context.Arguments.Start;
    // Nothing to keep when the logger holds no samples, when --discard was given, or when this
    // mission's download is already recorded.
    if (samples == 0 || start.Discard || WasDownloaded(context.Ini, identity)) return;
    if (start.Save.empty()) {
        throw CliError(ExitStatus::Refused,
                       "the logger holds " + std::to_string(samples) +
                           " samples that were never downloaded; download them first, or give "
                           "--save FILE or --discard");
    }
    // The name decides between a mission file and CSV. If the write throws, no download is
    // recorded and the start is abandoned.
    WriteMissionFile(start.Save, TakeConsoleMission(state, {}));
    context.Err << "Saved " << samples << " samples to \"" << start.Save.string() << "\".\n";
    // The download is recorded only after the file is written, so a later start of the same
    // mission finds it saved.
    RecordDownload(context.Ini, identity, context.Err);
}

}  // namespace

void RunStart(const CommandContext& context) {
    LoggerState& state = context.State;
    const StartArguments& start = context.Arguments.Start;
    state.ConvertRequest = false;
    // With --save the session downloads first, so that KeepSamples has the samples to write.
    state.DownloadRequest = !start.Save.empty();
    MissionSettings mission;
    StartPlan plan;
    bool posted = false;
    RunLoggerSession(state, context.Library, context.Clock, context.Err,
                     [&](LoggerState& s, const CycleView& cycle) {
                         if (posted) return !s.StartMissionRequest;  // the worker found it running
                         // The request is posted only in a completed cycle after the worker has
                         // cleared any download.
                         if (!cycle.Completed || s.DownloadRequest) return false;
                         DateTime now = Now(context.Clock);
                         ChipKind kind = ChipKind::Family21;
                         {
                             auto lock = s.Lock();
                             RefuseWhileRunning(s, "starting another");
                             kind = s.ChipType;
                             // Without --set-clock the delay counts from the logger's own clock,
                             // because the logger keeps its time. With --set-clock it counts from
                             // the computer's time, which the clock is about to take.
                             if (!start.SetClock) now = LoggerClockMoment(s, now);
                         }
                         mission = MissionOf(start, kind);
                         plan = PlanStart(start, now, kind);
                         // MissionOf and PlanStart throw before this, so a refused range or delay
                         // writes no file.
                         KeepSamples(context, s);
                         // The settings are placed before the start flag is raised, in the same
                         // cycle.
                         cycle.StartTab = {mission, start.SetClock};
                         s.StartDelayMinutes = static_cast<std::int16_t>(plan.DelayMinutes);
                         s.StartMissionRequest = true;
                         s.PollDelay = kPollAtOnce;
                         posted = true;
                         return false;
                     });

    if (context.Arguments.Json) {
        context.Out << JsonObject()
                           .Add("started", true)
                           .Add("period", mission.Period)
                           .Add("low", mission.LowLimit)
                           .Add("high", mission.HighLimit)
                           .Add("rollover", mission.RollOver)
                           .Add("delay", plan.DelayMinutes)
                           .Add("start", IsoLocalTime(plan.FirstSample))
                           .Text()
                    << '\n';
        return;
    }
    context.Out << "Mission started: every " << mission.Period << " min, range " << mission.LowLimit
                << " to " << mission.HighLimit << " °C" << (mission.RollOver ? ", roll-over" : "")
                << ", from " << IsoLocalTime(plan.FirstSample) << '\n';
}

void RunStop(const CommandContext& context) {
    LoggerState& state = context.State;
    state.ConvertRequest = false;
    state.DownloadRequest = false;
    bool posted = false;
    bool was_running = false;
    std::int32_t samples = 0;
    RunLoggerSession(state, context.Library, context.Clock, context.Err,
                     [&](LoggerState& s, const CycleView& cycle) {
                         if (!cycle.Completed) return false;
                         {
                             auto lock = s.Lock();
                             samples = s.MissionSamples;
                             // Whether a mission runs is read only before the stop is posted,
                             // since afterwards none runs. The sample count keeps updating, so the
                             // last cycle's count is reported.
                             if (!posted) was_running = s.MissionRunning();
                         }
                         // Done once the worker has cleared both stop flags.
                         if (posted) return !s.StopMissionRequest && !s.StopClockRequest;
                         // With no mission running, the session ends at the first completed cycle
                         // without posting anything.
                         if (!was_running) return true;
                         s.StopMissionRequest = true;
                         s.PollDelay = kPollAtOnce;
                         posted = true;
                         return false;
                     });
    // In JSON, "stopped" is false when no mission was running.
    if (context.Arguments.Json) {
        context.Out << JsonObject().Add("stopped", was_running).Add("samples", samples).Text()
                    << '\n';
    } else if (was_running) {
        context.Out << "Mission stopped with " << samples << " samples.\n";
    } else {
        context.Out << "No mission was running.\n";
    }
}

void RunSetClock(const CommandContext& context) {
    LoggerState& state = context.State;
    state.ConvertRequest = false;
    state.DownloadRequest = false;
    // Each phase takes one or more completed cycles. Check posts the request, Setting waits for
    // the worker to clear it, and Reading takes the clock from a later cycle, so the shown time is
    // a fresh read.
    enum class Phase { Check, Setting, Reading } phase = Phase::Check;
    std::string clock_text;
    std::string clock_iso;
    RunLoggerSession(state, context.Library, context.Clock, context.Err,
                     [&](LoggerState& s, const CycleView& cycle) {
                         if (!cycle.Completed) return false;
                         switch (phase) {
                             case Phase::Check: {
                                 // The loggers take a new time only without a mission; the
                                 // window asks the user to end it, the console refuses.
                                 auto lock = s.Lock();
                                 RefuseWhileRunning(s, "setting the clock");
                                 s.SetClockRequest = true;
                                 s.PollDelay = kPollAtOnce;
                                 phase = Phase::Setting;
                                 return false;
                             }
                             case Phase::Setting:
                                 // The phase changes but the session goes on, so the reading comes
                                 // from the cycle after the one that cleared the flag.
                                 if (!s.SetClockRequest) phase = Phase::Reading;
                                 return false;
                             case Phase::Reading: {
                                 auto lock = s.Lock();
                                 // The text output uses the status tab's clock caption; the JSON
                                 // uses the ISO form.
                                 clock_text = cycle.Panels.GaugeTimeText;
                                 clock_iso = LoggerClockIso(s);
                                 return true;
                             }
                         }
                         return false;
                     });
    if (context.Arguments.Json) {
        context.Out << JsonObject().Add("clock", clock_iso).Text() << '\n';
    } else {
        context.Out << "Logger clock set: " << clock_text << '\n';
    }
}

}  // namespace zmt2::cli
