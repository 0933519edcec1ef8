#pragma once
// Emulated loggers on an emulated 1-Wire line for the tests: surroundings whose every
// value is known, the line and its adapter library, and a library wrapper that lets a
// test watch and tamper with the frames the program sends.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/emulated/emulated_adapter_library.h"
#include "platform/onewire/models/environment/environment.h"
#include "platform/onewire/models/logger_factory.h"
#include "platform/onewire/rom_code.h"
#include "zmt2/logger/text_format.h"

namespace zmt2::testing {

namespace models = platform::onewire::models;

// A temperature that runs up and down between two values at a fixed rate per minute, and
// a humidity that does the same, so that a sample read at the wrong time or out of order
// shows at once.
class Triangle final : public models::Environment {
public:
    Triangle(double low, double high, double per_minute)
        : low_(low), high_(high), rate_(per_minute) {}

    double TemperatureAt(double minutes) const { return Wave(minutes, low_, high_, rate_); }
    double HumidityAt(double minutes) const { return Wave(minutes, 20.0, 80.0, 1.0); }

    models::Conditions At(std::int64_t chip_ms) const override {
        const double minutes = static_cast<double>(chip_ms) / 60000.0;
        return {TemperatureAt(minutes), HumidityAt(minutes)};
    }

private:
    static double Wave(double minutes, double low, double high, double rate) {
        const double span = (high - low) / rate;  // minutes from low to high
        const double phase = std::fmod(minutes, 2.0 * span);
        return phase < span ? low + phase * rate : high - (phase - span) * rate;
    }

    const double low_;
    const double high_;
    const double rate_;
};

// The surroundings of each kind of logger, within its sensor's range.
inline Triangle TriangleFor(models::LoggerKind kind) {
    return kind == models::LoggerKind::Ds1922T ? Triangle(10.0, 110.0, 1.0)
                                               : Triangle(-20.0, 80.0, 1.0);
}

// Minutes on the loggers' own clock (since 2000-01-01) of a date-time.
inline double ChipMinutes(DateTime time) {
    return (time - EncodeDateTime({2000, 1, 1})) * 1440.0;
}

inline std::shared_ptr<models::LoggerModel> MakeTestLogger(models::LoggerKind kind, int index,
                                                           platform::Clock& clock) {
    return models::MakeLogger(
        kind,
        platform::onewire::MakeRom(models::FamilyCode(kind), models::SerialNumber(kind, index)),
        {&clock, index, 1.0, {}, std::make_unique<Triangle>(TriangleFor(kind))});
}

// Forwards to the emulated library; sees every block transfer (the frame as sent and as
// answered) and may change the answer.
class TappedLibrary final : public platform::onewire::AdapterLibrary {
public:
    using Tamper = std::function<void(std::vector<std::uint8_t>& answer)>;

    explicit TappedLibrary(platform::onewire::AdapterLibrary& inner) : inner_(inner) {}

    // Every frame sent by a block transfer, in order, as sent.
    std::vector<std::vector<std::uint8_t>> Frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    void ClearFrames() {
        std::lock_guard lock(mutex_);
        frames_.clear();
    }
    // The addresses of the scratchpad writes sent, in order.
    std::vector<std::uint16_t> Writes() const {
        std::vector<std::uint16_t> addresses;
        for (const auto& frame : Frames()) {
            if (frame.size() > 3 && frame[0] == 0x0F) {
                addresses.push_back(static_cast<std::uint16_t>(frame[1] | frame[2] << 8));
            }
        }
        return addresses;
    }
    // Runs on the answer of every frame whose first byte is `command` (a block transfer
    // without reset).
    void SetTamper(std::uint8_t command, Tamper tamper) {
        std::lock_guard lock(mutex_);
        tamper_command_ = command;
        tamper_ = std::move(tamper);
    }

    std::int32_t OpenSession(std::int16_t port, std::int16_t type) override {
        return inner_.OpenSession(port, type);
    }
    void EndSession(std::int32_t session) override { inner_.EndSession(session); }
    std::string LastNotice() const override { return inner_.LastNotice(); }
    std::int16_t SetupAdapter(std::int32_t session) override {
        return inner_.SetupAdapter(session);
    }
    std::int16_t FindNextDevice(std::int32_t session,
                                platform::onewire::AdapterState& state) override {
        return inner_.FindNextDevice(session, state);
    }
    std::int16_t RomData(std::int32_t session, platform::onewire::AdapterState& state,
                         platform::onewire::RomWords& rom) override {
        return inner_.RomData(session, state, rom);
    }
    std::int16_t AccessDevice(std::int32_t session,
                              platform::onewire::AdapterState& state) override {
        return inner_.AccessDevice(session, state);
    }
    std::int16_t BlockWithReset(std::int32_t session, std::uint8_t* buffer,
                                std::int16_t length) override {
        return Tap(buffer, length, [&] { return inner_.BlockWithReset(session, buffer, length); });
    }
    std::int16_t Block(std::int32_t session, std::uint8_t* buffer, std::int16_t length) override {
        return Tap(buffer, length, [&] { return inner_.Block(session, buffer, length); });
    }
    std::int16_t CheckLine(std::int32_t session, std::int16_t a, std::int16_t b) override {
        return inner_.CheckLine(session, a, b);
    }
    std::int16_t CheckLineState(std::int32_t session,
                                platform::onewire::AdapterState& state) override {
        return inner_.CheckLineState(session, state);
    }
    void PrepareLine(std::int32_t session, platform::onewire::AdapterState& state) override {
        inner_.PrepareLine(session, state);
    }

private:
    template <typename Transfer>
    std::int16_t Tap(std::uint8_t* buffer, std::int16_t length, Transfer transfer) {
        std::vector<std::uint8_t> sent(buffer, buffer + std::max<std::int16_t>(length, 0));
        const std::int16_t result = transfer();
        std::lock_guard lock(mutex_);
        if (tamper_ && !sent.empty() && sent[0] == tamper_command_) {
            std::vector<std::uint8_t> answer(buffer, buffer + length);
            tamper_(answer);
            std::copy(answer.begin(), answer.end(), buffer);
        }
        frames_.push_back(std::move(sent));
        return result;
    }

    platform::onewire::AdapterLibrary& inner_;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> frames_;
    std::uint8_t tamper_command_ = 0;
    Tamper tamper_;
};

}  // namespace zmt2::testing
