#pragma once
// The worker's access to the logger on the 1-Wire line, inside the adapter session that
// the cycle holds in LoggerState::SessionHandle: the search that finds and identifies
// the logger, the register read, and the memory protocol the other operations use. Runs
// on the worker thread only, except CaptionText(), which the window may read at any time.
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/onewire/adapter_library.h"
#include "zmt2/logger/gauge_window_sync.h"
#include "zmt2/logger/logger_memory.h"
#include "zmt2/logger/logger_state.h"

namespace zmt2 {

inline constexpr char kNoLoggerCaption[] = "ZMT-2. Регистратор не подключен";

class LoggerLink {
public:
    LoggerLink(LoggerState& state, platform::onewire::AdapterLibrary& library,
               GaugeWindowSync& window);

    // One search step; the cycle calls it while it returns 1. In file mode it reports no
    // logger without touching the line. When the library finds no further device, a
    // logger that was selected is kept for LostCountdown more searches and then dropped:
    // CurrentDevice is reset and the caption says that no logger is connected. A device
    // of family 0x21 or 0x41 whose ROM differs from the selected one is identified: its
    // correction (page 14), for family 0x41 its registers and calibration; then the
    // histogram labels and the caption follow the new logger and its mission data is
    // emptied. Only a logger whose identification reads all succeeded is present
    // (CurrentDevice.Present, CurrentRomText); otherwise the search ends with 0 and the
    // next cycle identifies it again.
    int FindLogger();

    // Makes the selected logger the adapter's current device.
    void SelectLogger();
    // Reads the register page(s) and decodes them into LoggerState.
    bool ReadStatus();

    LoggerMemory& Memory() { return memory_; }

    // The main window caption composed by the search (empty until the first).
    std::string CaptionText() const;

private:
    // Identifies the logger whose ROM is in RomScratch; the search step's result.
    int Identify(const std::string& rom_text, bool family41);
    // CaptionText := text, and the window shows it (synchronised).
    void ShowCaption(std::string text);

    LoggerState& state_;
    platform::onewire::AdapterLibrary& library_;
    GaugeWindowSync& window_;
    LoggerMemory memory_;
    mutable std::mutex caption_mutex_;
    std::string caption_text_;
};

}  // namespace zmt2
