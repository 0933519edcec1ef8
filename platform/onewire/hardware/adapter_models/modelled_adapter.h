#pragma once
// One of the real adapters, modelled, with an emulated 1-Wire line behind it, reached by
// the hardware adapter library as on a real machine: a serial adapter (type 1 or 5) is a
// USB serial device on a pseudo-terminal under a fake device tree, whose COM number port
// discovery takes from the port number map; the USB adapter (type 6) is its bridge chip
// model in place of libusb. The adapter can fail as real ones do, have its port held by
// another program, be pulled out and plugged in again (a serial one comes back on a new
// pseudo-terminal and keeps its COM number).
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/onewire/emulated/emulated_line.h"
#include "platform/onewire/hardware/adapter_models/pty_peer.h"
#include "platform/onewire/hardware/adapter_models/usb_bridge_model.h"
#include "platform/onewire/hardware/hardware_adapter_library.h"

namespace platform::onewire::adapter_models {

class ModelledAdapter {
public:
    // `root`: a directory of its own for the fake device tree (made anew, removed at the
    // end); `port`: the COM number the serial adapter gets.
    ModelledAdapter(std::int16_t type, std::shared_ptr<EmulatedLine> line,
                    std::filesystem::path root, int port, ModelTiming timing = {});
    ~ModelledAdapter();
    ModelledAdapter(const ModelledAdapter&) = delete;
    ModelledAdapter& operator=(const ModelledAdapter&) = delete;

    // Options of a library that reaches this adapter, with time-outs that suit the
    // models' threads on a busy machine; the clock and the notices are the caller's.
    HardwareOptions Options() const;

    // The device that port discovery gives for the serial adapter's COM port.
    std::filesystem::path Device() const;
    // Characters the serial adapter received so far (from the present plug-in).
    std::int64_t CharsReceived() const;
    // How often the adapter was opened (the serial port by anybody, the USB chip claimed)
    // from the present plug-in, and whether it is open now.
    int Opens() const;
    bool IsOpen() const;
    // The serial adapter: the rate the program set its port to (0 for the USB adapter).
    int PortBaud() const;
    // The serial adapter: the tick of the timing's clock when the first characters after
    // the latest opening arrived (PtyPeer::FirstCharTick).
    std::int64_t FirstCharTick() const;

    // Stays in effect across unplugging. SlowLine and FixedRate concern the serial
    // line-driver adapter only.
    void SetFault(AdapterFault fault);
    // Gone from the machine until Plug().
    void Unplug();
    void Plug();
    // Another program opens the port (or claims the USB adapter) until Release(); throws
    // std::runtime_error when the adapter is in use.
    void Hold();
    void Release();

private:
    // The USB chip model's fault for the adapter's state.
    void ApplyUsbFault();

    const std::int16_t type_;
    const std::shared_ptr<EmulatedLine> line_;
    const std::filesystem::path root_;
    const ModelTiming timing_;
    AdapterFault fault_ = AdapterFault::None;
    bool plugged_ = true;
    bool held_ = false;
    std::unique_ptr<PtyPeer> serial_;
    std::unique_ptr<UsbBridgeModel> usb_;
    int holder_ = -1;  // the other program's handle of the serial port
};

}  // namespace platform::onewire::adapter_models
