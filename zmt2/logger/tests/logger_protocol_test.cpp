// The memory protocol, identification and mission programming against the emulated
// loggers, one operation at a time (no worker thread).
#include <gtest/gtest.h>

#include <algorithm>

#include "zmt2/logger/ds1923.h"
#include "zmt2/logger/logger_link.h"
#include "zmt2/logger/mission_download.h"
#include "zmt2/logger/mission_programming.h"
#include "zmt2/logger/rom_text.h"
#include "zmt2/logger/tests/emulated_line_rig.h"
#include "zmt2/logger/tests/recording_window.h"
#include "zmt2/logger/text_format.h"

namespace {

using zmt2::ChipKind;

using zmt2::testing::models::LoggerKind;

// Wires one emulated line, a frame-recording library over the emulated adapter, a recording
// window, a LoggerLink and a MissionProgrammer to one LoggerState and one virtual clock. Members
// are built in declaration order, so state, library and window exist before link, and link exists
// before programmer, which takes link.Memory().
class LoggerProtocolTest : public ::testing::Test {
protected:
    // Builds a logger of the given kind at index 0 on the fixture's clock and puts it on the line;
    // tests that switch kinds detach the previous logger first.
    void Attach(LoggerKind kind) {
        logger = zmt2::testing::MakeTestLogger(kind, 0, clock);
        line->Attach(logger);
        state.SessionHandle = library.OpenSession(1, 1);
    }

    // The cycle's search and register read.
    int Search() {
        // Restarts the ROM search, then calls FindLogger while it returns 1 and returns the first
        // other value; a completed search gives 0 in the identification test below.
        auto restart = zmt2::LoggerState::SearchRestartRom;
        library.RomData(state.SessionHandle, state.AdapterState, restart);
        int last = 0;
        while ((last = link.FindLogger()) == 1) {
        }
        return last;
    }
    bool Identify() {
        Search();
        link.SelectLogger();
        // The && short-circuits, so the register read runs only when the search left a present
        // device.
        return state.CurrentDevice.Present && link.ReadStatus();
    }

    std::vector<std::uint8_t> Read(int page, int count) {
        // The buffer holds whole pages; a failed read is recorded by EXPECT_TRUE, but the buffer
        // is still returned.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * zmt2::kPageSize);
        EXPECT_TRUE(link.Memory().ReadPages(page, count, bytes));
        return bytes;
    }
    // Register bytes from 0x200 on.
    std::uint8_t Register(std::uint16_t address) { return Read(16, 2)[address - 0x200u]; }

    platform::VirtualClock clock;
    std::shared_ptr<platform::onewire::EmulatedLine> line =
        std::make_shared<platform::onewire::EmulatedLine>();
    platform::onewire::EmulatedAdapterLibrary emulated{line};
    zmt2::testing::TappedLibrary library{emulated};
    zmt2::LoggerState state;
    zmt2::testing::RecordingWindow window{clock};
    zmt2::LoggerLink link{state, library, window};
    zmt2::MissionProgrammer programmer{link.Memory(), state, clock};
    std::shared_ptr<zmt2::testing::models::LoggerModel> logger;
};

TEST_F(LoggerProtocolTest, APageWithABadCrcFailsTheWholeRead) {
    Attach(LoggerKind::Ds1923);
    ASSERT_TRUE(Identify());
    // With 32-byte pages, page 16 starts at 0x200, so offset 0x26 is register 0x226.
    std::vector<std::uint8_t> bytes(3 * zmt2::kPageSize);
    EXPECT_TRUE(link.Memory().ReadPages(16, 3, bytes));
    EXPECT_EQ(bytes[0x26], 0x20);  // the configuration code of a DS1923
    // A bad CRC on the first page or on the last page fails the read of all three; the CRC fault
    // is reset before the silence fault so that only one fault acts.
    for (const int bad : {16, 18}) {
        logger->Faults().bad_crc_page = bad;
        EXPECT_FALSE(link.Memory().ReadPages(16, 3, bytes)) << bad;
    }
    logger->Faults().bad_crc_page = -1;
    logger->Faults().silent_after_bytes = 60;  // the logger falls silent in the second page
    EXPECT_FALSE(link.Memory().ReadPages(16, 3, bytes));
}

TEST_F(LoggerProtocolTest, AWriteWhoseReadBackDiffersIsNeverCopied) {
    Attach(LoggerKind::Type0);
    ASSERT_TRUE(Identify());
    const std::array<std::uint8_t, 2> data{0x12, 0x34};
    const struct {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> tamper;
    } cases[] = {
        {"ending offset", [](std::vector<std::uint8_t>& answer) { ++answer[3]; }},
        {"address", [](std::vector<std::uint8_t>& answer) { ++answer[1]; }},
        {"data", [](std::vector<std::uint8_t>& answer) { answer.back() ^= 1; }},
    };
    // Each tamper alters one field of the answer keyed 0xAA: byte 1 is the address, byte 3 the
    // ending offset and the last byte the data. Any mismatch must stop the write before its copy
    // step.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        library.SetTamper(0xAA, c.tamper);
        library.ClearFrames();
        EXPECT_FALSE(link.Memory().WriteMemory(0x40, data));
        const auto frames = library.Frames();
        EXPECT_EQ(frames.size(), 2u);  // write and read back, no copy
        // Address 0x40 is byte 0 of page 2, and it stays 0 because no copy frame was sent.
        EXPECT_EQ(Read(2, 1)[0], 0x00);
    }
    library.SetTamper(0xAA, {});
    EXPECT_TRUE(link.Memory().WriteMemory(0x40, data));
    EXPECT_EQ(Read(2, 1)[0], 0x12);
    EXPECT_EQ(Read(2, 1)[1], 0x34);
}

