#pragma once
// For the fuzz targets of the adapter backends: the far end of a serial cable on a
// pseudo-terminal that answers every write of the program with the next answer of a
// script, whatever the program sent, and hangs up once the script has run out; and the
// plan of calls every backend's target runs.
//
// The script is a sequence of answers, each a length byte and that many bytes (an answer
// cut short by the script's end is sent as far as it goes). An empty answer leaves a
// write unanswered.
#include <cstdint>
#include <filesystem>
#include <span>
#include <thread>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/hardware/line_master.h"
#include "platform/onewire/hardware/serial_line.h"

namespace platform::onewire::fuzzing {

class ScriptedAdapter {
public:
    explicit ScriptedAdapter(std::span<const std::uint8_t> script);
    // Hangs up if the script has not run out yet.
    ~ScriptedAdapter();
    ScriptedAdapter(const ScriptedAdapter&) = delete;
    ScriptedAdapter& operator=(const ScriptedAdapter&) = delete;

    // The device the program opens as its serial port.
    const std::filesystem::path& Device() const { return device_; }

private:
    void Run(std::stop_token stop);

    std::span<const std::uint8_t> script_;
    int master_ = -1;
    std::filesystem::path device_;
    std::jthread thread_;
};

// The program's side splits the same input: `plan` the operations the fuzz target runs
// (a length byte and that many bytes), the rest is the adapter's script.
struct FuzzInput {
    std::span<const std::uint8_t> plan;
    std::span<const std::uint8_t> script;
};
FuzzInput SplitFuzzInput(std::span<const std::uint8_t> data);

// Runs the plan on a master that is up, until it fails: each step a reset, a transfer of
// `shortest` to `shortest + choices - 1` bytes, or a search, as the step's value says.
void RunPlan(LineMaster& master, std::span<const std::uint8_t> plan, std::size_t shortest,
             std::size_t choices);

// A serial adapter's fuzz target: a `Master` brought up on the scripted far end of `data`
// (with `bring_up_args` after the device), which then runs the plan. The adapter is given
// 1 ms to start answering, so that a script that answers too little costs little.
template <typename Master, typename... BringUpArgs>
void FuzzSerialAdapter(std::span<const std::uint8_t> data, std::size_t shortest,
                       std::size_t choices, BringUpArgs... bring_up_args) {
    const FuzzInput input = SplitFuzzInput(data);
    ScriptedAdapter adapter(input.script);
    platform::VirtualClock clock;
    Master master(clock, 1);
    if (master.BringUp(adapter.Device(), bring_up_args...) != SerialLine::Status::Ok) return;
    RunPlan(master, input.plan, shortest, choices);
}

}  // namespace platform::onewire::fuzzing
