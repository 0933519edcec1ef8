// libFuzzer entry: any bytes as the state file of an emulated logger. The first byte picks
// the logger (type0, ds1922l, ds1922t, ds1923), the second how fast its clock runs against
// the host's (0, or a millionth), the rest is the file. The logger refuses the file with a
// StateFileError, or takes it and answers the master, catching its mission up, without a
// crash, an overflow, a hang or a read out of its memory.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/models/logger_factory.h"
#include "platform/onewire/rom_code.h"

namespace {

using namespace platform::onewire::models;

// Surroundings that cost nothing to sample, so that long catch-ups stay quick.
class Steady final : public Environment {
public:
    Conditions At(std::int64_t chip_ms) const override {
        return {static_cast<double>(chip_ms % 1000) / 10.0 - 30.0, 55.0};
    }
};

std::string StateFilePath() {
    const std::filesystem::path folder =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    return (folder / ("logger_state_fuzz_" + std::to_string(::getpid()) + ".state")).string();
}

// Reset, selection, the frame, then `reads` read slots.
void Transaction(LoggerModel& logger, std::initializer_list<std::uint8_t> frame, int reads) {
    logger.OnReset();
    logger.OnSelected();
    for (const std::uint8_t byte : frame) logger.TouchByte(byte);
    for (int i = 0; i < reads; ++i) logger.TouchByte(0xFF);
    logger.OnReset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const std::string path = StateFilePath();
    const LoggerKind kind = kLoggerKinds[data[0] % kLoggerKinds.size()];
    const double speed = data[1] % 2 == 0 ? 0.0 : 1e-6;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(size - 2));

    platform::VirtualClock clock;
    std::unique_ptr<LoggerModel> logger;
    try {
        logger = MakeLogger(kind, platform::onewire::MakeRom(FamilyCode(kind), SerialNumber(kind, 0)),
                            {&clock, 0, speed, path, std::make_unique<Steady>()});
    } catch (const StateFileError&) {
        return 0;
    }
    const bool family41 = kind != LoggerKind::Type0;
    const std::uint8_t read = family41 ? 0x69 : 0xA5;
    // The register page with its clock and counters, then the start of the log.
    for (const std::uint8_t page : {std::uint8_t{0x02}, std::uint8_t{0x10}}) {
        if (family41) {
            Transaction(*logger, {read, 0x00, page, 0, 0, 0, 0, 0, 0, 0, 0}, 64 + 4);
        } else {
            Transaction(*logger, {read, 0x00, page}, 64 + 2);
        }
        clock.Advance(3'600'000);
    }
    return 0;
}