// The correction is stored in pages 13 to 15 and read back from page 14 when a logger is
// identified.
TEST_F(LoggerProtocolTest, TheCorrectionGoesToThreePagesAndComesBackFromPage14) {
    Attach(LoggerKind::Type0);
    ASSERT_TRUE(Identify());
    state.CurrentDevice.Correction = 2.5f;
    EXPECT_EQ(programmer.WriteCorrection(), 0);
    // 2.5 is stored as the pair 15, 0xF0, the second byte the complement of the first, at the
    // start of pages 13, 14 and 15.
    EXPECT_EQ(library.Writes(), (std::vector<std::uint16_t>{0x1A0, 0x1C0, 0x1E0}));
    const auto pages = Read(13, 3);
    for (std::size_t page = 0; page < 3; ++page) {
        EXPECT_EQ(pages[page * 32], 15);
        EXPECT_EQ(pages[page * 32 + 1], 0xF0);
    }
    // The pairs fit a correction of (first byte - 10) / 2 when the second byte is its complement,
    // so 0 gives -5.0 and 20 gives 5.0; 0xFF, 0xFF is not complementary and reads as 0.0.
    const std::pair<std::array<std::uint8_t, 2>, float> stored[] = {
        {{15, 0xF0}, 2.5f}, {{0, 0xFF}, -5.0f}, {{0xFF, 0xFF}, 0.0f}, {{20, 0xEB}, 5.0f}};
    for (const auto& [bytes, correction] : stored) {
        // Only page 14 is rewritten, which shows that identification takes the correction from
        // there.
        ASSERT_TRUE(link.Memory().WriteMemory(0x1C0, bytes));
        {
            auto lock = state.Lock();
            state.CurrentDevice = zmt2::DefaultDevice;  // as Read data does
            state.CurrentRomText.clear();
        }
        ASSERT_TRUE(Identify());
        EXPECT_EQ(state.CurrentDevice.Correction, correction) << int{bytes[0]};
    }
    // The last pair left a correction of 5.0, so the temperature read at identification is
    // register 0x211 converted with it.
    const zmt2::Conversion corrected{ChipKind::Family21, 5.0f, {}};
    EXPECT_FLOAT_EQ(state.CurrentT, corrected.ToTemperature(Register(0x211)));
}

// What a mission start of a family-0x41 logger writes at 0x206.
TEST_F(LoggerProtocolTest, AType1StartWritesRangeHumidityAlarmsAndDelay) {
    // Each row gives the bytes the start must leave: the period at 0x206, the alarms at 0x208 to
    // 0x20B, the control byte at 0x213 and the delay at 0x216 and 0x217, low byte first.
    const struct {
        LoggerKind kind;
        zmt2::MissionSettings settings;
        std::int16_t delay_minutes;
        std::array<std::uint8_t, 4> alarms;  // 0x208 to 0x20B
        std::uint8_t control;
        std::uint16_t delay;
    } cases[] = {
        {LoggerKind::Ds1922L, {10, -40, 85, false}, 0, {2, 252, 49, 205}, 0x0F, 1},
        {LoggerKind::Ds1922T,
         {1, 0, 125, true},
         static_cast<std::int16_t>(63360),
         {2, 252, 49, 205},
         0x1F,
         63360},
        {LoggerKind::Ds1923, {255, -10, 30, false}, 7, {62, 142, 49, 205}, 0x0F, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(zmt2::testing::models::ModelName(c.kind)));
        line->Detach(logger.get());
        Attach(c.kind);
        ASSERT_TRUE(Identify());
        // A delay of 0 is written as 1, and roll-over adds 0x10 to the control byte. The cast
        // turns 63360 into -2176, yet the register reads 63360, so only the low 16 bits reach the
        // logger.
        state.StartDelayMinutes = c.delay_minutes;
        EXPECT_EQ(programmer.StartMission(c.settings, {}), 0);
        ASSERT_TRUE(link.ReadStatus());
        EXPECT_TRUE(state.MissionRunning());
        const auto registers = Read(16, 2);
        EXPECT_EQ(registers[6], c.settings.Period);
        EXPECT_EQ((std::array{registers[8], registers[9], registers[10], registers[11]}), c.alarms);
        EXPECT_EQ(registers[0x13], c.control);
        EXPECT_EQ(registers[0x16] | registers[0x17] << 8, c.delay);
        EXPECT_EQ(state.MissionControl, c.control);
    }
}

