/*
 * Builds one modelled adapter and the place where the library finds it. For the USB type the
 * constructor only makes the bridge chip model. For the two serial types it lays out a fake device
 * tree under the root, writes the port map and plugs in a line-driver or passive model on a fresh
 * pseudo-terminal. Plug and Unplug make and remove the device links and the serial model; for USB
 * they only change the chip's fault. Fault, hold and plug state are kept here, and ApplyUsbFault
 * folds them into the chip's single fault, so every USB change to them goes through it.
 */
#include "platform/onewire/hardware/adapter_models/modelled_adapter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "platform/onewire/hardware/adapter_models/line_driver_model.h"
#include "platform/onewire/hardware/adapter_models/passive_adapter_model.h"
#include "platform/onewire/hardware/adapter_types.h"

namespace platform::onewire::adapter_models {
namespace {

namespace fs = std::filesystem;

// The kernel name of the serial adapter and its name by identity, which carries the
// adapter's serial number.
constexpr char kKernelName[] = "ttyUSB0";
constexpr char kIdName[] = "usb-ZMT_1-Wire_serial_adapter_A1B2C3-if00-port0";

// The four roots that port discovery reads, all under `root`, so Options and Device see the same
// layout the constructor made.
ports::PortRoots RootsIn(const fs::path& root) {
    return {root / "dev", root / "sys", root / "run" / "usbqsd", root / "com_ports"};
}

}  // namespace

ModelledAdapter::ModelledAdapter(std::int16_t type, std::shared_ptr<EmulatedLine> line,
                                 fs::path root, int port, ModelTiming timing)
    : type_(type), line_(std::move(line)), root_(std::move(root)), timing_(timing) {
    // The USB adapter needs no device tree, and the destructor leaves root_ alone for it.
    if (type_ == kAdapterUsb) {
        usb_ = std::make_unique<UsbBridgeModel>(line_, timing_);
        return;
    }
    if (type_ != kAdapterCom && type_ != kAdapterComVersion1) {
        throw std::invalid_argument("no model of adapter type " + std::to_string(type_));
    }
    const ports::PortRoots roots = RootsIn(root_);
    // Removing first makes the tree anew even when a former run left files behind.
    fs::remove_all(root_);
    fs::create_directories(roots.dev / "serial" / "by-id");
    // The map ties COM number `port` to the by-id name, which does not change on replugging, so
    // the COM number stays while the pseudo-terminal changes.
    std::ofstream(roots.port_map) << port << " id:" << kIdName << '\n';
    Plug();
}

ModelledAdapter::~ModelledAdapter() {
    // Release first, so the holder's handle on the pseudo-terminal is closed before the serial
    // model that owns it goes.
    Release();
    serial_.reset();
    if (!usb_) fs::remove_all(root_);
}

HardwareOptions ModelledAdapter::Options() const {
    HardwareOptions options;
    options.ports = RootsIn(root_);
    // The factory keeps a raw pointer to the chip, so a library built from these options must not
    // outlive this object.
    if (usb_) options.usb = [chip = usb_.get()] { return chip->Connect(); };
    options.answer_timeout_ms = 1000;  // the models' threads may be slow on a busy machine
    return options;
}

fs::path ModelledAdapter::Device() const {
    return RootsIn(root_).dev / kKernelName;
}

std::int64_t ModelledAdapter::CharsReceived() const {
    // Zero while unplugged, since serial_ is reset then; each plug-in makes a new peer that counts
    // from zero.
    return serial_ ? serial_->CharsReceived() : 0;
}

int ModelledAdapter::Opens() const {
    if (usb_) return usb_->Opens();
    return serial_ ? serial_->Opens() : 0;
}

bool ModelledAdapter::IsOpen() const {
    if (usb_) return usb_->Claimed();
    return serial_ && serial_->PortOpen();
}

int ModelledAdapter::PortBaud() const {
    return serial_ ? serial_->ProgramBaud() : 0;
}

// -1 when unplugged or for the USB adapter, as PtyPeer gives before any characters.
std::int64_t ModelledAdapter::FirstCharTick() const {
    return serial_ ? serial_->FirstCharTick() : -1;
}

void ModelledAdapter::SetFault(AdapterFault fault) {
    // Kept here so that Plug hands it to the next serial model; that is how the fault outlasts
    // unplugging.
    fault_ = fault;
    if (serial_) serial_->SetFault(fault);
    if (usb_) ApplyUsbFault();
}

void ModelledAdapter::Unplug() {
    plugged_ = false;
    if (usb_) {
        ApplyUsbFault();
        return;
    }
    const fs::path dev = RootsIn(root_).dev;
    fs::remove(dev / "serial" / "by-id" / kIdName);
    fs::remove(Device());
    serial_.reset();  // the pseudo-terminal goes with it: the program's port hangs up
}

void ModelledAdapter::Plug() {
    plugged_ = true;
    if (usb_) {
        ApplyUsbFault();
        return;
    }
    // kAdapterCom gets the line-driver model; the only other type the constructor lets through,
    // kAdapterComVersion1, gets the passive one.
    if (type_ == kAdapterCom) {
        serial_ = std::make_unique<LineDriverModel>(line_, timing_);
    } else {
        serial_ = std::make_unique<PassiveAdapterModel>(line_, timing_);
    }
    serial_->SetFault(fault_);
    fs::create_symlink(serial_->SlavePath(), Device());
    // The by-id link is relative (../.. from dev/serial/by-id), so it resolves to the kernel name
    // under whatever root.
    fs::create_symlink(fs::path("../..") / kKernelName,
                       RootsIn(root_).dev / "serial" / "by-id" / kIdName);
}

void ModelledAdapter::Hold() {
    if (usb_) {
        // Checked before held_ is set, so a failed USB hold leaves the state as it was.
        if (usb_->Claimed()) throw std::runtime_error("the USB adapter is claimed already");
        held_ = true;
        ApplyUsbFault();
        return;
    }
    held_ = true;
    holder_ = ::open(Device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The non-blocking exclusive lock fails when another handle already holds a lock on the port,
    // and the open fails when the device is gone; both throw.
    if (holder_ < 0 || ::flock(holder_, LOCK_EX | LOCK_NB) != 0) {
        throw std::runtime_error("the serial adapter's port cannot be held");
    }
}

void ModelledAdapter::Release() {
    held_ = false;
    if (usb_) ApplyUsbFault();
    // -1 marks no handle, so Release may be called more than once, as the destructor does after a
    // Hold/Release pair.
    if (holder_ >= 0) ::close(holder_);
    holder_ = -1;
}

void ModelledAdapter::ApplyUsbFault() {
    using Fault = UsbBridgeModel::Fault;
    Fault fault = Fault::None;
    switch (fault_) {
        case AdapterFault::None:
        case AdapterFault::SlowLine:
        case AdapterFault::FixedRate:
            break;
        case AdapterFault::Silent:
            fault = Fault::Silent;
            break;
        case AdapterFault::Garbage:
            fault = Fault::Garbage;
            break;
        case AdapterFault::Shorted:
            fault = Fault::Shorted;
            break;
    }
    // The order sets precedence: unplugged over held, held over the line faults. For example
    // Garbage while held and plugged gives Busy; unplugging then gives Unplugged. SlowLine and
    // FixedRate have no USB counterpart and give None.
    if (held_) fault = Fault::Busy;
    if (!plugged_) fault = Fault::Unplugged;
    usb_->SetFault(fault);
}

}  // namespace platform::onewire::adapter_models
