/*
 * Both downloads follow one path: the mission registers are copied out once under Lock(), the raw
 * pages are read into a fresh MissionData held by a unique_ptr, the ring is put in time order
 * through OrderAndCount and SlotOf, and Commit swaps the result in. Family 0x21 stores one byte
 * per sample and takes its histogram from the chip. Family 0x41 stores 16-bit samples and builds
 * its histogram from the converted temperatures. Because the registers are copied only once, a
 * register update made while the pages are read cannot change the layout halfway through.
 */
#include "zmt2/logger/mission_download.h"

#include <memory>
#include <optional>
#include <vector>

#include "zmt2/logger/download_rules.h"
#include "zmt2/logger/ds1923.h"
#include "zmt2/logger/sample_time.h"
#include "zmt2/logger/text_format.h"

namespace zmt2 {

namespace {

// First page of the temperature log ring; ReadLog places each range it reads relative to this
// page.
constexpr std::int32_t kLogPage = 128;
// First page of the humidity ring, read only for kinds whose profile has Humidity.
constexpr std::int32_t kHumidityLogPage = 256;
// Three pages from here fill AlarmLogRaw for family 0x21.
constexpr std::int32_t kEventLogPage = 17;
// Four pages of little-endian 16-bit histogram counters, read for family 0x21 only.
constexpr std::int32_t kHistogramPage = 64;

// What a download takes from the decoded registers of the same cycle.
struct MissionRegisters {
    Conversion conversion;
    std::int32_t samples = 0;
    bool roll_over = false;
    std::uint16_t sample_rate = 0;
    std::uint8_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Copied under one lock, so the count, roll-over flag, rate and start stamp all come from the same
// register update.
MissionRegisters RegistersOf(const LoggerState& state) {
    auto lock = state.Lock();
    return {ConversionOf(state),     state.MissionSamples,   state.RollOverEnabled(),
            state.SampleRate,        state.MissionStartYear, state.MissionStartMonth,
            state.MissionStartDay,   state.MissionStartHour, state.MissionStartMinute,
            state.MissionStartSecond};
}

// The time of the first sample of the mission, when the start stamp holds a date (a day
// or month of 0 means no mission has stamped it).
std::optional<DateTime> StampTime(const MissionRegisters& r) {
    const std::optional<DateTime> date = EncodeDate(2000 + r.year, r.month, r.day);
    if (!date) return std::nullopt;
    // The clock fields become a fraction of a day: 12:30:00 adds 0.5 + 30/1440 ≈ 0.5208.
    return *date + r.hour / 24.0 + r.minute / 1440.0 + r.second / 86400.0;
}

// Sets the time base and returns the order of the samples shown, or nothing when the
// mission has no start stamp (then no samples are shown).
std::optional<SampleOrder> TimeBase(const MissionRegisters& r, std::int32_t ring_slots,
                                    MissionData& mission) {
    const std::optional<DateTime> start = StampTime(r);
    if (!start) return std::nullopt;
    mission.SampleInterval = std::chrono::minutes(r.sample_rate);
    // skipped counts the samples before the first one shown, so the first shown sample's time
    // comes from the stamp, the interval and that count, not from the stamp alone.
    const SampleOrder order = OrderAndCount(r.samples, r.roll_over, ring_slots);
    mission.FirstSampleTime = SampleTime(*start, mission.SampleInterval, order.skipped);
    mission.SampleCount = order.count;
    return order;
}

// Reads page ranges into a log image that holds the whole ring.
bool ReadLog(LoggerMemory& memory, const std::vector<PageRange>& ranges, std::int32_t log_page,
             std::vector<std::uint8_t>& image) {
    for (const PageRange& range : ranges) {
        // Ranges are placed by page: with log_page 128, a range that starts at page 130 lands two
        // pages into the image, so the image keeps the ring's slot layout whichever part of it is
        // read.
        const auto offset = static_cast<std::size_t>(range.first - log_page) * kPageSize;
        const auto bytes = static_cast<std::size_t>(range.count) * kPageSize;
        // The first range that fails ends the read, and the caller then drops the whole mission.
        if (!memory.ReadLogPages(range.first, range.count,
                                 std::span(image).subspan(offset, bytes))) {
            return false;
        }
    }
    return true;
}

std::uint16_t WordAt(const std::vector<std::uint8_t>& image, std::int32_t slot) {
    const auto at = static_cast<std::size_t>(slot) * 2;
    // Big-endian: slot 3 is bytes 6 and 7, and byte 6 is the high byte.
    return static_cast<std::uint16_t>(image[at] << 8 | image[at + 1]);
}

// A mission opened from a file while the logger was read stays: the file open turns file
// mode on before it installs its mission, so the check and the swap under one lock never
// let the download overwrite it.
void Commit(LoggerState& state, std::unique_ptr<MissionData>& mission) {
    auto lock = state.Lock();
    // The mission just read is then dropped along with the caller's unique_ptr.
    if (state.FileViewMode) return;
    // After the swap, the previous mission sits in the caller's unique_ptr and is freed when the
    // download returns, after this lock is released.
    std::swap(state.Mission, *mission);
}

}  // namespace

int DownloadFamily21(LoggerMemory& memory, LoggerState& state, const ProgressText& progress) {
    const MissionRegisters registers = RegistersOf(state);
    const ChipProfile& profile = ProfileOf(registers.conversion.Kind);
    auto mission = std::make_unique<MissionData>();

    // Each step's label is appended to one text, so the status bar shows the steps done so far,
    // and the failure mark follows the step that failed.
    std::string text = "Чтение событий...";
    progress(text);
    if (!memory.ReadPages(kEventLogPage, 3, mission->AlarmLogRaw)) {
        progress(text + "ошибка");
        return 1;
    }
    text += "гистограммы...";
    progress(text);
    std::array<std::uint8_t, 4 * kPageSize> histogram{};
    if (!memory.ReadPages(kHistogramPage, 4, histogram)) {
        progress(text + "ошибка");
        return 2;
    }
    // Low byte first, unlike the words WordAt reads: the bytes 0x10, 0x02 give 0x0210 = 528.
    for (std::size_t k = 0; k < mission->Histogram.size(); ++k) {
        mission->Histogram[k] =
            static_cast<std::uint16_t>(histogram[2 * k] | histogram[2 * k + 1] << 8);
    }
    text += "журнала...";
    progress(text);
    const SampleOrder log_order =
        OrderAndCount(registers.samples, registers.roll_over, profile.LogRingSlots);
    const std::vector<PageRange> pages = LogPages(log_order, registers.samples, kLogPage,
                                                  profile.LogSampleBytes, profile.LogRingSlots);
    // One byte per ring slot; slots that are not read stay zero.
    std::vector<std::uint8_t> log(static_cast<std::size_t>(profile.LogRingSlots));
    if (!ReadLog(memory, pages, kLogPage, log)) {
        progress(text + "ошибка");
        return 3;
    }
    progress(text + "OK");

    // RawLog8 keeps the whole ring in slot order; only Temperatures is put in time order.
    std::copy(log.begin(), log.end(), mission->RawLog8.begin());
    // Without a start stamp, TimeBase sets nothing and no temperatures are filled, but the raw log
    // and event log are still committed.
    if (const auto order = TimeBase(registers, profile.LogRingSlots, *mission)) {
        for (std::int32_t j = 0; j < order->count; ++j) {
            mission->Temperatures[static_cast<std::size_t>(j)] = registers.conversion.ToTemperature(
                log[static_cast<std::size_t>(SlotOf(*order, j, profile.LogRingSlots))]);
        }
    }
    Commit(state, mission);
    return 0;
}

int DownloadFamily41(LoggerMemory& memory, LoggerState& state, const ProgressText& progress) {
    const MissionRegisters registers = RegistersOf(state);
    const ChipProfile& profile = ProfileOf(registers.conversion.Kind);
    const bool humidity = profile.Humidity;
    const std::int32_t ring_slots = profile.LogRingSlots;
    auto mission = std::make_unique<MissionData>();

    const SampleOrder log_order = OrderAndCount(registers.samples, registers.roll_over, ring_slots);
    const std::vector<PageRange> pages =
        LogPages(log_order, registers.samples, kLogPage, profile.LogSampleBytes, ring_slots);
    std::string text = "Чтение журнала температуры...";
    progress(text);
    // Two bytes per slot, in the layout WordAt reads.
    std::vector<std::uint8_t> temperatures(static_cast<std::size_t>(ring_slots) * 2);
    if (!ReadLog(memory, pages, kLogPage, temperatures)) {
        progress(text + "ошибка");
        return 1;
    }
    text += "влажности...";
    progress(text);
    // When the kind logs no humidity, this buffer is never read and stays zero, so RawHum16 gets
    // zero words.
    std::vector<std::uint8_t> humidities(static_cast<std::size_t>(ring_slots) * 2);
    if (humidity &&
        !ReadLog(memory, {{kHumidityLogPage, pages.front().count}}, kHumidityLogPage, humidities)) {
        progress(text + "ошибка");
        return 2;
    }
    progress(text + "OK");

    // Slot order first; for kinds without humidity, the loop below then overwrites the shown part
    // of RawTemp16 in time order.
    for (std::size_t i = 0; i < kMaxSamples; ++i) {
        mission->RawTemp16[i] = WordAt(temperatures, static_cast<std::int32_t>(i));
        mission->RawHum16[i] = WordAt(humidities, static_cast<std::int32_t>(i));
    }
    if (const auto order = TimeBase(registers, ring_slots, *mission)) {
        for (std::int32_t j = 0; j < order->count; ++j) {
            const std::int32_t slot = SlotOf(*order, j, ring_slots);
            const std::uint16_t word = WordAt(temperatures, slot);
            // The temperature is converted first because the humidity conversion takes it as a
            // second input.
            const float t = registers.conversion.ToTemperature(word);
            const auto index = static_cast<std::size_t>(j);
            mission->Temperatures[index] = t;
            if (humidity) {
                mission->Humidities[index] =
                    registers.conversion.ToHumidity(WordAt(humidities, slot), t);
            } else {
                mission->RawTemp16[index] = word;  // the DS1922 ring is larger than the array
            }
            // The family 0x41 histogram is built here from the shown samples only, not read from
            // the chip.
            AddToHistogram(mission->Histogram, profile.Kind, t);
        }
    }
    Commit(state, mission);
    return 0;
}

}  // namespace zmt2
