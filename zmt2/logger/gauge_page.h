#pragma once
// The main window's tabs, by their index in the page control: what LoggerState::ActivePage
// says is shown and what the worker asks the window to show (FormCaptions::PageRequest).
#include <cstdint>

namespace zmt2 {

enum class GaugePage : std::uint8_t {
    Status = 0,
    Data = 1,
    StartStop = 2,
    None = 3,  // a page request: no tab to activate
};

}  // namespace zmt2