TEST_F(LoggerProtocolTest, ClockStopIsForAType0LoggerWithoutAMission) {
    // The loop ends with a Type0 logger attached and its clock stopped, which the steps after it
    // rely on.
    for (const LoggerKind kind : {LoggerKind::Ds1922L, LoggerKind::Type0}) {
        if (logger) line->Detach(logger.get());
        Attach(kind);
        ASSERT_TRUE(Identify());
        library.ClearFrames();
        EXPECT_EQ(programmer.StopClock(), 0);
        ASSERT_TRUE(link.ReadStatus());
        if (kind == LoggerKind::Type0) {
            // A Type0 logger without a mission gets one write at 0x20E, which sets bit 0x80 of its
            // control byte; a DS1922L gets none, and StopClock still returns 0.
            EXPECT_EQ(library.Writes(), std::vector<std::uint16_t>{0x20E});
            EXPECT_EQ(state.Type0Control & 0x80, 0x80);
        } else {
            EXPECT_TRUE(library.Writes().empty());
        }
    }
    // Setting the clock of the stopped logger first restarts its oscillator.
    library.ClearFrames();
    EXPECT_EQ(programmer.SetClock({}), 0);
    // Writing 0x20E before the time at 0x200 clears bit 0x80 so the oscillator runs. 3000 virtual
    // ms later the second has moved on by 3, wrapping past 59, so 58 reads as 1.
    EXPECT_EQ(library.Writes(), (std::vector<std::uint16_t>{0x20E, 0x200}));
    const zmt2::CalendarTime set = zmt2::DecodeDateTime(zmt2::Now(clock));
    clock.SleepFor(3000);
    ASSERT_TRUE(link.ReadStatus());
    EXPECT_EQ(state.Type0Control & 0x80, 0);
    EXPECT_EQ(state.ClockSecond, (set.Second + 3) % 60);
    EXPECT_EQ(state.ClockWeekday, zmt2::DayOfWeek(zmt2::Now(clock)));

    // While a mission runs the clock is not stopped.
    state.StartDelayMinutes = 0;
    ASSERT_EQ(programmer.StartMission({1, -40, 85, false}, {}), 0);
    ASSERT_TRUE(link.ReadStatus());
    ASSERT_TRUE(state.MissionRunning());
    library.ClearFrames();
    EXPECT_EQ(programmer.StopClock(), 0);
    EXPECT_TRUE(library.Writes().empty());
}

// The time is written when the computer's second changes, without a busy wait.
TEST_F(LoggerProtocolTest, TheClockIsSetAtTheChangeOfASecond) {
    Attach(LoggerKind::Ds1923);
    ASSERT_TRUE(Identify());
    clock.SleepFor(1234);
    const std::int64_t before = clock.TickMs();
    EXPECT_EQ(programmer.SetClock({}), 0);
    // The virtual clock is 1234 ms into its second here, so SetClock waits the 766 ms left to the
    // whole second before writing.
    EXPECT_EQ(clock.TickMs(), before + 766);
    const auto registers = Read(16, 1);
    const zmt2::CalendarTime now = zmt2::DecodeDateTime(zmt2::Now(clock));
    // The registers hold BCD, tens in the high nibble: second 37 reads as 0x37.
    EXPECT_EQ(registers[0], ((now.Second / 10) << 4 | now.Second % 10));
    EXPECT_EQ(registers[2], ((now.Hour / 10) << 4 | now.Hour % 10));
}

