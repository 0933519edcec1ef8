#pragma once
// The adapter library for real adapters. A session only records the adapter type and
// port; the adapter is brought up at its first use in a session (the port opened
// exclusively, the adapter powered up, reset and checked) and then kept, open and
// powered, from one session to the next while the sessions ask for the same adapter: it
// is let go when a session asks for another adapter or port, when it failed, after a few
// seconds without a session, and when the library goes. Once the adapter failed in a
// session (no answer, garbage, unplugged, or it could not be brought up), every further
// call of the session fails at once; the next session tries again with the adapter
// brought up anew, so a cycle never waits for more than one time-out.
// - type 1: the serial line-driver adapter, type 5: the passive serial adapter, both on
//   the serial device that port discovery gives for COM port `port`;
// - type 6: the USB adapter (the port number is not used);
// - type 2: LPT adapters are not available on Linux: OpenSession fails with the code of
//   a missing driver;
// - any other type: SetupAdapter reports a wrong adapter choice.
// Result codes: SetupAdapter tells what went wrong (port missing, port not usable,
// adapter not answering, line shorted); the other calls answer 0 for every failure.
// What a code cannot say goes to LastNotice() in a few words for the status bar, and in
// full (with what to do about it) to the notice callback.
//
// Speeds: the line-driver adapter goes over from 9600 to 115200 baud after its set-up
// (or the fastest rate the port takes; a port where that went wrong stays at 9600 for
// good). The 1-Wire line runs at standard speed, except for announced log reads
// (LogReadFollows, log_read.h) through the line-driver and the USB adapter, which run
// at overdrive when every device the session's latest complete search found supports
// it, until overdrive fails once in the session. `standard_speed` turns both off.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/onewire/adapter_library.h"
#include "platform/onewire/hardware/adapter_types.h"
#include "platform/onewire/hardware/line_master.h"
#include "platform/onewire/hardware/log_read.h"
#include "platform/onewire/hardware/usb_transport.h"
#include "platform/onewire/session_table.h"
#include "platform/ports/port_discovery.h"

namespace platform::onewire {

class LineDriverMaster;

struct HardwareOptions {
    platform::ports::PortRoots ports;
    // The time source of time-outs, pauses and the idle time of a kept adapter; null:
    // the system clock.
    platform::Clock* clock = nullptr;
    // Reaches the USB bridge chip; null: through libusb.
    std::function<std::unique_ptr<UsbTransport>()> usb;
    // Told in full what the result codes cannot say (a port used by another program,
    // missing permissions with what to do about them, an adapter type Linux does not
    // offer); every message once until something else happens. Null: standard error.
    std::function<void(const std::string&)> notice;
    // How long an adapter may take to start answering; the default suits real adapters,
    // also behind USB serial converters.
    int answer_timeout_ms = 100;
    // Everything at standard speed and 9600 baud (long or noisy lines).
    bool standard_speed = false;
    // How long a kept adapter stays open without a session.
    std::int64_t idle_close_ms = 5000;
};

class HardwareAdapterLibrary final : public AdapterLibrary {
public:
    explicit HardwareAdapterLibrary(HardwareOptions options = {});
    ~HardwareAdapterLibrary() override;

    std::int32_t OpenSession(std::int16_t port, std::int16_t adapter_type) override;
    void EndSession(std::int32_t session) override;
    std::int16_t SetupAdapter(std::int32_t session) override;
    std::int16_t FindNextDevice(std::int32_t session, AdapterState& state) override;
    std::int16_t RomData(std::int32_t session, AdapterState& state, RomWords& rom) override;
    std::int16_t AccessDevice(std::int32_t session, AdapterState& state) override;
    std::int16_t BlockWithReset(std::int32_t session, std::uint8_t* buffer,
                                std::int16_t length) override;
    std::int16_t Block(std::int32_t session, std::uint8_t* buffer, std::int16_t length) override;
    std::int16_t CheckLine(std::int32_t session, std::int16_t a, std::int16_t b) override;
    std::int16_t CheckLineState(std::int32_t session, AdapterState& state) override;
    void PrepareLine(std::int32_t session, AdapterState& state) override;
    std::string LastNotice() const override;
    void LogReadFollows(std::int32_t session, int pages) override;

private:
    // An adapter that was brought up; kept between sessions.
    struct Adapter {
        SessionInfo info;
        std::filesystem::path device;  // a serial adapter's port
        std::unique_ptr<LineMaster> master;
        LineDriverMaster* line_driver = nullptr;  // the master of type 1
    };
    struct Link {
        explicit Link(HardwareAdapterLibrary& owner, SessionInfo session)
            : library(owner), info(session) {}
        // Gives the adapter back when the session is over (and no call of it runs).
        ~Link();
        Link(const Link&) = delete;
        Link& operator=(const Link&) = delete;

        HardwareAdapterLibrary& library;
        const SessionInfo info;
        std::shared_ptr<Adapter> adapter;               // once lent to the session
        bool tried = false;                             // the session asked for it once
        std::int16_t failure = kSetupAdapterLinkError;  // why it is not up
        // The devices of the search pass under way, and of the latest complete one.
        std::vector<Rom> pass;
        std::optional<std::vector<Rom>> line_devices;
        int announced_pages = 0;  // of a log read that the next BlockWithReset begins
        std::optional<LogRead> log_read;
        bool overdrive_failed = false;
        bool line_at_overdrive = false;  // the logger of the last log read still is
    };

    std::shared_ptr<Link> Find(std::int32_t session) const;
    // The adapter of the session, brought up at the first call: kSetupReady or the set-up
    // failure code.
    std::int16_t Up(Link& link);
    // The kept adapter when it is the session's and still there, else a new one.
    std::int16_t Lend(Link& link);
    bool StillThere(const Adapter& adapter);
    std::int16_t BringUp(Adapter& adapter);
    std::int16_t UpSerial(Adapter& adapter);
    std::int16_t UpUsb(Adapter& adapter);
    void GiveBack(const std::shared_ptr<Adapter>& adapter);
    // What follows runs at standard speed, after a reset at it.
    void Standard(Link& link);
    bool OverdriveAllowed(const Link& link, const Rom& target) const;
    // The session's log read after one of its frames.
    void Follow(Link& link, const LogRead& read);
    // Lets the kept adapter go after the idle time (a thread of its own, looking a few
    // times a second; the time itself is the library clock's).
    void CloseWhenIdle(std::stop_token stop);
    // `brief` for LastNotice(), `full` for the notice callback.
    void Notice(const std::string& brief, const std::string& full);

    HardwareOptions options_;
    platform::Clock& clock_;
    SessionTable sessions_;
    mutable std::mutex mutex_;
    std::map<std::int32_t, std::shared_ptr<Link>> links_;
    std::string last_notice_;   // the last one the callback was told
    std::string brief_notice_;  // of the latest session
    SessionInfo wanted_;        // the adapter of the latest session
    std::shared_ptr<Adapter> kept_;
    bool lent_ = false;  // the kept adapter is a session's, or one is being brought up
    std::int64_t idle_since_ = 0;
    std::map<std::int16_t, int> port_baud_;  // type 1: the rate that works on a COM port
    std::condition_variable_any idle_check_;  // only to wait on with a stop token
    std::jthread idle_closer_;  // started with the first adapter kept
};

}  // namespace platform::onewire
