#pragma once
// The adapter library for real adapters. A session only records the adapter type and
// port; the adapter is brought up at its first use in the session (the port opened
// exclusively, the adapter reset and checked) and the port is closed when the session
// ends. Once the adapter failed in a session (no answer, garbage, unplugged, or it could
// not be brought up), every further call of the session fails at once; the next session
// tries again, so a cycle never waits for more than one time-out.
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
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/clock/clock.h"
#include "platform/onewire/adapter_library.h"
#include "platform/onewire/hardware/adapter_types.h"
#include "platform/onewire/hardware/line_master.h"
#include "platform/onewire/hardware/usb_transport.h"
#include "platform/onewire/session_table.h"
#include "platform/ports/port_discovery.h"

namespace platform::onewire {

struct HardwareOptions {
    platform::ports::PortRoots ports;
    // The time source of time-outs and pauses; null: the system clock.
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

private:
    struct Link {
        SessionInfo info;
        std::unique_ptr<LineMaster> master;
        bool tried = false;                             // the session brought its adapter up once
        std::int16_t failure = kSetupAdapterLinkError;  // why it is not up
    };

    std::shared_ptr<Link> Find(std::int32_t session) const;
    // The adapter of the session, brought up at the first call: kSetupReady or the set-up
    // failure code.
    std::int16_t Up(Link& link);
    std::int16_t BringUp(Link& link);
    std::int16_t UpSerial(Link& link);
    std::int16_t UpUsb(Link& link);
    // `brief` for LastNotice(), `full` for the notice callback.
    void Notice(const std::string& brief, const std::string& full);

    HardwareOptions options_;
    platform::Clock& clock_;
    SessionTable sessions_;
    mutable std::mutex mutex_;
    std::map<std::int32_t, std::shared_ptr<Link>> links_;
    std::string last_notice_;   // the last one the callback was told
    std::string brief_notice_;  // of the latest session
};

}  // namespace platform::onewire