TEST_F(LoggerProtocolTest, AConversionIsReadByTheNextRegisterRead) {
    for (const LoggerKind kind : {LoggerKind::Type0, LoggerKind::Ds1923}) {
        SCOPED_TRACE(std::string(zmt2::testing::models::ModelName(kind)));
        if (logger) line->Detach(logger.get());
        Attach(kind);
        ASSERT_TRUE(Identify());
        ASSERT_EQ(programmer.SetClock({}), 0);  // the logger keeps the computer's local time
        clock.SleepFor(7 * 60'000);
        EXPECT_EQ(programmer.ConvertTemperature({}), 0);
        ASSERT_TRUE(link.ReadStatus());
        // The expected value is the triangle's temperature at the local wall time after the
        // conversion, so the conversion must be the one picked up by the ReadStatus just before.
        const auto expected = zmt2::testing::TriangleFor(kind).TemperatureAt(
            zmt2::testing::ChipMinutes(zmt2::LocalDateTime(clock.WallNow())));
        EXPECT_NEAR(state.CurrentT, expected, kind == LoggerKind::Type0 ? 0.26 : 0.1);
    }
}

// A fresh logger has no mission stamp: its log pages are read, and no samples are shown.
TEST_F(LoggerProtocolTest, ADownloadAnnouncesItsStepsAndWithoutAStampShowsNoSamples) {
    const struct {
        LoggerKind kind;
        std::vector<std::uint16_t> read_addresses;
        std::vector<std::string> texts;
    } cases[] = {
        {LoggerKind::Type0,
         {0x220, 0x800, 0x1000},
         {"Чтение событий...", "Чтение событий...гистограммы...",
          "Чтение событий...гистограммы...журнала...",
          "Чтение событий...гистограммы...журнала...OK"}},
        {LoggerKind::Ds1923,
         {0x1000, 0x2000},
         {"Чтение журнала температуры...", "Чтение журнала температуры...влажности...",
          "Чтение журнала температуры...влажности...OK"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(zmt2::testing::models::ModelName(c.kind)));
        if (logger) line->Detach(logger.get());
        Attach(c.kind);
        ASSERT_TRUE(Identify());
        // A count left over from before must be reset to 0 by a download that finds no mission
        // stamp.
        state.Mission.SampleCount = 5;
        library.ClearFrames();
        std::vector<std::string> texts;
        const zmt2::ProgressText progress = [&](const std::string& text) { texts.push_back(text); };
        const int result = c.kind == LoggerKind::Type0
                               ? zmt2::DownloadFamily21(link.Memory(), state, progress)
                               : zmt2::DownloadFamily41(link.Memory(), state, progress);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(state.Mission.SampleCount, 0);
        std::vector<std::uint16_t> reads;
        for (const auto& frame : library.Frames()) {
            // Addressed frames start with 0x55, then eight ROM bytes and a command, so bytes 10
            // and 11 give the address, low byte first.
            if (frame.size() > 12 && frame[0] == 0x55) reads.push_back(frame[10] | frame[11] << 8);
        }
        EXPECT_EQ(reads, c.read_addresses);
    }
}

// A logger whose calibration cannot be read is not taken as identified: its samples
// would be converted with the calibration of the logger before it.
TEST_F(LoggerProtocolTest, IdentificationCompletesOnlyWithTheCalibration) {
    Attach(LoggerKind::Ds1922T);
    // A bad CRC on page 18 leaves the search ending with 0 but nothing identified: no ROM text and
    // no window calls.
    logger->Faults().bad_crc_page = 18;
    EXPECT_EQ(Search(), 0);
    EXPECT_FALSE(state.CurrentDevice.Present);
    EXPECT_TRUE(state.CurrentRomText.empty());
    EXPECT_TRUE(window.Calls().empty());

    logger->Faults().bad_crc_page = -1;
    EXPECT_EQ(Search(), 0);
    EXPECT_TRUE(state.CurrentDevice.Present);
    EXPECT_EQ(state.ChipType, ChipKind::DS1922T);
    EXPECT_NE(state.TempCoeffC, 1.0f);
    const auto calls = window.Calls();
    // Identification makes exactly two window calls: the histogram range table first, then the
    // caption, which the link also keeps.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, "TableHistDiapasonFill");
    EXPECT_EQ(calls[1].text, zmt2::LoggerCaption(state.CurrentDevice.Rom, ChipKind::DS1922T));
    EXPECT_EQ(link.CaptionText(), calls[1].text);
    EXPECT_EQ(state.CurrentRomText, zmt2::RomText(state.CurrentDevice.Rom));
    EXPECT_EQ(state.CurrentDevice.LostCountdown, 2);  // found, then the search ended
}

}  // namespace
