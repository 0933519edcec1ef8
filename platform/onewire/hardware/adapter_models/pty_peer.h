#pragma once
// The far end of a serial cable, on a pseudo-terminal: the program opens the slave side as
// its serial port, the peer runs on the master side in a thread of its own. It sees each
// character with the rate the program's port was set to when the peer read it, and its
// answers arrive as garbage when the program's port is at another rate than the peer
// sends at (as on a real line). A pty carries no break signal and no modem lines; the
// peer sees the port opened and closed instead. The adapter is powered from DTR and RTS
// while the port is open; when the last program closes it with HUPCL set (as it is by
// default), a serial port drops both lines and keeps them low for its close delay, far
// longer than the adapter bridges: the adapter loses its power. Without HUPCL the lines,
// and the adapter's power, stay.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <thread>

#include "platform/onewire/hardware/adapter_models/adapter_fault.h"
#include "platform/onewire/hardware/adapter_models/model_timing.h"

namespace platform::onewire::adapter_models {

class PtyPeer {
public:
    explicit PtyPeer(ModelTiming timing = {});
    virtual ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // The device the program opens.
    const std::filesystem::path& SlavePath() const { return slave_path_; }

    // Characters received from the program and sent to it.
    std::int64_t CharsReceived() const { return received_; }
    std::int64_t CharsSent() const { return sent_; }
    // The rate the program's port is set to (0: one the peer does not know).
    int ProgramBaud() const;
    // How often the port was opened (by anybody but the peer), and whether it is open now.
    int Opens() const { return opens_; }
    bool PortOpen() const { return open_now_ > 0; }
    // The tick of `timing.clock` when the first characters after the latest power-up
    // arrived; -1 before any or without a clock.
    std::int64_t FirstCharTick() const { return first_char_tick_; }

    // How the adapter misbehaves from now on.
    void SetFault(AdapterFault fault) { fault_ = fault; }

protected:
    // Starts the peer's thread; derived classes call it last in their constructor, and
    // Stop() first in their destructor.
    void Start();
    void Stop();

    // On the peer's thread: characters from the program, sent at `baud`.
    virtual void OnReceived(std::span<const std::uint8_t> chars, int baud) = 0;
    // On the peer's thread: the last program that had the port open closed it with HUPCL.
    virtual void OnPowerDown() {}
    // Sends to the program at `baud`. A program switching its rate gets a moment to do
    // so; characters that still meet another rate arrive garbled.
    void Send(std::span<const std::uint8_t> chars, int baud);
    AdapterFault Fault() const { return fault_; }
    const ModelTiming& Timing() const { return timing_; }

private:
    void Run(std::stop_token stop);
    void WatchOpens();
    bool HangsUpOnClose() const;

    int master_ = -1;
    // The slave stays open on our side too, so that the master never sees a hang-up
    // between the program's sessions.
    int holder_ = -1;
    std::filesystem::path slave_path_;
    const ModelTiming timing_;
    int watch_ = -1;  // inotify on the slave: its opens and closes
    std::atomic<int> opens_{0};
    std::atomic<int> open_now_{0};
    std::atomic<std::int64_t> first_char_tick_{-1};
    std::int64_t received_at_power_up_ = 0;  // on the peer's thread
    std::atomic<std::int64_t> received_{0};
    std::atomic<std::int64_t> sent_{0};
    std::atomic<AdapterFault> fault_{AdapterFault::None};
    std::jthread thread_;
};

}  // namespace platform::onewire::adapter_models
