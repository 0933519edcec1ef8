/*
 * The open, end, set-up, search and ROM calls each take the one mutex and add a line to the log.
 * FindNextDevice hands out the configured devices in order, each becoming the current ROM, then
 * returns 0 once and starts over. RomData returns the current ROM when the caller's first word is
 * 0; otherwise it stores the given words as current and restarts the search. OpenSession uses up
 * the scripted results before falling back to a fixed one.
 */
#pragma once
// An adapter library with configurable session and set-up results and a scripted line of
// devices. It logs the calls that the search and the session handling make.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/onewire/adapter_library.h"

namespace zmt2::testing {

class FakeAdapterLibrary final : public platform::onewire::AdapterLibrary {
public:
    using RomWords = platform::onewire::RomWords;

    // Results of OpenSession: the scripted ones first, then `result` for good.
    void ScriptOpenResults(std::vector<std::int32_t> results) {
        std::lock_guard lock(mutex_);
        // Replaces any results still queued from an earlier script.
        scripted_opens_.assign(results.begin(), results.end());
    }
    void SetOpenResult(std::int32_t result) {
        std::lock_guard lock(mutex_);
        open_result_ = result;
    }
    void SetSetupResult(std::int16_t result) {
        std::lock_guard lock(mutex_);
        setup_result_ = result;
    }
    void SetDevices(std::vector<RomWords> devices) {
        std::lock_guard lock(mutex_);
        devices_ = std::move(devices);
    }

    // "Open(port,type)", "End(handle)", "Setup(handle)", "Find", "ReadRom", "WriteRom(w0..w7)".
    std::vector<std::string> Log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }

    std::int32_t OpenSession(std::int16_t port, std::int16_t adapter_type) override {
        std::lock_guard lock(mutex_);
        log_.push_back("Open(" + std::to_string(port) + "," + std::to_string(adapter_type) + ")");
        // Scripted results are used front first; once they run out, every later call returns
        // open_result_, which is 7 unless set.
        if (scripted_opens_.empty()) return open_result_;
        const std::int32_t result = scripted_opens_.front();
        scripted_opens_.pop_front();
        return result;
    }
    void EndSession(std::int32_t session) override {
        std::lock_guard lock(mutex_);
        log_.push_back("End(" + std::to_string(session) + ")");
    }
    std::int16_t SetupAdapter(std::int32_t session) override {
        std::lock_guard lock(mutex_);
        log_.push_back("Setup(" + std::to_string(session) + ")");
        return setup_result_;
    }
    std::int16_t FindNextDevice(std::int32_t, platform::onewire::AdapterState&) override {
        std::lock_guard lock(mutex_);
        log_.push_back("Find");
        if (next_device_ < devices_.size()) {
            current_ = devices_[next_device_++];
            return 1;
        }
        // After the last device, one call returns 0 and the index goes back to 0, so the next
        // search starts at the first device again.
        next_device_ = 0;
        return 0;
    }
    std::int16_t RomData(std::int32_t, platform::onewire::AdapterState&, RomWords& rom) override {
        std::lock_guard lock(mutex_);
        // A first word of 0 marks a read: the current ROM is copied into rom.
        if (rom[0] == 0) {
            log_.push_back("ReadRom");
            rom = current_;
            return 1;
        }
        std::string text = "WriteRom(";
        // Words are written in decimal with no separator: {0x28, 1, 2, 3, 4, 5, 6, 0x9C} logs
        // WriteRom(40123456156).
        for (const auto word : rom) text += std::to_string(word);
        log_.push_back(text + ")");
        current_ = rom;
        // The written ROM becomes the current one and the search restarts from the first device.
        next_device_ = 0;
        return 1;
    }
    // The memory protocol is not exercised by these tests: every transfer fails.
    std::int16_t AccessDevice(std::int32_t, platform::onewire::AdapterState&) override { return 0; }
    std::int16_t BlockWithReset(std::int32_t, std::uint8_t*, std::int16_t) override { return 0; }
    std::int16_t Block(std::int32_t, std::uint8_t*, std::int16_t) override { return 0; }
    std::int16_t CheckLine(std::int32_t, std::int16_t, std::int16_t) override { return 0; }
    std::int16_t CheckLineState(std::int32_t, platform::onewire::AdapterState&) override {
        return 0;
    }
    void PrepareLine(std::int32_t, platform::onewire::AdapterState&) override {}

private:
    mutable std::mutex mutex_;
    std::deque<std::int32_t> scripted_opens_;
    std::int32_t open_result_ = 7;
    std::int16_t setup_result_ = platform::onewire::kSetupReady;
    std::vector<RomWords> devices_;
    std::size_t next_device_ = 0;
    // Holds the ROM from the last find or write; it is all zero before either, so a read then
    // returns zeros.
    RomWords current_{};
    std::vector<std::string> log_;
};

}  // namespace zmt2::testing
