/*
 * LoggerLink finds the logger on the line and identifies it, keeping CurrentDevice and
 * CurrentRomText in step with what the search sees. FindLogger takes one device from the library,
 * drops families other than 0x21 and 0x41, and recognises the selected logger by its ROM text. Any
 * other ROM goes to Identify, which reads pages through its LoggerMemory. LoggerMemory addresses
 * whatever CurrentDevice.Rom and ChipType hold, so Identify sets those fields before reading. Each
 * state change is made under Lock() and released before adapter traffic. The caption has its own
 * mutex so the window can read it independently.
 */
#include "zmt2/logger/logger_link.h"

#include <array>

#include "zmt2/logger/logger_calibration.h"
#include "zmt2/logger/register_decoder.h"
#include "zmt2/logger/rom_text.h"

namespace zmt2 {

namespace {

// This is the number of failed searches a selected logger survives. Each time the search finds
// that logger again, the count is set back to this value.
constexpr std::int32_t kLostCountdown = 3;
constexpr int kCorrectionPage = 14;
constexpr int kRegisterPage = 16;

// The correction stored in page 14: a code of 0.5 °C steps from -5 °C, followed by its
// complement; anything else is no correction.
float CorrectionOf(const std::array<std::uint8_t, kPageSize>& page) {
    // The complement check rejects pages that hold no code. A zero-filled page fails it because
    // 0x00 is not ~0x00. Example: page[0] = 0x0C and page[1] = 0xF3 gives 12 × 0.5 − 5 = 1.0 °C.
    // The full code range 0..255 maps to −5 .. 122.5 °C.
    if (page[1] != static_cast<std::uint8_t>(~page[0])) return 0.0f;
    return static_cast<float>(page[0]) * 0.5f - 5.0f;
}

}  // namespace

LoggerLink::LoggerLink(LoggerState& state, platform::onewire::AdapterLibrary& library,
                       GaugeWindowSync& window)
    : state_(state), library_(library), window_(window), memory_(state, library) {}

int LoggerLink::FindLogger() {
    if (state_.FileViewMode) {
        auto lock = state_.Lock();
        state_.CurrentDevice.Present = false;
        return 0;
    }
    // Every result other than 1 is treated the same way: as no further device.
    const std::int16_t found = library_.FindNextDevice(state_.SessionHandle, state_.AdapterState);
    if (found != 1) {
        {
            auto lock = state_.Lock();
            if (state_.CurrentDevice.LostCountdown > 0) {
                // Starting from 3, three misses count down to 0 and keep the logger each time. The
                // fourth miss drops it. An early return leaves the caption unchanged.
                --state_.CurrentDevice.LostCountdown;
                return found;
            }
            state_.CurrentDevice = DefaultDevice;
            state_.CurrentRomText.clear();
        }
        ShowCaption(kNoLoggerCaption);
        return found;
    }
    // Cleared so that the family read below is 0 if the library writes nothing here, and 0 matches
    // neither accepted family.
    state_.RomScratch[0] = 0;
    library_.RomData(state_.SessionHandle, state_.AdapterState, state_.RomScratch);
    const std::uint16_t family = state_.RomScratch[0];
    // 1 makes the cycle call again, so the search moves on to the next device.
    if (family != kFamily21Code && family != kFamily41Code) return 1;  // the search goes on

    const std::string rom_text = RomText(state_.RomScratch);
    {
        auto lock = state_.Lock();
        // Compared under the lock because the window may clear CurrentRomText at any time.
        if (rom_text == state_.CurrentRomText) {  // the logger already selected
            state_.CurrentDevice.LostCountdown = kLostCountdown;
            return 1;
        }
    }
    return Identify(rom_text, family == kFamily41Code);
}

int LoggerLink::Identify(const std::string& rom_text, bool family41) {
    platform::onewire::RomWords previous_rom{};
    ChipKind previous_kind = ChipKind::Family21;
    {
        auto lock = state_.Lock();
        previous_rom = state_.CurrentDevice.Rom;
        previous_kind = state_.ChipType;
        // The old ROM and kind are kept so that a failed page-14 read can put them back. The new
        // ROM has to be in CurrentDevice before any read, because LoggerMemory addresses
        // CurrentDevice.Rom and picks its read command from ChipType.
        state_.CurrentDevice.Rom = state_.RomScratch;
        // A family-0x41 logger counts as a DS1923 until its configuration code is read.
        state_.ChipType = family41 ? ChipKind::DS1923 : ChipKind::Family21;
    }
    std::array<std::uint8_t, kPageSize> correction_page{};
    // CurrentRomText is not set on this path, so the next search does not recognise this ROM and
    // identifies it again.
    if (!memory_.ReadPages(kCorrectionPage, 1, correction_page)) {
        auto lock = state_.Lock();
        state_.CurrentDevice.Rom = previous_rom;
        state_.ChipType = previous_kind;
        return 0;
    }
    {
        auto lock = state_.Lock();
        state_.CurrentDevice.Correction = CorrectionOf(correction_page);
    }
    if (family41) {
        std::array<std::uint8_t, 2 * kPageSize> registers{};
        // Pages 16 and 17 are read as one 64-byte image, the size of RegisterImage.
        bool identified = memory_.ReadPages(kRegisterPage, 2, registers);
        if (identified) {
            {
                auto lock = state_.Lock();
                DecodeFamily41Registers(state_, registers);
            }
            // ReadCalibration fits with the ChipType that decoding has just stored.
            identified = ReadCalibration(memory_, state_) == 0;
        }
        if (!identified) {
            // Not known yet: converting its samples without its calibration would give
            // wrong temperatures. The next search identifies it again.
            auto lock = state_.Lock();
            state_.CurrentDevice.Present = false;
            state_.CurrentRomText.clear();
            return 0;
        }
    }
    ChipKind kind = ChipKind::Family21;
    {
        auto lock = state_.Lock();
        state_.CurrentRomText = rom_text;
        state_.CurrentDevice.Present = true;
        state_.CurrentDevice.LostCountdown = kLostCountdown;
        // Only SampleCount and the histogram are reset. The sample arrays keep old values, which
        // SampleCount bounds to nothing valid.
        state_.Mission.SampleCount = 0;
        state_.Mission.Histogram.fill(0);
        kind = state_.ChipType;
    }
    // The window calls run after the lock is released, since Lock() is never held across a
    // synchronised call.
    window_.TableHistDiapasonFill();
    // RomScratch is read without the lock because it is link data that only the worker writes.
    ShowCaption(LoggerCaption(state_.RomScratch, kind));
    return 1;
}

void LoggerLink::SelectLogger() {
    memory_.Select();
}

bool LoggerLink::ReadStatus() {
    ChipKind kind = ChipKind::Family21;
    {
        auto lock = state_.Lock();
        kind = state_.ChipType;
    }
    if (!IsFamily41(kind)) {
        std::array<std::uint8_t, kPageSize> page{};
        if (!memory_.ReadPages(kRegisterPage, 1, page)) return false;
        auto lock = state_.Lock();
        DecodeFamily21Registers(state_, page);
        return true;
    }
    std::array<std::uint8_t, 2 * kPageSize> image{};
    if (!memory_.ReadPages(kRegisterPage, 2, image)) return false;
    auto lock = state_.Lock();
    DecodeFamily41Registers(state_, image);
    return true;
}

std::string LoggerLink::CaptionText() const {
    std::lock_guard lock(caption_mutex_);
    return caption_text_;
}

void LoggerLink::ShowCaption(std::string text) {
    {
        std::lock_guard lock(caption_mutex_);
        // The text is stored before the window shows it, so CaptionText returns the new caption
        // even while the window call is still running.
        caption_text_ = text;
    }
    window_.ShowCaption(text);
}

}  // namespace zmt2
