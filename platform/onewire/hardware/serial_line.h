#pragma once
// A serial port as the serial adapters use it: opened exclusively (no other program can
// open it while we hold it, nor we while another program holds it), raw 8N1 at a
// settable rate, DTR and RTS raised (the adapters draw their power from them, and lose it
// when the port closes: HUPCL is set), every read and write bounded by a time-out. Closed
// when the object goes.
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/clock/clock.h"

namespace platform::onewire {

class SerialLine {
public:
    enum class Status {
        Ok,
        Missing,   // no such device
        Busy,      // held by another program
        NoAccess,  // the user may not open it
        Failed,    // not a serial port, or it failed (unplugged, hung up)
    };

    explicit SerialLine(platform::Clock& clock) : clock_(clock) {}
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // How long an adapter powered from DTR and RTS needs after they were raised before it
    // takes commands.
    static constexpr int kPowerUpMs = 50;

    // Opens the port, raises DTR and RTS and waits the adapter's power-up time.
    Status Open(const std::filesystem::path& device, int baud);
    void Close();
    // True once the port hung up or failed (the device went away).
    bool HungUp() const;

    // Supported rates: 1200 to 115200.
    bool SetBaud(int baud);
    int Baud() const { return baud_; }
    // Whether the latest SetBaud (or Open) changed the port's rate. A port may take a new
    // rate a while after the call and hold what is written after it until then (a port
    // that usbqsd publishes does).
    bool RateChanged() const { return rate_changed_; }
    // Whether the port can run at `baud`: set and read back, then the rate goes back.
    bool Takes(int baud);
    // Holds the transmit line low for `ms` milliseconds.
    bool Break(int ms);
    // Drops whatever was received and not read yet.
    void DiscardInput();

    // Every byte, or false when the port failed or did not take them within `timeout_ms`.
    bool Write(std::span<const std::uint8_t> bytes, int timeout_ms);
    enum class ReadResult { Ok, TimedOut, Failed };
    // Exactly `bytes.size()` bytes within `timeout_ms`.
    ReadResult Read(std::span<std::uint8_t> bytes, int timeout_ms);

private:
    // Waits until the port is ready for `events` or the deadline passes.
    ReadResult WaitFor(short events, std::int64_t deadline);

    platform::Clock& clock_;
    int fd_ = -1;
    int baud_ = 0;
    bool rate_changed_ = false;
};

}  // namespace platform::onewire
