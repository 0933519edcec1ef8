#pragma once
// The far end of a serial cable, on a pseudo-terminal: the program opens the slave side as
// its serial port, the peer runs on the master side in a thread of its own. It sees each
// character with the rate the program's port was set to when the peer read it, and its
// answers arrive as garbage when the program's port is at another rate than the peer
// sends at (as on a real line). A pty carries no break signal.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <thread>

namespace platform::onewire::adapter_models {

enum class AdapterFault {
    None,
    Silent,   // answers nothing (unplugged at the far end, or dead)
    Garbage,  // answers with characters that make no sense
    Shorted,  // the 1-Wire line is shorted
};

class PtyPeer {
public:
    PtyPeer();
    virtual ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // The device the program opens.
    const std::filesystem::path& SlavePath() const { return slave_path_; }

    // Characters received from the program and sent to it.
    std::int64_t CharsReceived() const { return received_; }
    std::int64_t CharsSent() const { return sent_; }

    // How the adapter misbehaves from now on.
    void SetFault(AdapterFault fault) { fault_ = fault; }

protected:
    // Starts the peer's thread; derived classes call it last in their constructor, and
    // Stop() first in their destructor.
    void Start();
    void Stop();

    // On the peer's thread: characters from the program, sent at `baud`.
    virtual void OnReceived(std::span<const std::uint8_t> chars, int baud) = 0;
    // Sends to the program at `baud`. A program switching its rate gets a moment to do
    // so; characters that still meet another rate arrive garbled.
    void Send(std::span<const std::uint8_t> chars, int baud);
    AdapterFault Fault() const { return fault_; }

private:
    int ProgramBaud() const;
    void Run(std::stop_token stop);

    int master_ = -1;
    // The slave stays open on our side too, so that the master never sees a hang-up
    // between the program's sessions.
    int holder_ = -1;
    std::filesystem::path slave_path_;
    std::atomic<std::int64_t> received_{0};
    std::atomic<std::int64_t> sent_{0};
    std::atomic<AdapterFault> fault_{AdapterFault::None};
    std::jthread thread_;
};

}  // namespace platform::onewire::adapter_models
